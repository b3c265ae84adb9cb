#pragma once
#include <poll.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

struct wl_data_device;
struct wl_data_device_manager;
struct wl_data_offer;
struct wl_data_source;
struct wl_registry;
struct wl_seat;
struct zwp_primary_selection_device_manager_v1;
struct zwp_primary_selection_device_v1;
struct zwp_primary_selection_offer_v1;
struct zwp_primary_selection_source_v1;

// The program's side of the desktop's clipboard and, where the compositor
// offers it, of the primary selection: it offers text and writes it to
// whoever asks, never waiting on a reader.
class TWaylandClipboard {
public:
  // A reader that takes nothing for this long is given up.
  static constexpr std::uint64_t StalledWriteMs = 5000;

  TWaylandClipboard() = default;
  ~TWaylandClipboard() { Close(); }
  TWaylandClipboard(const TWaylandClipboard&) = delete;
  TWaylandClipboard& operator=(const TWaylandClipboard&) = delete;

  // Binds a global that is ours; false for any other.
  bool Bind(wl_registry* ARegistry, std::uint32_t AName, const std::string& AInterface, std::uint32_t AVersion);
  // Once the globals are bound: the seat's devices.
  void AttachSeat(wl_seat* ASeat);
  // Offers AText as the clipboard or the primary selection, owned from the
  // input event of ASerial. A no-op where the compositor has no such device.
  void SetText(const std::string& AText, bool APrimary, std::uint32_t ASerial);
  // The readers still owed text, to poll for writing.
  void AddPollFds(std::vector<pollfd>& AFds) const;
  // Writes what the readers take now; drops the finished and the stalled.
  void Service(std::uint64_t ANowMs);
  // How long a wait may last before a stalled reader is due; -1: no limit.
  int WaitLimitMs(std::uint64_t ANowMs) const;
  void Close();

private:
  struct TSource {
    TWaylandClipboard* Owner = nullptr;
    wl_data_source* Data = nullptr;
    zwp_primary_selection_source_v1* Primary = nullptr;
    std::shared_ptr<const std::string> Text;
  };
  struct TWrite {
    int Fd = -1;
    std::shared_ptr<const std::string> Text;
    std::size_t Done = 0;
    std::uint64_t LastProgressMs = 0;
  };

  static void OnDataSourceSend(void* AData, wl_data_source*, const char*, int32_t AFd);
  static void OnDataSourceCancelled(void* AData, wl_data_source*);
  static void OnPrimarySourceSend(void* AData, zwp_primary_selection_source_v1*, const char*, int32_t AFd);
  static void OnPrimarySourceCancelled(void* AData, zwp_primary_selection_source_v1*);
  static void OnDataOffer(void* AData, wl_data_device*, wl_data_offer* AOffer);
  static void OnDataSelection(void* AData, wl_data_device*, wl_data_offer*);
  static void OnDataEnter(void* AData, wl_data_device*, std::uint32_t, struct wl_surface*, int32_t, int32_t,
                          wl_data_offer*);
  static void OnPrimaryOffer(void* AData, zwp_primary_selection_device_v1*, zwp_primary_selection_offer_v1* AOffer);
  static void OnPrimarySelection(void* AData, zwp_primary_selection_device_v1*, zwp_primary_selection_offer_v1*);

  void Send(const TSource& ASource, int AFd);
  void Cancel(TSource* ASource);
  void DropOffers();
  // False once the write is over: all written, or the reader gone.
  static bool Advance(TWrite& AWrite, std::uint64_t ANowMs);

  wl_data_device_manager* FManager = nullptr;
  wl_data_device* FDevice = nullptr;
  zwp_primary_selection_device_manager_v1* FPrimaryManager = nullptr;
  zwp_primary_selection_device_v1* FPrimaryDevice = nullptr;
  std::list<TSource> FSources;  // stable addresses: each is its listener's data
  std::vector<TWrite> FWrites;
  // The last text offered of each kind ([1]: primary) and its serial: a key's
  // repeats offer nothing new.
  std::string FLastText[2];
  std::uint32_t FLastSerial[2] = {0, 0};
  bool FOffered[2] = {false, false};
  // What others offer; this program pastes nothing, so they are let go.
  std::vector<wl_data_offer*> FOffers;
  std::vector<zwp_primary_selection_offer_v1*> FPrimaryOffers;
};
