/*
 * Gathers the pointer's scroll events until their frame ends, then turns them into backend events.
 * TWaylandScrolling passes axis values to its TWaylandScrollFrame; Frame calls End, which decides
 * between touchpad and wheel, and hands each result to OnEvent. The hold gesture takes a path of
 * its own and reports at once. TWaylandEventClock is separate: it supplies the times that callers
 * pass in with the axis events.
 */
#include "platform/backend/wayland/WaylandScroll.h"

#include <wayland-client.h>

#include <algorithm>
#include <utility>

#include "pointer-gestures-unstable-v1-client-protocol.h"

namespace {
// Compositors without a word on wheels send 10 units a notch.
constexpr double UnitsPerNotch = 10;
constexpr int Value120PerNotch = 120;
// Slot 0 is horizontal and slot 1 vertical; any other axis value counts as vertical.
int Index(std::uint32_t AAxis) { return AAxis == WL_POINTER_AXIS_HORIZONTAL_SCROLL ? 0 : 1; }
}  // namespace

// An event made at 1000 and read at 5000 sets the offset to 4000. One made at 1010 but read at
// 5030 has a gap of 4020, so the offset stays and the result is 5010, not 5030. The early return
// leaves the state untouched.
std::uint64_t TWaylandEventClock::Map(std::uint32_t AEventMs, std::uint64_t ANowMs) {
  // Widened against the last time, so that a 32-bit wrap is no jump.
  const std::int32_t LStep = FKnown ? std::int32_t(AEventMs - FLast) : 0;
  // A compositor that stamps nothing, or time running backwards: arrival it is.
  if (AEventMs == 0 || LStep < 0) return ANowMs;
  const std::int64_t LWide = FKnown ? FWide + LStep : std::int64_t(AEventMs);
  const std::int64_t LGap = std::int64_t(ANowMs) - LWide;
  // The smallest gap belongs to the event that was delayed least. Taking the minimum also keeps
  // the result from passing ANowMs.
  if (!FKnown || LGap < FOffset) FOffset = LGap;
  FKnown = true;
  FWide = LWide;
  FLast = AEventMs;
  return std::uint64_t(std::clamp<std::int64_t>(LWide + FOffset, 0, std::int64_t(ANowMs)));
}

void TWaylandScrollFrame::Value(std::uint32_t AAxis, double ASurfacePixels) {
  // Added up, since one frame may bring several events for the same axis.
  FValue[Index(AAxis)] += ASurfacePixels;
  FHasValue[Index(AAxis)] = true;
}

void TWaylandScrollFrame::Discrete(std::uint32_t AAxis, int ANotches) {
  FDiscrete[Index(AAxis)] += ANotches;
  FHasDiscrete = true;
}

void TWaylandScrollFrame::Value120(std::uint32_t AAxis, int AValue120) {
  FValue120[Index(AAxis)] += AValue120;
  FHasValue120 = true;
}

void TWaylandScrollFrame::Stop(std::uint32_t) { FStop = true; }

// Without a source, or with a wheel source, the amounts are read as notches. A touchpad frame can
// yield both a PixelScroll and a ScrollStop, in that order.
std::vector<TBackendEvent> TWaylandScrollFrame::End(double AScale) {
  std::vector<TBackendEvent> L;
  const bool LFingers = FSource == WL_POINTER_AXIS_SOURCE_FINGER || FSource == WL_POINTER_AXIS_SOURCE_CONTINUOUS;
  const bool LAny = FHasValue[0] || FHasValue[1];
  if (LFingers) {
    if (LAny && (FValue[0] != 0 || FValue[1] != 0)) {
      TBackendEvent E;
      E.Kind = TEventKind::PixelScroll;
      E.TimeMs = TimeMs;
      E.ScrollX = static_cast<float>(FValue[0] * AScale);
      E.ScrollY = static_cast<float>(FValue[1] * AScale);
      L.push_back(E);
    }
    if (FStop) {
      TBackendEvent E;
      E.Kind = TEventKind::ScrollStop;
      E.TimeMs = TimeMs;
      L.push_back(E);
    }
  } else if (LAny || FHasDiscrete || FHasValue120) {
    // Positive values run right and down; wheel notches run right and up.
    double LNotches[2];
    // The finest measure in the frame wins, for both axes at once; adding them would count the
    // same turn twice. A value120 of 60 is half a notch, and so is a plain value of 5.
    for (int I = 0; I < 2; ++I)
      LNotches[I] = FHasValue120  ? double(FValue120[I]) / Value120PerNotch
                    : FHasDiscrete ? double(FDiscrete[I])
                                   : FValue[I] / UnitsPerNotch;
    if (LNotches[0] != 0 || LNotches[1] != 0) {
      TBackendEvent E;
      E.Kind = TEventKind::MouseWheel;
      E.WheelX = static_cast<float>(LNotches[0]);
      // The sign flips here: half a notch down arrives as +0.5 and leaves as -0.5.
      E.WheelY = static_cast<float>(-LNotches[1]);
      L.push_back(E);
    }
  }
  *this = TWaylandScrollFrame{};
  return L;
}

