#pragma once
#include <string>
#include <vector>

#include "platform/core/Types.h"

class TControl;

// What a control is to assistive tools. arNone: not shown to them; its
// children stand in its place.
enum class TAccessRole { arNone, arFrame, arLabel, arPanel, arPushButton, arToolBar, arText };

enum TAccessState : unsigned {
  asFocusable = 1, asFocused = 2, asActive = 4, asMultiLine = 8, asReadOnly = 16, asSelectableText = 32
};
using TAccessStates = unsigned;

// The text a control offers assistive tools. Offsets count characters
// (code points) of AccessContent, whose lines are joined with one LF.
class TAccessText {
public:
  virtual ~TAccessText() = default;
  virtual std::string AccessContent() const = 0;
  // Its length, and its characters [AStart, AEnd) in UTF-8: a long text is
  // answered piece by piece, never copied whole.
  virtual int AccessLength() const = 0;
  virtual std::string AccessRange(int AStart, int AEnd) const = 0;
  virtual int AccessCaretOffset() const = 0;
  virtual bool AccessSetCaretOffset(int AOffset) = 0;
  // The selection as [AStart, AEnd); false when there is none.
  virtual bool AccessSelection(int& AStart, int& AEnd) const = 0;
  virtual bool AccessSetSelection(int AStart, int AEnd) = 0;
  // A character's box in the control's local coordinates (empty when out of view).
  virtual TRect AccessCharRect(int AOffset) = 0;
  virtual int AccessOffsetAt(TPoint ALocal) = 0;
  // The line as shown (wrapped) holding AOffset, with the break that ends it;
  // false when lines are the text's own.
  virtual bool AccessLine(int AOffset, int& AStart, int& AEnd) { (void)AOffset; (void)AStart; (void)AEnd; return false; }
};

// Where changes that assistive tools hear of go: one listener at a time, the
// accessibility bridge while it runs. Controls call it with single lines
// through AccessListener(); nothing is called while none is set.
class TAccessListener {
public:
  virtual ~TAccessListener() = default;
  virtual void CaptionChanged(TControl* AControl) = 0;
  virtual void VisibleChanged(TControl* AControl) = 0;
  virtual void FocusChanged(TControl* AOld, TControl* ANew) = 0;
  virtual void CaretMoved(TControl* AControl) = 0;
  // AText (lines joined with LF) was added at character AOffset.
  virtual void TextAppended(TControl* AControl, int AOffset, const std::string& AText) = 0;
  // Frames: the forms.
  virtual void FormShown(TControl* AForm) = 0;
  virtual void FormHidden(TControl* AForm) = 0;
  // The active form changed (either may be null).
  virtual void FormActivated(TControl* AOld, TControl* ANew) = 0;
  virtual void ControlFreed(TControl* AControl) = 0;
  // A key reached the program; true when an assistive tool took it, or may:
  // one it then leaves comes back through TAccessHost::KeyPassed.
  virtual bool KeyEvent(bool APress, std::uint16_t AKey, TShiftState AShift, std::uint64_t ATimeMs) = 0;
};

TAccessListener* AccessListener();
void SetAccessListener(TAccessListener* AListener);
