/*
 * Takes a snapshot of the application as key and value strings each turn and sends the entries
 * that differ from the previous one. Event gathers text during a turn and Write empties it, so a
 * turn's events must be passed in before Write runs; the error and show counts keep growing
 * instead. Write walks the forms the application owns, Form adds their entries, and FLast holds
 * the snapshot to compare with.
 */
#include "platform/app/StateReport.h"

#include <cairo.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <unistd.h>

#include "platform/access/AccessBridge.h"
#include "platform/app/Application.h"
#include "platform/controls/Memo.h"
#include "platform/controls/StdCtrls.h"

namespace {
// Left, top, width, height: a rectangle from 10,20 to 110,70 gives "10,20,100,50".
std::string Text(const TRect& R) {
  return std::to_string(R.Left) + "," + std::to_string(R.Top) + "," + std::to_string(R.Width()) + "," +
         std::to_string(R.Height());
}

std::string FirstPixel(TImage* AImage) {
  const TGraphic* G = AImage->Picture().Graphic();
  cairo_surface_t* S = G ? G->Surface() : nullptr;
  // Cairo reports width 0 for a surface that is not an image, so that gives "-" as well.
  if (!S || cairo_image_surface_get_width(S) < 1 || cairo_image_surface_get_height(S) < 1) return "-";
  // Cairo needs a flush before its pixels are read directly, or pending drawing could be missed.
  cairo_surface_flush(S);
  char L[16];
  std::snprintf(L, sizeof L, "%08x", *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(S)));
  return L;
}

// A value must stay on one line, or the reader would take the rest of a caption or error text for
// another key.
std::string OneLine(std::string A) {
  for (char& C : A)
    if (C == '\n' || C == '\r') C = ' ';
  return A;
}
}  // namespace

std::unique_ptr<TStateReport> TStateReport::FromEnvironment() {
  const char* L = std::getenv("QUENLO_STATE_FD");
  if (!L || !*L) return nullptr;
  char* LEnd = nullptr;
  const long LFd = std::strtol(L, &LEnd, 10);
  // The whole text must be a number: "7" is accepted, "7x" and "-1" turn the report off.
  if (*LEnd || LFd < 0) return nullptr;
  return std::make_unique<TStateReport>(int(LFd));
}

void TStateReport::Event(const TBackendEvent& E) {
  static const char* const Names[] = {"none", "down", "up", "move", "wheel", "key", "keyup", "fdown",
                                      "fup", "fmove", "resized", "exposed", "close", "quit", "fcancel",
                                      "pscroll", "sstop", "shold", "frame", "focus"};
  // Names is indexed by the kind's value, so its order must follow TEventKind; this check catches
  // a wrong count, not two swapped names.
  static_assert(std::size(Names) == std::size_t(TEventKind::KeyboardFocus) + 1);
  FEvents += ' ';
  FEvents += Names[int(E.Kind)];
  switch (E.Kind) {
    case TEventKind::MouseDown: case TEventKind::MouseUp: case TEventKind::MouseMove: case TEventKind::MouseWheel:
    case TEventKind::FingerDown: case TEventKind::FingerUp: case TEventKind::FingerMove:
      FEvents += ':' + std::to_string(E.X) + ',' + std::to_string(E.Y);
      break;
    case TEventKind::KeyDown: case TEventKind::KeyUp: FEvents += ':' + std::to_string(E.Key); break;
    case TEventKind::WindowResized: FEvents += ':' + std::to_string(E.Width) + 'x' + std::to_string(E.Height); break;
    default: break;
  }
}

void TStateReport::Error(const std::string& AText) {
  ++FErrors;
  FLastError = OneLine(AText);
}

