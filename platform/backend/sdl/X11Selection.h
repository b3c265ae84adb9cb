#pragma once
#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The program's side of CLIPBOARD and PRIMARY on X11, served from a window
// of its own over SDL's connection: every answer is made without waiting on
// the requestor, large ones in increments (INCR), and a requestor that is
// gone or stops reading costs nothing but its own transfer.
class TX11Selection {
public:
  // A requestor that takes no increment for this long is given up.
  static constexpr std::uint64_t StalledTransferMs = 5000;
  // Texts longer than this go in increments of this size.
  static constexpr std::size_t ChunkBytes = 65536;

  explicit TX11Selection(Display* ADisplay);
  ~TX11Selection();
  TX11Selection(const TX11Selection&) = delete;
  TX11Selection& operator=(const TX11Selection&) = delete;

  // Owned from ATime, the input's that asked for it (CurrentTime: none known).
  void SetText(const std::string& AText, bool APrimary, Time ATime);
  // Looks at every event of the connection; true when it was the
  // selection's and is dealt with.
  bool HandleEvent(const XEvent& AEvent, std::uint64_t ANowMs);
  // Drops the transfers whose requestor stalled.
  void Expire(std::uint64_t ANowMs);
  // How long a wait may last before a stalled transfer is due; -1: no limit.
  int WaitLimitMs(std::uint64_t ANowMs) const;

private:
  struct TTransfer {
    Window Requestor = 0;
    Atom Property = 0, Type = 0;
    long OldMask = 0;  // what this connection selected on the requestor before
    std::shared_ptr<const std::string> Text;
    std::size_t Done = 0;
    bool EndSent = false;  // the empty increment that ends it
    std::uint64_t LastProgressMs = 0;
  };
  enum TAtom { aClipboard, aTargets, aTimestamp, aMultiple, aIncr, aUtf8, aText, aMimeUtf8, aMimeText, aAtomCount };

  void Answer(const XSelectionRequestEvent& ARequest, std::uint64_t ANowMs);
  // False when the requestor is gone.
  bool SendIncrement(TTransfer& ATransfer, std::uint64_t ANowMs);
  void Finish(const TTransfer& ATransfer);
  int Which(Atom ASelection) const;  // 0 clipboard, 1 primary, -1 neither

  Display* FDisplay;
  Window FWindow = 0;
  Atom FAtoms[aAtomCount] = {};
  std::shared_ptr<const std::string> FText[2];
  Time FOwnedSince[2] = {CurrentTime, CurrentTime};
  std::vector<TTransfer> FTransfers;
};
