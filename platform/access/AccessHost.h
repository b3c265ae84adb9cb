#pragma once
#include <functional>
#include <string>
#include <vector>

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
};
