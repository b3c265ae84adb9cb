/*
 * Serves the program's text to other X clients from one hidden window. A SelectionRequest goes
 * through HandleEvent to Answer, which writes a short text straight into the requestor's property
 * but records a long one in FTransfers. From then on each deletion of that property, seen as a
 * PropertyNotify, makes SendIncrement write the next piece, until an empty one has been taken and
 * Finish restores the requestor's event mask. HandleEvent, Expire and WaitLimitMs must be given
 * times from the same clock.
 */
#include "platform/backend/sdl/X11Selection.h"

#include <X11/Xatom.h>

#include <algorithm>

#include "platform/backend/sdl/X11ErrorTrap.h"

namespace {

// In the order of TAtom, whose values index the atoms that XInternAtoms fills in.
const char* const KAtomNames[] = {"CLIPBOARD", "TARGETS", "TIMESTAMP", "MULTIPLE", "INCR", "UTF8_STRING",
                                  "TEXT", "text/plain;charset=utf-8", "text/plain"};

// For requestors of STRING, which is Latin-1: a character above U+00FF becomes a single '?'.
std::string Latin1Of(const std::string& AUtf8) {
  std::string L;
  L.reserve(AUtf8.size());
  for (std::size_t I = 0; I < AUtf8.size();) {
    const auto C = static_cast<unsigned char>(AUtf8[I]);
    if (C < 0x80) {
      L += static_cast<char>(C);
      ++I;
    } else if ((C & 0xE0) == 0xC0 && C <= 0xC3 && I + 1 < AUtf8.size()) {
      // For é, bytes C3 A9: (C3 & 03) << 6 is C0, A9 & 3F is 29, together E9.
      L += static_cast<char>(((C & 0x03) << 6) | (static_cast<unsigned char>(AUtf8[I + 1]) & 0x3F));
      I += 2;
    } else {
      L += '?';
      // Skips the continuation bytes, so that the three bytes of a euro sign give one '?' and not
      // three.
      for (++I; I < AUtf8.size() && (static_cast<unsigned char>(AUtf8[I]) & 0xC0) == 0x80; ++I) {
      }
    }
  }
  return L;
}

}  // namespace

TX11Selection::TX11Selection(Display* ADisplay) : FDisplay(ADisplay) {
  XInternAtoms(FDisplay, const_cast<char**>(KAtomNames), aAtomCount, False, FAtoms);
  XSetWindowAttributes A{};
  A.override_redirect = True;
  A.event_mask = PropertyChangeMask;
  FWindow = XCreateWindow(FDisplay, DefaultRootWindow(FDisplay), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                          CopyFromParent, CWOverrideRedirect | CWEventMask, &A);
}

TX11Selection::~TX11Selection() {
  TX11ErrorTrap LTrap(FDisplay);
  // The connection is SDL's and outlives this object, so the masks are put back; the trap covers
  // requestors already gone.
  for (const TTransfer& T : FTransfers) XSelectInput(FDisplay, T.Requestor, T.OldMask);
  XDestroyWindow(FDisplay, FWindow);
}

int TX11Selection::Which(Atom ASelection) const {
  // The results index FText and FOwnedSince, which SetText indexes by APrimary: the two numberings
  // must agree.
  return ASelection == FAtoms[aClipboard] ? 0 : ASelection == XA_PRIMARY ? 1 : -1;
}

void TX11Selection::SetText(const std::string& AText, bool APrimary, Time ATime) {
  const Atom LSelection = APrimary ? XA_PRIMARY : FAtoms[aClipboard];
  FText[APrimary] = std::make_shared<const std::string>(AText);
  XSetSelectionOwner(FDisplay, LSelection, FWindow, ATime);
  FOwnedSince[APrimary] = ATime;
  // The server silently ignores a time older than the selection's last change or later than its
  // own clock, so the owner is read back and the claim repeated with CurrentTime.
  if (ATime != CurrentTime && XGetSelectionOwner(FDisplay, LSelection) != FWindow) {
    XSetSelectionOwner(FDisplay, LSelection, FWindow, CurrentTime);
    FOwnedSince[APrimary] = CurrentTime;
  }
  XFlush(FDisplay);
}

