#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Types.h"

class TControl;

// What the accessibility bridge sees of the program, handed to it by the
// layer above (the application's adapter): the bridge asks nothing else.
class TAccessHost {
public:
  virtual ~TAccessHost() = default;
  // The shown frames (forms), bottom to top.
  virtual std::vector<TControl*> Frames() = 0;
  // The frame that has the keyboard, or null.
  virtual TControl* ActiveFrame() = 0;
  // The program's name for assistive tools.
  virtual std::string Title() = 0;
  // Device pixels per layout unit.
  virtual double Scale() = 0;
  // Runs ACall from the loop, once the events at hand are dispatched, as a handler runs.
  virtual void Post(std::function<void()> ACall) = 0;
  // A key the bridge held (its KeyEvent said true) that no tool took: the
  // program has it now, as if it had just come.
  virtual void KeyPassed(bool APress, std::uint16_t AKey, TShiftState AShift, std::uint64_t ATimeMs) = 0;
};
