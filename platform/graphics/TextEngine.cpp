/*
 * Measures and draws text through one process-wide Pango engine, held in GEngine, which keeps the
 * layouts and font descriptions it has built. The first call that needs a font either builds the
 * engine or takes over the one that a PrepareAhead thread made. MeasureText and DrawText both go
 * through LayoutFor, so a text is drawn from the layout it was measured with while that stays
 * cached. There are no locks: the thread fills an engine that the other functions read only after
 * joining it.
 */
#include "platform/graphics/TextEngine.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <filesystem>
#include <list>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/core/Exception.h"
#include "platform/graphics/CairoColor.h"
#include "platform/resources/Resources.h"

namespace {
constexpr const char* AppFontDir = "/usr/share/wine/fonts";
// Limit on TEngine::Layouts; at the limit LayoutFor drops the least recently used entry before it
// adds another.
constexpr std::size_t MaxCachedLayouts = 512;

// The engine owns one reference to Layout and releases it on eviction. Age points at this entry's
// key in TEngine::Ages, so a hit can be moved to the front without a search.
struct TCachedLayout {
  PangoLayout* Layout;
  std::list<std::string>::iterator Age;
};

// Lives for the whole process on purpose: Pango objects must not be torn
// down by static destructors after other libraries have gone.
struct TEngine {
  PangoFontMap* FontMap = nullptr;
  PangoContext* Context = nullptr;
  std::unordered_map<std::string, PangoFontDescription*> Descriptions;
  // Keyed by font key, separator and text. Each entry has exactly one node in Ages with the same
  // key, and the two must change together.
  std::unordered_map<std::string, TCachedLayout> Layouts;
  std::list<std::string> Ages;  // most recently used first
  TextEngine::TStats Stats;
};

TEngine* GEngine = nullptr;

// The setup started ahead, until the first use takes its engine.
struct TPreparation {
  std::thread Thread;
  // Written by the thread and read elsewhere only after the join. It stays null when NewEngine
  // threw, and Error is set instead.
  TEngine* Engine = nullptr;
  std::exception_ptr Error;
};
// Set from a successful PrepareAhead until EnsureFonts or AbandonPreparation has joined the
// thread.
TPreparation* GPreparation = nullptr;

// Builds a configuration from the system's files, the alias resource and the application's font
// folder, then makes it current. Each failure destroys the new configuration and throws before the
// current one is touched.
void LoadFontConfig() {
  FcConfig* LConfig = FcInitLoadConfig();
  if (!LConfig) throw EGraphicError("Cannot load the font configuration");
  // Fontconfig reads the aliases from a zero-terminated buffer without a length, which the
  // string's c_str() provides.
  std::string LAliases(Resources::Find("RCDATA", "FONTALIASES"));
  if (!FcConfigParseAndLoadFromMemory(LConfig, reinterpret_cast<const FcChar8*>(LAliases.c_str()), FcTrue)) {
    FcConfigDestroy(LConfig);
    throw EGraphicError("Invalid font alias resource FONTALIASES");
  }
  // FcInitLoadConfig only reads the configuration; the fonts themselves are scanned here.
  if (!FcConfigBuildFonts(LConfig)) {
    FcConfigDestroy(LConfig);
    throw EGraphicError("Cannot build the font list");
  }
  // With an error code, a folder that is missing or cannot be examined is skipped instead of
  // throwing.
  std::error_code LError;
  if (std::filesystem::is_directory(AppFontDir, LError))
    FcConfigAppFontAddDir(LConfig, reinterpret_cast<const FcChar8*>(AppFontDir));
  // Without a single font every label and memo would draw boxes or nothing.
  const FcFontSet* LSystem = FcConfigGetFonts(LConfig, FcSetSystem);
  const FcFontSet* LApp = FcConfigGetFonts(LConfig, FcSetApplication);
  if ((!LSystem || LSystem->nfont == 0) && (!LApp || LApp->nfont == 0)) {
    FcConfigDestroy(LConfig);
    throw EGraphicError("No font to draw text with: fontconfig finds none (see FONTCONFIG_FILE and fonts.conf)");
  }
  // The font map is created afterwards and, holding no config of its own,
  // matches through the current one.
  FcConfigSetCurrent(LConfig);
  // FcConfigSetCurrent holds its own reference, so this releases only the local one.
  FcConfigDestroy(LConfig);
}

TEngine& Engine() {
  TextEngine::EnsureFonts();
  return *GEngine;
}

// Builds an engine without storing it in GEngine, so the same code can run on the caller's thread
// or on the preparation thread.
TEngine* NewEngine() {
  LoadFontConfig();
  auto* E = new TEngine;
  // Asks for the FreeType backend, which finds its fonts through fontconfig; the result is null
  // when Pango lacks that backend.
  E->FontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (!E->FontMap) {
    delete E;
    throw EGraphicError("Cannot create the font map");
  }
  // Anything that asks PangoCairo for its default font map gets ours too.
  pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(E->FontMap));
  E->Context = pango_font_map_create_context(E->FontMap);
  cairo_font_options_t* O = cairo_font_options_create();
  cairo_font_options_set_antialias(O, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_subpixel_order(O, CAIRO_SUBPIXEL_ORDER_DEFAULT);
  cairo_font_options_set_hint_style(O, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(O, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(E->Context, O);
  cairo_font_options_destroy(O);
  // This scales sizes given in points. Describe sets absolute sizes, which do not depend on it.
  pango_cairo_context_set_resolution(E->Context, 96);
  return E;
}

// Identifies a font by what changes its look. The separators keep the fields apart: without them
// "F1" at size 2 and "F" at size 12 would both begin with "F12".
std::string FontKey(const TFont& AFont) {
  std::string L = AFont.Name();
  L += '\x1f';
  L += std::to_string(AFont.PixelSize());
  L += '\x1f';
  L += std::to_string(AFont.Style() & (fsBold | fsItalic | fsUnderline | fsStrikeOut));
  return L;
}

int EffectivePixelSize(const TFont& AFont) {
  // Height 0 asks for the platform's default size.
  int L = AFont.PixelSize();
  return L > 0 ? L : 11;
}

// AKey must be FontKey(AFont). Descriptions are not evicted, so the returned pointer stays valid
// as long as the engine. Underline and strike-out are part of the key but not of the description;
// LayoutFor adds them as attributes.
PangoFontDescription* Describe(TEngine& E, const TFont& AFont, const std::string& AKey) {
  auto It = E.Descriptions.find(AKey);
  if (It != E.Descriptions.end()) return It->second;
  PangoFontDescription* D = pango_font_description_new();
  if (!AFont.Name().empty()) pango_font_description_set_family(D, AFont.Name().c_str());
  // Absolute sizes are in Pango units, 1024 to a pixel: 11 pixels become 11264.
  pango_font_description_set_absolute_size(D, double(EffectivePixelSize(AFont)) * PANGO_SCALE);
  pango_font_description_set_weight(D, (AFont.Style() & fsBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(D, (AFont.Style() & fsItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  E.Descriptions.emplace(AKey, D);
  ++E.Stats.FontVariants;
  return D;
}

// Returns the cached layout or makes a new one. The engine keeps ownership, and a later call may
// evict the layout, so callers use it at once and do not keep it.
PangoLayout* LayoutFor(TEngine& E, const TFont& AFont, const std::string& AText) {
  ++E.Stats.Lookups;
  std::string LFontKey = FontKey(AFont);
  std::string LKey = LFontKey + '\x1e' + AText;
  auto It = E.Layouts.find(LKey);
  if (It != E.Layouts.end()) {
    // Splicing moves the node without copying the key, and the stored Age iterator stays valid.
    E.Ages.splice(E.Ages.begin(), E.Ages, It->second.Age);
    return It->second.Layout;
  }
  // Room is made before inserting, so the cache never holds more than 512 layouts. The key at the
  // back of Ages is needed to find the entry, so it is popped last.
  if (E.Layouts.size() >= MaxCachedLayouts) {
    auto LOldest = E.Layouts.find(E.Ages.back());
    g_object_unref(LOldest->second.Layout);
    E.Layouts.erase(LOldest);
    E.Ages.pop_back();
  }
  PangoLayout* L = pango_layout_new(E.Context);
  ++E.Stats.Layouts;
  pango_layout_set_font_description(L, Describe(E, AFont, LFontKey));
  if (AFont.Style() & (fsUnderline | fsStrikeOut)) {
    // New attributes cover the whole text by default, and the list takes ownership of them. The
    // layout then holds its own reference to the list.
    PangoAttrList* LAttrs = pango_attr_list_new();
    if (AFont.Style() & fsUnderline) pango_attr_list_insert(LAttrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (AFont.Style() & fsStrikeOut) pango_attr_list_insert(LAttrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(L, LAttrs);
    pango_attr_list_unref(LAttrs);
  }
  pango_layout_set_text(L, AText.data(), int(AText.size()));
  // Ages gets its copy first, because the next line moves LKey away and records the new front node
  // as the entry's Age.
  E.Ages.push_front(LKey);
  E.Layouts.emplace(std::move(LKey), TCachedLayout{L, E.Ages.begin()});
  return L;
}

// Returns a reference that the caller must release. The size is arbitrary here, as the callers
// read only family and weight.
PangoFont* LoadFont(const std::string& AName) {
  TEngine& E = Engine();
  PangoFontDescription* D = pango_font_description_new();
  pango_font_description_set_family(D, AName.c_str());
  pango_font_description_set_absolute_size(D, 16.0 * PANGO_SCALE);
  PangoFont* F = pango_font_map_load_font(E.FontMap, E.Context, D);
  pango_font_description_free(D);
  if (!F) throw EGraphicError("No font found for \"" + AName + "\"");
  return F;
}
}  // namespace

namespace TextEngine {
// Returns with GEngine set, or throws. GPreparation is cleared before a stored error is rethrown,
// so a later call tries again with NewEngine on its own thread.
void EnsureFonts() {
  if (GEngine) return;
  if (GPreparation) {
    // The join must come before the preparation is deleted: destroying a std::thread that is still
    // joinable terminates the process.
    GPreparation->Thread.join();
    std::unique_ptr<TPreparation> L(std::exchange(GPreparation, nullptr));
    if (L->Error) std::rethrow_exception(L->Error);
    GEngine = L->Engine;
    return;
  }
  GEngine = NewEngine();
}

void PrepareAhead(std::function<std::vector<TSample>()> ASamples) {
  if (GEngine || GPreparation) return;
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's allocator does not survive a fork taken while another
  // thread allocates (libdbus forks to start a session bus), and the child
  // hangs: under it the work waits for its first use.
  (void)ASamples;
  return;
#endif
  auto L = std::make_unique<TPreparation>();
  // The thread works through a plain pointer. The object outlives it because both places that
  // delete a started preparation join first.
  TPreparation* P = L.get();
  try {
    L->Thread = std::thread([P, ASamples = std::move(ASamples)] {
      try {
        P->Engine = NewEngine();
      } catch (...) {
        P->Error = std::current_exception();
        return;
      }
      // A sample that fails costs its text a layout later, nothing more.
      try {
        TFont LFont;
        for (const TSample& S : ASamples()) {
          LFont.SetName(S.FontName);
          LFont.SetHeight(-S.PixelSize);
          LFont.SetStyle(S.Style);
          PangoRectangle LLogical;
          // Asking for the extents makes Pango shape the line now. The numbers are dropped; the
          // layout stays in the cache for the first frame.
          pango_layout_get_extents(LayoutFor(*P->Engine, LFont, S.Text), nullptr, &LLogical);
        }
      } catch (...) {
      }
    });
  } catch (const std::system_error&) {
    // L frees the preparation and GPreparation stays null, so the first use builds the engine
    // itself.
    return;
  }
  GPreparation = L.release();
}

void AbandonPreparation() {
  if (!GPreparation) return;
  GPreparation->Thread.join();
  std::unique_ptr<TPreparation> L(std::exchange(GPreparation, nullptr));
  // Its engine, if any, stays: Pango's objects live for the whole process.
  if (L->Engine && !GEngine) GEngine = L->Engine;
}

// Sizes are rounded up so that no part of a pixel is lost: 1025 Pango units give 2 pixels.
TSize MeasureText(const TFont& AFont, const std::string& AText) {
  PangoRectangle LLogical;
  pango_layout_get_extents(LayoutFor(Engine(), AFont, AText), nullptr, &LLogical);
  return {PANGO_PIXELS_CEIL(LLogical.x + LLogical.width), PANGO_PIXELS_CEIL(LLogical.y + LLogical.height)};
}

// X and Y are the top left corner of the layout, not the baseline. Save and restore keep the
// caller's colour as it was.
void DrawText(cairo_t* ACr, int X, int Y, const TFont& AFont, TColor APlain, const std::string& AText) {
  PangoLayout* L = LayoutFor(Engine(), AFont, AText);
  cairo_save(ACr);
  CairoSetColor(ACr, APlain);
  cairo_move_to(ACr, X, Y);
  pango_cairo_show_layout(ACr, L);
  cairo_restore(ACr);
}

std::string ResolvedFamily(const std::string& AName) {
  PangoFont* F = LoadFont(AName);
  PangoFontDescription* D = pango_font_describe(F);
  const char* LFamily = pango_font_description_get_family(D);
  // The family string belongs to D, so it is copied before D is freed.
  std::string L = LFamily ? LFamily : "";
  pango_font_description_free(D);
  g_object_unref(F);
  return L;
}

int ResolvedWeight(const std::string& AName) {
  PangoFont* F = LoadFont(AName);
  PangoFontDescription* D = pango_font_describe(F);
  int L = int(pango_font_description_get_weight(D));
  pango_font_description_free(D);
  g_object_unref(F);
  return L;
}

PangoContext* Context() { return Engine().Context; }

const PangoFontDescription* FontDescription(const TFont& AFont) { return Describe(Engine(), AFont, FontKey(AFont)); }

// Does not start the engine or wait for a preparation; until an engine is in use the counts are
// zero.
TStats Stats() { return GEngine ? GEngine->Stats : TStats{}; }
}  // namespace TextEngine
