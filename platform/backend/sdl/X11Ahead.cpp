/*
 * Sends a fixed list of atom and extension queries over an xcb connection in one batch and keeps
 * the replies in globals. Functions here carry the names of Xlib's XInternAtom, XInternAtoms and
 * XQueryExtension, so callers reach them first and are answered from those tables without a round
 * trip. Ask must come before Collect on the same connection, because the cookies wait in globals
 * between the two. Whatever the tables cannot answer goes on to the real Xlib function.
 */
#include "platform/backend/sdl/X11Ahead.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {
// What SDL 2.26 and this backend intern as they start, in that order.
constexpr const char* KNames[] = {
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_NAME", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_FOCUSED", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_NAME", "_NET_WM_ICON_NAME", "_NET_WM_ICON",
    "_NET_WM_PING", "_NET_WM_WINDOW_OPACITY", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS",
    "_SDL_WAKEUP", "UTF8_STRING", "PRIMARY", "XdndEnter", "XdndPosition", "XdndStatus", "XdndTypeList",
    "XdndActionCopy", "XdndDrop", "XdndFinished", "XdndSelection", "XKLAVIER_STATE", "_NET_SUPPORTING_WM_CHECK",
    "EDID", "_NET_WORKAREA", "WM_LOCALE_NAME", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
    "STRING", "XdndAware", "_NET_CURRENT_DESKTOP", "_NET_CLIENT_LIST_STACKING"};
constexpr std::size_t KCount = std::size(KNames);
constexpr const char* KExtensions[] = {"XKEYBOARD", "RANDR", "Generic Event Extension", "XInputExtension",
                                       "XFIXES", "MIT-SHM"};
constexpr std::size_t KExtensionCount = std::size(KExtensions);

xcb_intern_atom_cookie_t GAsked[KCount];
Atom GAtoms[KCount];
xcb_query_extension_cookie_t GExtensionsAsked[KExtensionCount];
xcb_query_extension_reply_t GExtensions[KExtensionCount];
// Guards the tables and GDisplay: set with release after they are written and read with acquire
// before they are used, since the lookups may run on another thread.
std::atomic<bool> GKnown = false;
std::string GDisplay;

using TQueryExtension = Bool (*)(Display*, const char*, int*, int*, int*);
using TInternAtom = Atom (*)(Display*, const char*, Bool);
using TInternAtoms = Status (*)(Display*, char**, int, Bool, Atom*);

// The display names are compared as text, so another spelling of the same display does not match
// and simply goes to the server.
bool SameServer(Display* ADisplay) {
  return GKnown.load(std::memory_order_acquire) && ADisplay && GDisplay == DisplayString(ADisplay);
}

// An atom of the probe's server, or None.
Atom Known(Display* ADisplay, const char* AName) {
  if (!AName || !SameServer(ADisplay)) return None;
  for (std::size_t I = 0; I < KCount; ++I)
    if (std::strcmp(KNames[I], AName) == 0) return GAtoms[I];
  return None;
}

// Null means the question was not asked ahead. An extension the server lacks still gives a
// pointer, to a reply whose present is 0.
const xcb_query_extension_reply_t* KnownExtension(Display* ADisplay, const char* AName) {
  if (!AName || !SameServer(ADisplay)) return nullptr;
  for (std::size_t I = 0; I < KExtensionCount; ++I)
    if (std::strcmp(KExtensions[I], AName) == 0) return &GExtensions[I];
  return nullptr;
}
}  // namespace

namespace X11Ahead {
void Ask(xcb_connection_t* C) {
  // A later probe's server may be another, or the same one reset.
  GKnown.store(false, std::memory_order_release);
  // These calls only queue requests and return cookies; waiting for a reply inside the loop would
  // bring back one round trip per name. The 0 lets the server create an atom that does not exist
  // yet.
  for (std::size_t I = 0; I < KCount; ++I)
    GAsked[I] = xcb_intern_atom(C, 0, std::uint16_t(std::strlen(KNames[I])), KNames[I]);
  for (std::size_t I = 0; I < KExtensionCount; ++I)
    GExtensionsAsked[I] = xcb_query_extension(C, std::uint16_t(std::strlen(KExtensions[I])), KExtensions[I]);
}

void Collect(xcb_connection_t* C, const char* ADisplayName) {
  bool LAll = ADisplayName != nullptr;
  for (std::size_t I = 0; I < KCount; ++I) {
    // The loop goes on after a failure so that every cookie's reply is taken and freed. A failed
    // request gives null, which free accepts.
    xcb_intern_atom_reply_t* R = xcb_intern_atom_reply(C, GAsked[I], nullptr);
    GAtoms[I] = R ? R->atom : None;
    LAll = LAll && GAtoms[I] != None;
    std::free(R);
  }
  for (std::size_t I = 0; I < KExtensionCount; ++I) {
    xcb_query_extension_reply_t* R = xcb_query_extension_reply(C, GExtensionsAsked[I], nullptr);
    // Only a missing reply counts as failure; an absent extension is a valid answer.
    LAll = LAll && R;
    if (R) GExtensions[I] = *R;
    std::free(R);
  }
  // All or nothing: with a single atom or reply missing, GKnown stays false and every lookup goes
  // to the server.
  if (!LAll) return;
  GDisplay = ADisplayName;
  GKnown.store(true, std::memory_order_release);
}
}  // namespace X11Ahead

// Asked only whether it exists, an atom is left to the server: interning
// it here may have made it.
extern "C" Atom XInternAtom(Display* ADisplay, const char* AName, Bool AOnlyIfExists) {
  // RTLD_NEXT finds the definition after this one in the search order; calling XInternAtom by name
  // would recurse. The static makes the lookup happen once.
  static const auto KReal = reinterpret_cast<TInternAtom>(dlsym(RTLD_NEXT, "XInternAtom"));
  if (!AOnlyIfExists)
    if (const Atom L = Known(ADisplay, AName)) return L;
  return KReal ? KReal(ADisplay, AName, AOnlyIfExists) : None;
}

extern "C" Status XInternAtoms(Display* ADisplay, char** ANames, int ACount, Bool AOnlyIfExists, Atom* AAtoms) {
  static const auto KReal = reinterpret_cast<TInternAtoms>(dlsym(RTLD_NEXT, "XInternAtoms"));
  bool LAll = !AOnlyIfExists && ACount >= 0;
  // Stops at the first unknown name. With three names and the second unknown, AAtoms[0] is filled
  // and AAtoms[1] is None, then the real call below asks for all three again.
  for (int I = 0; LAll && I < ACount; ++I) LAll = (AAtoms[I] = Known(ADisplay, ANames[I])) != None;
  if (LAll) return 1;
  return KReal ? KReal(ADisplay, ANames, ACount, AOnlyIfExists, AAtoms) : 0;
}

extern "C" Bool XQueryExtension(Display* ADisplay, const char* AName, int* AMajor, int* AEvent, int* AError) {
  static const auto KReal = reinterpret_cast<TQueryExtension>(dlsym(RTLD_NEXT, "XQueryExtension"));
  if (const xcb_query_extension_reply_t* L = KnownExtension(ADisplay, AName)) {
    *AMajor = L->present ? L->major_opcode : 0;
    *AEvent = L->present ? L->first_event : 0;
    *AError = L->present ? L->first_error : 0;
    return L->present ? True : False;
  }
  return KReal ? KReal(ADisplay, AName, AMajor, AEvent, AError) : False;
}