bool TX11Selection::HandleEvent(const XEvent& E, std::uint64_t ANowMs) {
  switch (E.type) {
    case SelectionRequest:
      if (E.xselectionrequest.owner != FWindow) return false;
      Answer(E.xselectionrequest, ANowMs);
      return true;
    case SelectionClear: {
      if (E.xselectionclear.window != FWindow) return false;
      // Transfers under way hold their own reference to the text and run on to their end.
      if (const int L = Which(E.xselectionclear.selection); L >= 0) FText[L].reset();
      return true;
    }
    case PropertyNotify: {
      if (E.xproperty.window == FWindow) return true;
      // Our own writes to the property are notified too, as PropertyNewValue; only a deletion
      // means that the requestor has read it.
      if (E.xproperty.state != PropertyDelete) return false;
      auto It = std::find_if(FTransfers.begin(), FTransfers.end(), [&](const TTransfer& T) {
        return T.Requestor == E.xproperty.window && T.Property == E.xproperty.atom;
      });
      if (It == FTransfers.end()) return false;
      // A text of 150000 bytes goes out as 65536, 65536, 18928 and 0 bytes; the deletion after the
      // empty piece ends the transfer.
      if (It->EndSent || !SendIncrement(*It, ANowMs)) {
        Finish(*It);
        FTransfers.erase(It);
      }
      return true;
    }
    case DestroyNotify: {
      // No Finish here: the event mask went with the window.
      const auto LGone = std::erase_if(FTransfers, [&](const TTransfer& T) { return T.Requestor == E.xdestroywindow.window; });
      return LGone > 0;
    }
    default: return false;
  }
}

