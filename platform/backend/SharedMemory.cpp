/*
 * Owns a memory file with its mapping, and can prepare one such block on another thread. MakeAhead
 * builds the block outside the lock, then publishes it in the shared TAhead, where TakeAhead waits
 * for it and moves it out. The mutex guards the flags and the block alike.
 */
#include "platform/backend/SharedMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <utility>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {
// The memory made ahead, from MakeAhead until TakeAhead.
struct TAhead {
  std::mutex Lock;
  std::condition_variable Ready;
  bool Started = false, Done = false, Closed = false;
  TSharedMemory Memory;
};
TAhead& Ahead() {
  static TAhead* L = new TAhead;  // never destroyed: the thread may outlive main
  return *L;
}
}  // namespace

TSharedMemory::TSharedMemory(TSharedMemory&& A) noexcept
    : FFd(std::exchange(A.FFd, -1)), FData(std::exchange(A.FData, nullptr)), FSize(std::exchange(A.FSize, 0)) {}

TSharedMemory& TSharedMemory::operator=(TSharedMemory&& A) noexcept {
  if (this != &A) {
    // Without this, overwriting the fields would leak the mapping and descriptor held so far.
    Reset();
    FFd = std::exchange(A.FFd, -1);
    FData = std::exchange(A.FData, nullptr);
    FSize = std::exchange(A.FSize, 0);
  }
  return *this;
}

bool TSharedMemory::Make(std::size_t ASize) {
  Reset();
  if (ASize == 0) return false;
  const int LFd = memfd_create("quenlo-window", MFD_CLOEXEC);
  if (LFd < 0) return false;
  if (ftruncate(LFd, static_cast<off_t>(ASize)) != 0) {
    close(LFd);
    return false;
  }
  void* L = mmap(nullptr, ASize, PROT_READ | PROT_WRITE, MAP_SHARED, LFd, 0);
  if (L == MAP_FAILED) {
    close(LFd);
    return false;
  }
  // Older kernels refuse; the pages then come one fault at a time.
  madvise(L, ASize, MADV_POPULATE_WRITE);
  FFd = LFd;
  FData = static_cast<std::uint8_t*>(L);
  FSize = ASize;
  return true;
}

void TSharedMemory::Reset() {
  if (FData) munmap(FData, FSize);
  CloseFd();
  FData = nullptr;
  FSize = 0;
}

void TSharedMemory::CloseFd() {
  if (FFd >= 0) close(FFd);
  FFd = -1;
}

std::uint8_t* TSharedMemory::ReleaseData() {
  // The mapping outlives its descriptor. The size is forgotten here, so the caller must read
  // Size() beforehand to unmap.
  CloseFd();
  FSize = 0;
  return std::exchange(FData, nullptr);
}

void TSharedMemory::MakeAhead(std::size_t ASize) {
  TAhead& A = Ahead();
  {
    const std::lock_guard LGuard(A.Lock);
    // Checked and claimed under one lock, so of two callers only the first builds.
    if (A.Started || A.Closed || ASize == 0) return;
    A.Started = true;
  }
  TSharedMemory L;
  if (L.Make(ASize)) {
    // Present pages still cost a first touch each on some virtual machines: taken here, not in the first paint.
    const long LPage = sysconf(_SC_PAGESIZE);
    for (std::size_t I = 0; I < ASize; I += std::size_t(LPage > 0 ? LPage : 4096))
      static_cast<volatile std::uint8_t*>(L.Data())[I] = 0;
  }
  const std::lock_guard LGuard(A.Lock);
  A.Memory = std::move(L);
  // Set even when Make failed, or TakeAhead would wait forever; it then receives an empty block.
  A.Done = true;
  A.Ready.notify_all();
}

TSharedMemory TSharedMemory::TakeAhead(std::size_t ASize) {
  TAhead& A = Ahead();
  std::unique_lock LGuard(A.Lock);
  A.Closed = true;
  // Nothing was begun, so a wait would never end.
  if (!A.Started) return {};
  A.Ready.wait(LGuard, [&] { return A.Done; });
  TSharedMemory L = std::move(A.Memory);
  if (L.Size() != ASize) L.Reset();
  return L;
}