void TStateReport::Form(TForm* AForm, std::map<std::string, std::string>& AState,
                        std::map<std::string, int>& AClasses) {
  ++AClasses[AForm->ClassName()];
  const std::string LForm = AForm->Name();
  // The number after the visible flag is how often the form was shown; the lookup adds a 0 for a
  // form never shown.
  AState["form." + LForm] = std::string(AForm->ClassName()) + (AForm->FormVisible() ? " 1 " : " 0 ") +
                            std::to_string(FShows[AForm]) + " " + Text(AForm->BoundsRect());
  for (int I = 0; I < AForm->ComponentCount(); ++I) {
    TComponent* C = AForm->Components(I);
    const std::string LKey = LForm + "." + C->Name();
    if (auto* M = dynamic_cast<TMemo*>(C)) {
      TMemoSum& L = FMemos[LKey];
      // Fewer lines than already hashed means the text was cleared or cut, so the sum starts over
      // from the first line.
      if (M->LinesCount() < L.Lines) L = {};
      if (!L.Lines) L.Hash = 14695981039346656037ull;
      // A running FNV-1a hash that takes in just the new lines: a memo growing from 100 to 103
      // lines costs three lines this turn. The added '\n' keeps "ab","c" apart from "a","bc".
      for (; L.Lines < M->LinesCount(); ++L.Lines)
        for (char Ch : M->Line(L.Lines) + '\n') L.Hash = (L.Hash ^ std::uint8_t(Ch)) * 1099511628211ull;
      const TPoint O = M->FormOrigin();
      AState["memo." + LKey] = std::to_string(L.Lines) + " " + std::to_string(L.Hash) + " " +
                               std::to_string(M->TopOffset()) + " " +
                               Text(TRect::Bounds(O.X, O.Y, M->Width(), M->Height()));
    } else if (auto* P = dynamic_cast<TImage*>(C)) {
      const TPoint O = P->FormOrigin();
      AState["img." + LKey] = FirstPixel(P) + (P->Visible() ? " 1 " : " 0 ") +
                              Text(TRect::Bounds(O.X, O.Y, P->Width(), P->Height()));
    } else if (auto* B = dynamic_cast<TLabel*>(C)) {
      AState["lbl." + LKey] = OneLine(B->Caption());
    } else if (auto* F = dynamic_cast<TForm*>(C)) {
      Form(F, AState, AClasses);
    }
    // Separate from the chain above, so a memo placed directly on the form gets both a "memo." and
    // a "ctl." entry; controls inside another parent get no "ctl." entry.
    if (auto* T = dynamic_cast<TControl*>(C); T && T->Parent() == AForm)
      AState["ctl." + LKey] = std::string(T->Visible() ? "1 " : "0 ") + Text(T->BoundsRect());
  }
}

void TStateReport::Write(TApplication& AApp) {
  if (FFd < 0) return;
  std::map<std::string, std::string> LState;
  std::map<std::string, int> LClasses;
  for (int I = 0; I < AApp.ComponentCount(); ++I)
    if (auto* F = dynamic_cast<TForm*>(AApp.Components(I))) Form(F, LState, LClasses);
  // The reference stays good while more keys are added, since std::map does not move its elements.
  std::string& LForms = LState["forms"];
  for (const auto& [LClass, LCount] : LClasses) LForms += LClass + "=" + std::to_string(LCount) + " ";
  LState["area"] = Text(AApp.WorkArea());
  // A glide still moving: a test waits for it to end before reading where things came to rest.
  LState["animating"] = AApp.Animating() ? "1" : "0";
  // A form made in code (a message box) has no name: its class stands for it.
  const auto LLabel = [](const TForm* F) { return F->Name().empty() ? std::string(F->ClassName()) : F->Name(); };
  LState["shown"] = std::to_string(AApp.ZOrder().size());
  for (TForm* F : AApp.ZOrder()) LState["shown"] += " " + LLabel(F);
  LState["errors"] = std::to_string(FErrors) + " " + FLastError;
  LState["access"] = AccessState();
  LState["access-late"] = std::to_string(AccessLateKeys());
  std::string& LKeyboard = LState["keyboard"] = "-";
  // The first test matters because 0 also means that no window has the keyboard; a form without a
  // window would match it.
  for (TForm* F : AApp.ZOrder())
    if (F->Window() && F->Window() == AApp.KeyboardWindow()) LKeyboard = LLabel(F);

  std::string LOut = "turn " + std::to_string(++FTurn) + FEvents + "\n";
  FEvents.clear();
  // On the first turn FLast is empty and everything is written. A key that disappears gets no
  // line, but is written again when it returns, even with its old value.
  for (const auto& [LKey, LValue] : LState)
    if (auto It = FLast.find(LKey); It == FLast.end() || It->second != LValue) LOut += LKey + " " + LValue + "\n";
  LOut += "end\n";
  FLast = std::move(LState);
  // One call may take only part of the text; the next continues at LDone.
  for (std::size_t LDone = 0; LDone < LOut.size();) {
    ssize_t N = send(FFd, LOut.data() + LDone, LOut.size() - LDone, MSG_NOSIGNAL);
    // A pipe or a file, as a shell script gives it (SIGPIPE is ignored).
    if (N < 0 && errno == ENOTSOCK) N = write(FFd, LOut.data() + LDone, LOut.size() - LDone);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      // Any other failure ends reporting for good: later calls return at the top.
      FFd = -1;
      return;
    }
    LDone += std::size_t(N);
  }
}