TWaylandScrolling::~TWaylandScrolling() { Close(); }

bool TWaylandScrolling::Bind(wl_registry* ARegistry, std::uint32_t AName, const std::string& AInterface,
                             std::uint32_t AVersion) {
  if (AInterface != zwp_pointer_gestures_v1_interface.name) return false;
  // Holds came with version 3.
  if (AVersion >= 3 && !FGestures) {
    FGestures = static_cast<zwp_pointer_gestures_v1*>(
        wl_registry_bind(ARegistry, AName, &zwp_pointer_gestures_v1_interface, 3));
    // The manager and the pointer may come in either order; whichever is second creates the hold
    // gesture.
    if (FPointer) AttachPointer(FPointer);
  }
  // Claimed even when too old to be bound, so that nobody else is asked about it.
  return true;
}

void TWaylandScrolling::AttachPointer(wl_pointer* APointer) {
  static const zwp_pointer_gesture_hold_v1_listener KHoldListener = {OnHoldBegin, OnHoldEnd};
  // The hold belongs to one pointer, so it goes when that changes. A repeated call with the same
  // pointer keeps it.
  if (FHold && APointer != FPointer) zwp_pointer_gesture_hold_v1_destroy(std::exchange(FHold, nullptr));
  FPointer = APointer;
  if (FPointer && FGestures && !FHold) {
    FHold = zwp_pointer_gestures_v1_get_hold_gesture(FGestures, FPointer);
    zwp_pointer_gesture_hold_v1_add_listener(FHold, &KHoldListener, this);
  }
}

void TWaylandScrolling::Close() {
  if (FHold) zwp_pointer_gesture_hold_v1_destroy(std::exchange(FHold, nullptr));
  if (FGestures) zwp_pointer_gestures_v1_destroy(std::exchange(FGestures, nullptr));
  // Only forgotten: the pointer is owned by whoever attached it.
  FPointer = nullptr;
}

void TWaylandScrolling::Axis(std::uint32_t AAxis, double AValue, std::uint64_t ATimeMs) {
  FFrame.Value(AAxis, AValue);
  FFrame.TimeMs = ATimeMs;
  // Before frames (wl_pointer 5) each event stands alone.
  if (FPointer && wl_pointer_get_version(FPointer) < WL_POINTER_FRAME_SINCE_VERSION) Frame();
}

void TWaylandScrolling::Frame() {
  // End resets the frame before the first event is handed on.
  for (TBackendEvent& E : FFrame.End(Scale ? Scale() : 1))
    if (OnEvent) OnEvent(E);
}

void TWaylandScrolling::OnHoldBegin(void* AData, zwp_pointer_gesture_hold_v1*, std::uint32_t, std::uint32_t, wl_surface*,
                                    std::uint32_t AFingers) {
  auto* Self = static_cast<TWaylandScrolling*>(AData);
  // A single resting finger is not reported; two or more are.
  if (AFingers < 2 || !Self->OnEvent) return;
  TBackendEvent E;
  E.Kind = TEventKind::ScrollHold;
  Self->OnEvent(E);
}
