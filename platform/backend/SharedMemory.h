#pragma once
#include <cstddef>
#include <cstdint>

// Memory the window system maps too (a memory file), its pages put in place
// in one call instead of one fault each: a window's pixels. Shared through
// its file, the window system maps it a block of pages at a time as well.
class TSharedMemory {
public:
  TSharedMemory() = default;
  ~TSharedMemory() { Reset(); }
  TSharedMemory(TSharedMemory&& A) noexcept;
  TSharedMemory& operator=(TSharedMemory&& A) noexcept;
  TSharedMemory(const TSharedMemory&) = delete;
  TSharedMemory& operator=(const TSharedMemory&) = delete;

  // False, holding nothing, when the system gives no such memory.
  bool Make(std::size_t ASize);
  void Reset();
  explicit operator bool() const { return FData != nullptr; }
  std::uint8_t* Data() const { return FData; }
  std::size_t Size() const { return FSize; }
  // The memory file, -1 once closed; the memory stays until Reset.
  int Fd() const { return FFd; }
  void CloseFd();
  // Gives the mapping up to the caller, who unmaps it.
  std::uint8_t* ReleaseData();

  // Makes ASize bytes, every page touched, for the first TakeAhead; called
  // on a thread beside the start, so that the first frame's memory is ready
  // when it is painted. Only the first call counts.
  static void MakeAhead(std::size_t ASize);
  // The memory made ahead when it is ASize bytes (waiting for it to be
  // ready), else nothing, and what was made is let go. Ends the ahead
  // work for good: a later MakeAhead makes nothing.
  static TSharedMemory TakeAhead(std::size_t ASize);

private:
  int FFd = -1;
  std::uint8_t* FData = nullptr;
  std::size_t FSize = 0;
};
