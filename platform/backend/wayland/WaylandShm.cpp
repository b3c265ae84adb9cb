/*
 * Gives a window up to two shared-memory buffers, so that it can paint one while the compositor
 * still reads the other. Pick chooses a buffer, Take readies it with the last frame's pixels,
 * AddDamage gathers what was painted, and Committed makes it the front and notes that damage as
 * stale in the other. The compositor's release event clears Busy, which makes a buffer free for
 * Pick again.
 */
#include "platform/backend/wayland/WaylandShm.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>

#include "platform/backend/SharedMemory.h"
#include "platform/backend/wayland/WaylandScale.h"

namespace {
void OnBufferRelease(void* AData, wl_buffer*) { static_cast<TWaylandShmBuffer*>(AData)->Busy = false; }
const wl_buffer_listener KBufferListener = {OnBufferRelease};
}  // namespace

void TWaylandShmBuffer::Destroy() {
  if (Handle) wl_buffer_destroy(Handle);
  if (Data) munmap(Data, Size);
  *this = TWaylandShmBuffer{};
}

bool TWaylandShmBuffer::Make(wl_shm* AShm, int AWidth, int AHeight) {
  Destroy();
  const int LStride = AWidth * 4;
  const std::size_t LSize = std::size_t(LStride) * std::size_t(AHeight);
  TSharedMemory LMemory;
  if (!LMemory.Make(LSize)) return false;
  wl_shm_pool* LPool = wl_shm_create_pool(AShm, LMemory.Fd(), static_cast<int32_t>(LSize));
  Handle = wl_shm_pool_create_buffer(LPool, 0, AWidth, AHeight, LStride, WL_SHM_FORMAT_ARGB8888);
  // The buffer keeps the pool's memory alive on the compositor's side, so the pool object can go
  // at once.
  wl_shm_pool_destroy(LPool);
  Data = LMemory.ReleaseData();
  Size = LSize;
  Width = AWidth;
  Height = AHeight;
  Stride = LStride;
  // The listener keeps this address, so the object must stay where it is while Handle lives.
  wl_buffer_add_listener(Handle, &KBufferListener, this);
  return true;
}

int TWaylandBuffers::Pick(bool& ANew) const {
  // The second is only made when the first is still held.
  ANew = false;
  auto LFree = [&](int I) { return FBuffers[I].Handle && !FBuffers[I].Busy; };
  // The front already holds the last frame, so reusing it needs no copying in Take.
  if (FFront >= 0 && LFree(FFront)) return FFront;
  for (int I = 0; I < 2; ++I)
    if (LFree(I)) return I;
  for (int I = 0; I < 2; ++I)
    if (!FBuffers[I].Handle) {
      ANew = true;
      return I;
    }
  return None;
}

TWindowSurface TWaylandBuffers::Take(int APick, bool ANew, wl_shm* AShm, int AWidth, int AHeight) {
  if (ANew) {
    if (!FBuffers[APick].Make(AShm, AWidth, AHeight)) return {};
    // A new buffer starts from the last frame, if there is one.
    if (FFront >= 0) FBuffers[APick].Stale = {TRect::Bounds(0, 0, AWidth, AHeight)};
  }
  TWaylandShmBuffer& B = FBuffers[APick];
  if (FFront >= 0 && FFront != APick) {
    const TWaylandShmBuffer& F = FBuffers[FFront];
    for (const TRect& R : B.Stale) {
      // Clipped to the buffer, then copied row by row at 4 bytes a pixel: a rect with Left 10 and
      // width 5 copies 20 bytes from byte 40 of each row.
      const TRect C = R.Intersect(TRect::Bounds(0, 0, B.Width, B.Height));
      for (int Y = C.Top; Y < C.Bottom; ++Y)
        std::memcpy(B.Data + std::size_t(Y) * B.Stride + std::size_t(C.Left) * 4,
                    F.Data + std::size_t(Y) * F.Stride + std::size_t(C.Left) * 4, std::size_t(C.Width()) * 4);
    }
  }
  B.Stale.clear();
  FBack = APick;
  return Back();
}

TWindowSurface TWaylandBuffers::Back() const {
  const TWaylandShmBuffer& B = FBuffers[FBack];
  return {B.Data, B.Width, B.Height, B.Stride};
}

void TWaylandBuffers::AddDamage(const std::vector<TRect>& ARects) {
  FDamage.insert(FDamage.end(), ARects.begin(), ARects.end());
  FDamage = BufferDamage(FDamage, FBuffers[FBack].Width, FBuffers[FBack].Height, MaxStaleRects);
}

void TWaylandBuffers::Committed() {
  TWaylandShmBuffer& B = FBuffers[FBack];
  B.Busy = true;
  for (int I = 0; I < 2; ++I)
    if (I != FBack && FBuffers[I].Handle) {
      auto& S = FBuffers[I].Stale;
      S.insert(S.end(), FDamage.begin(), FDamage.end());
      // Past 16 rects one covering the whole buffer replaces them: more to copy in Take, but the
      // list stays bounded.
      if (S.size() > MaxStaleRects) S = {TRect::Bounds(0, 0, B.Width, B.Height)};
    }
  FFront = FBack;
  FBack = None;
  FDamage.clear();
}

void TWaylandBuffers::Release() {
  for (TWaylandShmBuffer& B : FBuffers) B.Destroy();
  FBack = FFront = None;
  FDamage.clear();
}
