/*
 * Exercises a block of shared memory backed by a file descriptor: its contents, what survives
 * closing the descriptor, moving it, and a block made ahead for a later taker. The second test
 * forks a child for each case and reads the verdict from its exit status, so that one case's use
 * of the block made ahead cannot affect the next.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

#include "platform/backend/SharedMemory.h"

namespace {

TEST(SharedMemory, IsZeroedWritableAndSeenThroughItsFile) {
  TSharedMemory L;
  // 12,388 bytes is no whole number of 4,096-byte pages, so the last page is only partly used.
  ASSERT_TRUE(L.Make(3 * 4096 + 100));
  ASSERT_GE(L.Fd(), 0);
  for (std::size_t I = 0; I < L.Size(); ++I) ASSERT_EQ(0, L.Data()[I]) << I;
  std::memset(L.Data(), 0x5A, L.Size());
  // As the window system maps it.
  void* LOther = mmap(nullptr, L.Size(), PROT_READ, MAP_SHARED, L.Fd(), 0);
  ASSERT_NE(MAP_FAILED, LOther);
  EXPECT_EQ(0x5A, static_cast<const unsigned char*>(LOther)[L.Size() - 1]);
  munmap(LOther, L.Size());
  L.CloseFd();
  EXPECT_EQ(-1, L.Fd());
  EXPECT_EQ(0x5A, L.Data()[0]);  // the memory outlives its file's descriptor
  TSharedMemory LMoved = std::move(L);
  EXPECT_FALSE(L);
  EXPECT_TRUE(LMoved);
  EXPECT_FALSE(TSharedMemory().Make(0));
}

// The memory made ahead is process-wide and taken once: each case runs in a child of its own.
TEST(SharedMemory, MadeAheadGoesToTheFirstTakeOfItsSizeOnly) {
  struct TCase {
    const char* Name;
    std::function<bool()> Run;
  };
  constexpr std::size_t KSize = 1920 * 1080 * 4;
  const TCase Cases[] = {
      {"the same size: made, touched, taken once",
       [] {
         TSharedMemory::MakeAhead(KSize);
         TSharedMemory L = TSharedMemory::TakeAhead(KSize);
         return L && L.Size() == KSize && L.Fd() >= 0 && L.Data()[KSize - 1] == 0 && !TSharedMemory::TakeAhead(KSize);
       }},
      {"another size: let go", [] {
         TSharedMemory::MakeAhead(KSize);
         return !TSharedMemory::TakeAhead(KSize - 4);
       }},
      {"taken before anything was made: none, and nothing made later", [] {
         const bool LNone = !TSharedMemory::TakeAhead(KSize);
         TSharedMemory::MakeAhead(KSize);
         return LNone && !TSharedMemory::TakeAhead(KSize);
       }},
      {"made on another thread", [] {
         std::thread LMaker([] { TSharedMemory::MakeAhead(KSize); });
         // Joined before the take, so the case tests handing over a finished block and not a race.
         LMaker.join();
         return bool(TSharedMemory::TakeAhead(KSize));
       }},
      {"only the first size counts", [] {
         TSharedMemory::MakeAhead(KSize);
         TSharedMemory::MakeAhead(4096);
         return !TSharedMemory::TakeAhead(4096);
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const pid_t LChild = fork();
    ASSERT_GE(LChild, 0);
    // _exit skips the exit handlers and stream buffers copied from the parent, which could
    // otherwise print pending test output twice.
    if (LChild == 0) _exit(C.Run() ? 0 : 1);
    int LStatus = 0;
    ASSERT_EQ(LChild, waitpid(LChild, &LStatus, 0));
    // The exit status means something only after a normal exit, so a child killed by a signal
    // counts as failed.
    EXPECT_TRUE(WIFEXITED(LStatus) && WEXITSTATUS(LStatus) == 0);
  }
}

}  // namespace
