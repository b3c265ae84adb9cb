#include "platform/backend/sdl/X11Frame.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <cstdlib>

#include "platform/backend/SharedMemory.h"

struct TX11Frame::TImpl {
  Display* Dpy = nullptr;
  Window Win = 0;
  GC Gc = nullptr;
  XImage* Image = nullptr;
  XShmSegmentInfo Segment{};
  bool Attached = false;
  bool Mapped = false;  // a memory file's mapping, not a System V segment
  std::size_t Bytes = 0;
  int Depth = 0;
  int ShmMajor = 0, ShmMinor = 0;
  bool SharedPixmaps = false;
};

namespace {
bool GFailed = false;
int OnError(Display*, XErrorEvent*) {
  GFailed = true;
  return 0;
}

// Runs requests the server may refuse, which it says with an error, not a result.
template <class F>
bool Refused(Display* ADisplay, F ARequests) {
  XSync(ADisplay, False);
  GFailed = false;
  XErrorHandler LOld = XSetErrorHandler(OnError);
  const bool LSent = ARequests();
  XSync(ADisplay, False);
  XSetErrorHandler(LOld);
  return !LSent || GFailed;
}
}  // namespace

// A memory file handed over with the request (MIT-SHM 1.2): the server maps
// it a block of pages at a time where a System V segment costs it a fault
// for each page of the first frame.
bool TX11Frame::AttachFile(TImpl& I) {
  TSharedMemory LMemory = TSharedMemory::TakeAhead(I.Bytes);
  if (I.ShmMajor < 1 || (I.ShmMajor == 1 && I.ShmMinor < 2)) return false;
  // Descriptors travel only over a local socket; sent over TCP, the library would close the connection.
  sockaddr_storage LAddress{};
  socklen_t LLength = sizeof LAddress;
  if (getsockname(ConnectionNumber(I.Dpy), reinterpret_cast<sockaddr*>(&LAddress), &LLength) != 0 ||
      LAddress.ss_family != AF_UNIX)
    return false;
  if (!LMemory && !LMemory.Make(I.Bytes)) return false;
  xcb_connection_t* C = XGetXCBConnection(I.Dpy);
  const xcb_query_extension_reply_t* LShm = C ? xcb_get_extension_data(C, &xcb_shm_id) : nullptr;
  const int LFd = LShm && LShm->present ? dup(LMemory.Fd()) : -1;
  if (LFd < 0) return false;
  // The library closes the descriptor it sends.
  const xcb_shm_seg_t LSeg = xcb_generate_id(C);
  xcb_generic_error_t* LError = xcb_request_check(C, xcb_shm_attach_fd_checked(C, LSeg, LFd, 0));
  if (LError) {
    std::free(LError);
    return false;
  }
  I.Segment.shmseg = LSeg;
  I.Segment.shmid = -1;
  I.Segment.shmaddr = I.Image->data = reinterpret_cast<char*>(LMemory.ReleaseData());
  I.Mapped = true;
  return true;
}

bool TX11Frame::AttachSegment(TImpl& I) {
  I.Segment.shmid = shmget(IPC_PRIVATE, I.Bytes, IPC_CREAT | 0600);
  if (I.Segment.shmid < 0) return false;
  I.Segment.shmaddr = I.Image->data = static_cast<char*>(shmat(I.Segment.shmid, nullptr, 0));
  if (I.Segment.shmaddr == reinterpret_cast<char*>(-1)) {
    I.Segment.shmaddr = I.Image->data = nullptr;
    shmctl(I.Segment.shmid, IPC_RMID, nullptr);
    return false;
  }
  madvise(I.Segment.shmaddr, I.Bytes, MADV_POPULATE_WRITE);
  const bool LRefused = Refused(I.Dpy, [&] { return XShmAttach(I.Dpy, &I.Segment) != 0; });
  // Gone with its last user, also if we crash.
  shmctl(I.Segment.shmid, IPC_RMID, nullptr);
  return !LRefused;
}

