#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/backend/Backend.h"

struct wl_buffer;
struct wl_shm;

// One wl_shm buffer over its own memory file.
struct TWaylandShmBuffer {
  wl_buffer* Handle = nullptr;
  std::uint8_t* Data = nullptr;
  std::size_t Size = 0;
  int Width = 0, Height = 0, Stride = 0;
  bool Busy = false;  // the compositor holds it
  // What other buffers presented since this one was last shown.
  std::vector<TRect> Stale;

  bool Make(wl_shm* AShm, int AWidth, int AHeight);
  void Destroy();
};

// A window's two buffers: the one being painted (back) and the one last
// shown (front). A buffer taken for painting starts as the last frame, so
// only the damage is painted anew.
class TWaylandBuffers {
public:
  static constexpr std::size_t MaxStaleRects = 16;
  static constexpr int None = -1;

  TWaylandBuffers() = default;
  ~TWaylandBuffers() { Release(); }
  TWaylandBuffers(const TWaylandBuffers&) = delete;
  TWaylandBuffers& operator=(const TWaylandBuffers&) = delete;

  bool Painting() const { return FBack >= 0; }
  bool Shown() const { return FFront >= 0; }
  // The buffer to paint next: the last frame's when the compositor let it
  // go, else the other one; None while the compositor holds both. ANew: it
  // must be made first.
  int Pick(bool& ANew) const;
  // Takes the picked buffer for painting at AWidth x AHeight.
  TWindowSurface Take(int APick, bool ANew, wl_shm* AShm, int AWidth, int AHeight);
  // The buffer being painted; Painting() only.
  TWindowSurface Back() const;
  wl_buffer* BackHandle() const { return FBuffers[FBack].Handle; }
  void AddDamage(const std::vector<TRect>& ARects);
  const std::vector<TRect>& Damage() const { return FDamage; }
  // The back buffer was attached and committed: it is shown and held.
  void Committed();
  void Release();

private:
  TWaylandShmBuffer FBuffers[2];
  int FBack = None, FFront = None;
  std::vector<TRect> FDamage;  // painted, not yet committed
};