void TX11Selection::Answer(const XSelectionRequestEvent& R, std::uint64_t ANowMs) {
  XEvent LReply{};
  LReply.xselection.type = SelectionNotify;
  LReply.xselection.display = FDisplay;
  LReply.xselection.requestor = R.requestor;
  LReply.xselection.selection = R.selection;
  LReply.xselection.target = R.target;
  LReply.xselection.time = R.time;
  // None tells the requestor it was refused. It stays so unless a branch below writes the
  // property, as with an unknown target, MULTIPLE or a selection we hold no text for.
  LReply.xselection.property = None;
  // Obsolete requestors name no property: the target is the property then.
  const Atom LProperty = R.property != None ? R.property : R.target;
  const int LWhich = Which(R.selection);
  const std::shared_ptr<const std::string> LText = LWhich >= 0 ? FText[LWhich] : nullptr;
  const Atom LTextTypes[] = {FAtoms[aUtf8], FAtoms[aMimeUtf8], FAtoms[aMimeText], FAtoms[aText], XA_STRING};
  const bool LIsText = std::find(std::begin(LTextTypes), std::end(LTextTypes), R.target) != std::end(LTextTypes);

  TX11ErrorTrap LTrap(FDisplay);
  if (!LText) {
  } else if (R.target == FAtoms[aTargets]) {
    std::vector<Atom> LTargets = {FAtoms[aTargets], FAtoms[aTimestamp]};
    LTargets.insert(LTargets.end(), std::begin(LTextTypes), std::end(LTextTypes));
    XChangeProperty(FDisplay, R.requestor, LProperty, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(LTargets.data()), static_cast<int>(LTargets.size()));
    LReply.xselection.property = LProperty;
  } else if (R.target == FAtoms[aTimestamp]) {
    // Xlib takes items of format 32 as longs, even where a long has 64 bits.
    const long LTime = static_cast<long>(FOwnedSince[LWhich]);
    XChangeProperty(FDisplay, R.requestor, LProperty, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&LTime), 1);
    LReply.xselection.property = LProperty;
  } else if (LIsText) {
    TTransfer T;
    T.Requestor = R.requestor;
    T.Property = LProperty;
    // TEXT lets the owner choose: UTF-8.
    T.Type = R.target == FAtoms[aText] ? FAtoms[aUtf8] : R.target;
    T.Text = R.target == XA_STRING ? std::make_shared<const std::string>(Latin1Of(*LText)) : LText;
    T.LastProgressMs = ANowMs;
    // Exactly 65536 bytes still go in one piece; 65537 start a transfer.
    if (T.Text->size() <= ChunkBytes) {
      XChangeProperty(FDisplay, R.requestor, LProperty, T.Type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(T.Text->data()), static_cast<int>(T.Text->size()));
      LReply.xselection.property = LProperty;
    } else if (XWindowAttributes A; XGetWindowAttributes(FDisplay, R.requestor, &A)) {
      // The requestor's deletions of the property ask for each increment.
      T.OldMask = A.your_event_mask;
      // Selected before the INCR property is written, or the deletion that asks for the first
      // increment could be missed. StructureNotifyMask brings the DestroyNotify of a requestor
      // that quits.
      XSelectInput(FDisplay, R.requestor, T.OldMask | PropertyChangeMask | StructureNotifyMask);
      const long LSize = static_cast<long>(T.Text->size());
      XChangeProperty(FDisplay, R.requestor, LProperty, FAtoms[aIncr], 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&LSize), 1);
      LReply.xselection.property = LProperty;
      // A repeated request replaces its predecessor; otherwise the deletions would be matched to
      // the old transfer, which comes first in the list.
      std::erase_if(FTransfers, [&](const TTransfer& L) { return L.Requestor == T.Requestor && L.Property == T.Property; });
      FTransfers.push_back(std::move(T));
    }
  }
  // Sent after the property is written, since the requestor reads it as soon as this arrives.
  XSendEvent(FDisplay, R.requestor, False, NoEventMask, &LReply);
  // A requestor that went away meanwhile takes its transfer with it.
  if (!LTrap.End())
    std::erase_if(FTransfers, [&](const TTransfer& L) { return L.Requestor == R.requestor && L.Property == LProperty; });
}

bool TX11Selection::SendIncrement(TTransfer& T, std::uint64_t ANowMs) {
  // Zero once everything is sent, and a zero-length write is how INCR marks the end.
  const std::size_t LSize = std::min(ChunkBytes, T.Text->size() - T.Done);
  TX11ErrorTrap LTrap(FDisplay);
  XChangeProperty(FDisplay, T.Requestor, T.Property, T.Type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(T.Text->data() + T.Done), static_cast<int>(LSize));
  if (!LTrap.End()) return false;
  T.Done += LSize;
  T.EndSent = LSize == 0;
  T.LastProgressMs = ANowMs;
  return true;
}

void TX11Selection::Finish(const TTransfer& T) {
  TX11ErrorTrap LTrap(FDisplay);
  XSelectInput(FDisplay, T.Requestor, T.OldMask);
}

void TX11Selection::Expire(std::uint64_t ANowMs) {
  std::erase_if(FTransfers, [&](const TTransfer& T) {
    // The subtraction is unsigned: a time before the last progress would wrap around and drop the
    // transfer at once.
    if (ANowMs - T.LastProgressMs < StalledTransferMs) return false;
    Finish(T);
    return true;
  });
}

int TX11Selection::WaitLimitMs(std::uint64_t ANowMs) const {
  int L = -1;
  for (const TTransfer& T : FTransfers) {
    const std::uint64_t LDue = T.LastProgressMs + StalledTransferMs;
    // With progress at 1000 and now 4000, 2000 ms are left; an overdue transfer gives 0, so the
    // wait ends at once and Expire can run.
    const int LLeft = static_cast<int>(LDue > ANowMs ? LDue - ANowMs : 0);
    L = L < 0 ? LLeft : std::min(L, LLeft);
  }
  return L;
}
