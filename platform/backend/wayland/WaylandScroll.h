#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/Backend.h"

struct wl_pointer;
struct wl_registry;
struct wl_surface;
struct zwp_pointer_gestures_v1;
struct zwp_pointer_gesture_hold_v1;

// Input events' own times (ms, 32 bits, the compositor's clock) on our
// monotonic clock: the offset is the smallest gap seen between an event's
// time and its arrival, so events read late keep the pace they were made at.
class TWaylandEventClock {
public:
  std::uint64_t Map(std::uint32_t AEventMs, std::uint64_t ANowMs);

private:
  bool FKnown = false;
  std::int64_t FOffset = 0, FWide = 0;
  std::uint32_t FLast = 0;
};

// What one wl_pointer frame says about scrolling, as events: a touchpad's
// fingers (source finger or continuous) move the content by their exact
// amount and their lifting (axis_stop) lets it glide; a wheel turns in
// notches, in 120ths of one where the compositor says so (axis_value120).
class TWaylandScrollFrame {
public:
  void Source(std::uint32_t ASource) { FSource = static_cast<int>(ASource); }
  void Value(std::uint32_t AAxis, double ASurfacePixels);
  void Discrete(std::uint32_t AAxis, int ANotches);
  void Value120(std::uint32_t AAxis, int AValue120);
  void Stop(std::uint32_t AAxis);
  // When the frame's axis events happened, on our clock; 0: not said.
  std::uint64_t TimeMs = 0;
  // The frame's events (kind and amounts; ScrollX/Y in device pixels at
  // AScale), and a fresh frame.
  std::vector<TBackendEvent> End(double AScale);

private:
  int FSource = -1;  // none said: an older compositor
  double FValue[2] = {0, 0};
  int FDiscrete[2] = {0, 0}, FValue120[2] = {0, 0};
  bool FHasValue[2] = {false, false}, FHasDiscrete = false, FHasValue120 = false, FStop = false;
};

// The pointer's scrolling on the backend's side: the frame above, fed from
// wl_pointer, and the touchpad's hold gesture (zwp_pointer_gestures_v1 3),
// which stops a glide as fingers resting on the pad do.
class TWaylandScrolling {
public:
  TWaylandScrolling() = default;
  ~TWaylandScrolling();
  TWaylandScrolling(const TWaylandScrolling&) = delete;
  TWaylandScrolling& operator=(const TWaylandScrolling&) = delete;

  // Events for the window under the pointer; the backend fills in where.
  std::function<void(TBackendEvent)> OnEvent;
  // The window system's scale at the moment, for ScrollX/Y in device pixels.
  std::function<double()> Scale;

  // Binds a global that is ours; false for any other.
  bool Bind(wl_registry* ARegistry, std::uint32_t AName, const std::string& AInterface, std::uint32_t AVersion);
  // The seat's pointer came or went (nullptr).
  void AttachPointer(wl_pointer* APointer);
  void Close();

  // wl_pointer's scroll events and its frame.
  void Source(std::uint32_t ASource) { FFrame.Source(ASource); }
  void Axis(std::uint32_t AAxis, double AValue, std::uint64_t ATimeMs);
  void Discrete(std::uint32_t AAxis, int ANotches) { FFrame.Discrete(AAxis, ANotches); }
  void Value120(std::uint32_t AAxis, int AValue) { FFrame.Value120(AAxis, AValue); }
  void Stop(std::uint32_t AAxis, std::uint64_t ATimeMs) {
    FFrame.Stop(AAxis);
    FFrame.TimeMs = ATimeMs;
  }
  void Frame();

private:
  static void OnHoldBegin(void* AData, zwp_pointer_gesture_hold_v1*, std::uint32_t, std::uint32_t, wl_surface*,
                          std::uint32_t AFingers);
  static void OnHoldEnd(void*, zwp_pointer_gesture_hold_v1*, std::uint32_t, std::uint32_t, int32_t) {}

  TWaylandScrollFrame FFrame;
  wl_pointer* FPointer = nullptr;
  zwp_pointer_gestures_v1* FGestures = nullptr;
  zwp_pointer_gesture_hold_v1* FHold = nullptr;
};