std::unique_ptr<TX11Frame> TX11Frame::Create(Display* ADisplay, unsigned long AWindow, int AWidth, int AHeight) {
  if (!ADisplay || !AWindow || AWidth <= 0 || AHeight <= 0 || !XShmQueryExtension(ADisplay)) return nullptr;
  XWindowAttributes A;
  if (!XGetWindowAttributes(ADisplay, AWindow, &A) || (A.depth != 24 && A.depth != 32) ||
      ImageByteOrder(ADisplay) != LSBFirst || !A.visual || A.visual->red_mask != 0xFF0000 ||
      A.visual->green_mask != 0xFF00 || A.visual->blue_mask != 0xFF)
    return nullptr;
  std::unique_ptr<TX11Frame> L(new TX11Frame);
  L->FImpl = std::make_unique<TImpl>();
  TImpl& I = *L->FImpl;
  I.Dpy = ADisplay;
  I.Win = AWindow;
  I.Depth = A.depth;
  xcb_connection_t* C = XGetXCBConnection(ADisplay);
  const xcb_query_extension_reply_t* LShm = C ? xcb_get_extension_data(C, &xcb_shm_id) : nullptr;
  xcb_shm_query_version_reply_t* V =
      LShm && LShm->present ? xcb_shm_query_version_reply(C, xcb_shm_query_version(C), nullptr) : nullptr;
  if (!V) return nullptr;
  I.ShmMajor = V->major_version;
  I.ShmMinor = V->minor_version;
  I.SharedPixmaps = V->shared_pixmaps && V->pixmap_format == ZPixmap;
  std::free(V);
  I.Image = XShmCreateImage(ADisplay, A.visual, unsigned(A.depth), ZPixmap, nullptr, &I.Segment, unsigned(AWidth),
                            unsigned(AHeight));
  if (!I.Image || I.Image->bits_per_pixel != 32) return nullptr;
  I.Bytes = std::size_t(I.Image->bytes_per_line) * AHeight;
  // Writable, as the server asks of memory that backs a pixmap.
  I.Segment.readOnly = False;
  if (!AttachFile(I) && !AttachSegment(I)) return nullptr;
  I.Attached = true;
  I.Gc = XCreateGC(ADisplay, AWindow, 0, nullptr);
  if (!I.Gc) return nullptr;
  L->FWidth = AWidth;
  L->FHeight = AHeight;
  return L;
}

TX11Frame::~TX11Frame() {
  if (!FImpl) return;
  TImpl& I = *FImpl;
  if (I.Gc) XFreeGC(I.Dpy, I.Gc);
  if (I.Attached) {
    XShmDetach(I.Dpy, &I.Segment);
    XSync(I.Dpy, False);
  }
  if (I.Segment.shmaddr && I.Mapped) munmap(I.Segment.shmaddr, I.Bytes);
  if (I.Segment.shmaddr && !I.Mapped) shmdt(I.Segment.shmaddr);
  if (I.Image) {
    I.Image->data = nullptr;  // the segment, not Xlib's to free
    XDestroyImage(I.Image);
  }
}

void TX11Frame::MoveTo(unsigned long AWindow) { FImpl->Win = AWindow; }

std::uint8_t* TX11Frame::Data() const { return reinterpret_cast<std::uint8_t*>(FImpl->Image->data); }

int TX11Frame::Stride() const { return FImpl->Image->bytes_per_line; }

void TX11Frame::Put(const std::vector<TRect>& ARects) {
  TImpl& I = *FImpl;
  const TRect LLimit{0, 0, FWidth, FHeight};
  bool LAny = false;
  for (const TRect& R : ARects) {
    const TRect C = R.Intersect(LLimit);
    if (C.IsEmpty()) continue;
    XShmPutImage(I.Dpy, I.Win, I.Gc, I.Image, C.Left, C.Top, C.Left, C.Top, unsigned(C.Width()), unsigned(C.Height()),
                 False);
    LAny = true;
  }
  // The pixels may change again only once the server has read them.
  if (LAny) XSync(I.Dpy, False);
}

unsigned long TX11Frame::MakePixmap(bool& AShared) {
  TImpl& I = *FImpl;
  AShared = false;
  // A pixmap over the frame's own memory: nothing is copied, and the server
  // allocates nothing. Servers that share no pixmaps get a copy.
  xcb_connection_t* C = XGetXCBConnection(I.Dpy);
  const xcb_query_extension_reply_t* LShm = C ? xcb_get_extension_data(C, &xcb_shm_id) : nullptr;
  if (I.SharedPixmaps && LShm && LShm->present) {
    const xcb_pixmap_t P = xcb_generate_id(C);
    xcb_generic_error_t* LError = xcb_request_check(
        C, xcb_shm_create_pixmap_checked(C, P, xcb_window_t(I.Win), std::uint16_t(FWidth), std::uint16_t(FHeight),
                                         std::uint8_t(I.Depth), xcb_shm_seg_t(I.Segment.shmseg), 0));
    if (!LError) {
      AShared = true;
      return P;
    }
    std::free(LError);
  }
  Pixmap P = XCreatePixmap(I.Dpy, I.Win, unsigned(FWidth), unsigned(FHeight), unsigned(I.Depth));
  if (!P) return 0;
  XShmPutImage(I.Dpy, P, I.Gc, I.Image, 0, 0, 0, 0, unsigned(FWidth), unsigned(FHeight), False);
  XSync(I.Dpy, False);
  return P;
}

void TX11Frame::Prefetch(_XDisplay* ADisplay) {
  if (xcb_connection_t* C = ADisplay ? XGetXCBConnection(ADisplay) : nullptr) xcb_prefetch_extension_data(C, &xcb_shm_id);
}
