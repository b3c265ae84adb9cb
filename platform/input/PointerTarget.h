#pragma once
#include <memory>

class TControl;

enum TInteractiveGestureOption : unsigned {
  igoPanSingleFingerHorizontal = 1, igoPanSingleFingerVertical = 2, igoPanInertia = 4,
  igoPanGutter = 8, igoParentPassthrough = 16
};
using TInteractiveGestureOptions = unsigned;

// What the pointer tracker asks of what a press lands on. Controls are
// these: input sits below them and knows them only so.
class TPointerTarget {
public:
  virtual ~TPointerTarget() = default;
  // The target holding this one, or nullptr.
  virtual TPointerTarget* PointerParent() const = 0;
  virtual TInteractiveGestureOptions PointerOptions() const = 0;
  // The sideways position a finger pans, for targets whose options allow it.
  virtual int PanPosition() const = 0;
  virtual void SetPanPosition(int A) = 0;
  virtual int PanLimit() const = 0;
  // Whether a press here makes a click (and so cannot start a stroke).
  virtual bool WantsPointerDrag() const = 0;
  // Shared with weak handles: expires when the target is freed.
  virtual std::weak_ptr<void> AliveToken() const = 0;
  virtual TControl* PointerControl() = 0;
};
