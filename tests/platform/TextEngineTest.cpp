/*
 * Checks font name resolution, text measuring, drawing and ahead-of-time setup against real fonts.
 * Sizes are compared with each other or with the font height instead of with fixed pixel counts,
 * since the face behind a name can differ between machines. Drawing is judged from the pixels of
 * an off-screen cairo image, whose inked area must lie in the box MeasureText gave for the same
 * font and text. The setup cases each run in a child process, because they count layouts from an
 * engine that has not been used before.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextEngine.h"

namespace {
TFont MakeFont(const std::string& AName, int AHeight, TFontStyles AStyle = 0) {
  TFont L;
  L.SetName(AName);
  L.SetHeight(AHeight);
  L.SetStyle(AStyle);
  return L;
}

// Whether the application's font set holds a face of this family.
bool Installed(const char* AFamily) {
  // A null config makes FcFontList search fontconfig's current configuration, so the engine has to
  // set up its fonts first.
  TextEngine::EnsureFonts();
  FcPattern* P = FcPatternCreate();
  FcPatternAddString(P, FC_FAMILY, reinterpret_cast<const FcChar8*>(AFamily));
  FcObjectSet* O = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* S = FcFontList(nullptr, P, O);
  bool L = S && S->nfont > 0;
  // The list, the object set and the pattern all belong to the caller; FcFontList takes over
  // neither of its arguments, so each one is destroyed here.
  if (S) FcFontSetDestroy(S);
  FcObjectSetDestroy(O);
  FcPatternDestroy(P);
  return L;
}

TEST(FontAliases, PlatformNamesResolveToTheRealFontOrItsStandIn) {
  bool LSegoe = Installed("Segoe UI");
  struct {
    const char* Name;
    std::string Family;
    bool Light;
  } const Cases[] = {
      // Only the application's font folder has Tahoma, so this also proves
      // Pango matches through our configuration.
      {"Tahoma", "Tahoma", false},
      {"Segoe UI", LSegoe ? "Segoe UI" : "Open Sans", false},
      {"Segoe UI Light", LSegoe ? "Segoe UI" : "Open Sans", true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string LFamily = TextEngine::ResolvedFamily(C.Name);
    // Only the start of the name is compared, so a face reported as "Segoe UI Light" also passes
    // for "Segoe UI".
    EXPECT_EQ(LFamily.substr(0, C.Family.size()), C.Family);
    int LWeight = TextEngine::ResolvedWeight(C.Name);
    // 400 is the regular weight. The light name must resolve to something thinner, not merely to
    // the right family.
    if (C.Light)
      EXPECT_LT(LWeight, 400);
    else
      EXPECT_EQ(LWeight, 400);
  }
}

TEST(MeasureText, IsDeterministicAndGrowsWithTextAndSize) {
  for (const char* LName : {"Tahoma", "Segoe UI", "Segoe UI Light"}) {
    SCOPED_TRACE(LName);
    TFont LFont = MakeFont(LName, -19);
    TSize LFirst = TextEngine::MeasureText(LFont, "Item Title: 1");
    EXPECT_EQ(TextEngine::MeasureText(MakeFont(LName, -19), "Item Title: 1"), LFirst);
    // Another text goes between the two measures, so a result left over from the last call could
    // not pass for the right one.
    TextEngine::MeasureText(LFont, "something else in between");
    EXPECT_EQ(TextEngine::MeasureText(LFont, "Item Title: 1"), LFirst);

    TSize LEmpty = TextEngine::MeasureText(LFont, "");
    EXPECT_EQ(LEmpty, (TSize{0, LFirst.cy})) << "empty text still has the line height";
    // The empty text's width of 0 is the first bound, so even the lone "I" has to take up some
    // width.
    TSize LPrev = LEmpty;
    for (const char* LText : {"I", "It", "Item", "Item Title", "Item Title: 1"}) {
      TSize L = TextEngine::MeasureText(LFont, LText);
      EXPECT_GT(L.cx, LPrev.cx) << '"' << LText << '"';
      EXPECT_EQ(L.cy, LFirst.cy) << "one line keeps the font's line height";
      LPrev = L;
    }

    TSize LPrevSize{};
    for (int LHeight : {-11, -19, -28, -40}) {
      TSize L = TextEngine::MeasureText(MakeFont(LName, LHeight), "Group Title");
      EXPECT_GT(L.cx, LPrevSize.cx) << LHeight;
      EXPECT_GT(L.cy, LPrevSize.cy) << LHeight;
      EXPECT_GE(L.cy, -LHeight) << "the line holds the character height";
      LPrevSize = L;
    }
    // The sign of the height only says how it is measured.
    EXPECT_EQ(TextEngine::MeasureText(MakeFont(LName, 19), "Group Title"),
              TextEngine::MeasureText(MakeFont(LName, -19), "Group Title"));
  }
}

TEST(MeasureText, BoldIsWiderThanRegular) {
  for (const char* LName : {"Tahoma", "Segoe UI"}) {
    SCOPED_TRACE(LName);
    TSize LRegular = TextEngine::MeasureText(MakeFont(LName, -19), "Lorem ipsum dolor");
    TSize LBold = TextEngine::MeasureText(MakeFont(LName, -19, fsBold), "Lorem ipsum dolor");
    EXPECT_GT(LBold.cx, LRegular.cx);
  }
}

// An off-screen image that starts fully transparent, so each pixel with alpha was put there by the
// drawing under test. It owns the cairo surface and frees it at the end.
class TTextTarget {
public:
  TTextTarget(int W, int H) : FSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H)) {}
  ~TTextTarget() { cairo_surface_destroy(FSurface); }
  cairo_surface_t* Surface() const { return FSurface; }
  std::uint32_t Pixel(int X, int Y) const {
    // Rows are stride bytes apart, which may be more than W * 4. A pixel is one native 32-bit
    // value with alpha in the top byte and colours already multiplied by it.
    const unsigned char* D = cairo_image_surface_get_data(FSurface);
    return *reinterpret_cast<const std::uint32_t*>(D + Y * cairo_image_surface_get_stride(FSurface) + X * 4);
  }
  // Bounds of every pixel with any coverage.
  TRect Inked() {
    // Cairo may hold drawing back, so it must be flushed before the bytes are read directly.
    cairo_surface_flush(FSurface);
    TRect L;
    // Each pixel with alpha adds a one by one box whose right and bottom lie outside it: pixel (3,
    // 4) adds {3, 4, 4, 5}.
    for (int Y = 0; Y < cairo_image_surface_get_height(FSurface); ++Y)
      for (int X = 0; X < cairo_image_surface_get_width(FSurface); ++X)
        if (Pixel(X, Y) >> 24) L = L.Union(TRect{X, Y, X + 1, Y + 1});
    return L;
  }

private:
  cairo_surface_t* FSurface;
};

TEST(DrawText, InkStaysInsideTheMeasuredBoxInTheGivenColour) {
  struct {
    const char* Font;
    int Height;
    const char* Text;
  } const Cases[] = {
      {"Segoe UI Light", -40, "Title: GroupPanel2"},
      {"Segoe UI", -19, "Item Title: 1"},
      {"Tahoma", -11, "Lorem ipsum, gyp"},
      {"Segoe UI", -28, "Ég jó ÅÇ"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    TFont LFont = MakeFont(C.Font, C.Height);
    TSize LSize = TextEngine::MeasureText(LFont, C.Text);
    // The box will start at (20, 20), which leaves 20 pixels free on every side. Ink that spills
    // out of it still lands in the image and is caught.
    TTextTarget LTarget(LSize.cx + 40, LSize.cy + 40);
    {
      TCanvas LCanvas(LTarget.Surface());
      // The shift adds to the text position, 5 + 15 and 8 + 12, giving the corner (20, 20) that
      // the box below expects.
      LCanvas.Translate(5, 8);
      LCanvas.TextOutRGB(15, 12, C.Text, LFont, RGB(255, 0, 0));
    }
    TRect LInk = LTarget.Inked();
    ASSERT_FALSE(LInk.IsEmpty());
    TRect LBox = TRect::Bounds(20, 20, LSize.cx, LSize.cy);
    EXPECT_TRUE(LBox.Contains(LInk)) << "ink " << LInk.Left << "," << LInk.Top << "-" << LInk.Right << ","
                                     << LInk.Bottom;
    // Ink in the right place is not enough: it must span over half the measured width, which a
    // single stray glyph would not.
    EXPECT_GT(LInk.Width(), LSize.cx / 2);
    // Grey antialiasing of pure red: no colour fringes, and solid cores.
    bool LSolid = false;
    for (int Y = LInk.Top; Y < LInk.Bottom; ++Y)
      for (int X = LInk.Left; X < LInk.Right; ++X) {
        std::uint32_t P = LTarget.Pixel(X, Y);
        // Green and blue must be zero, and red must equal alpha because colours are premultiplied:
        // half coverage reads 0x80800000. Subpixel antialiasing would give the channels different
        // values.
        ASSERT_EQ(P & 0xFFFF, 0u) << X << "," << Y;
        ASSERT_EQ((P >> 16) & 0xFF, P >> 24) << X << "," << Y;
        LSolid = LSolid || P == 0xFFFF0000u;
      }
    EXPECT_TRUE(LSolid);
  }
}

TEST(DrawText, DrawsTheSameInkEveryTime) {
  TFont LFont = MakeFont("Segoe UI", -19);
  TTextTarget LOne(200, 40), LTwo(200, 40);
  for (TTextTarget* T : {&LOne, &LTwo}) {
    cairo_t* Cr = cairo_create(T->Surface());
    TextEngine::DrawText(Cr, 0, 0, LFont, clBlack, "Item Subtitle");
    cairo_destroy(Cr);
  }
  cairo_surface_flush(LOne.Surface());
  cairo_surface_flush(LTwo.Surface());
  for (int Y = 0; Y < 40; ++Y)
    for (int X = 0; X < 200; ++X) ASSERT_EQ(LOne.Pixel(X, Y), LTwo.Pixel(X, Y));
}
// Each case in a process of its own, where the engine does not exist yet.
TEST(PrepareAhead, HandsItsEngineAndLayoutsToTheFirstUse) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under AddressSanitizer the fonts are set up on first use, with no thread ahead";
#endif
  // This style starts the test program afresh for each child instead of only forking, so no engine
  // made by earlier tests is carried over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using TSamples = std::vector<TextEngine::TSample>;
  // The first sample has the name, style, text and size measured below. The measure should reuse
  // its layout, so the count stays at the two samples; when the samples throw, the one layout is
  // the measure's own.
  const TSamples LTwo{{"Segoe UI", 15, 0, "Item Title: 1"}, {"Tahoma", 11, fsBold, "Tahoma"}};
  struct {
    const char* What;
    std::function<TSamples()> Samples;
    bool Abandon;
    long LayoutsAfterMeasure;
  } const Cases[] = {
      {"a sample measured again is found laid out", [&] { return LTwo; }, false, 2},
      {"samples that fail to come leave a working engine", []() -> TSamples { throw std::runtime_error("none"); },
       false, 1},
      {"an abandoned setup still serves a later measure", [&] { return LTwo; }, true, 2},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    // The child reports through its exit code: 2 for a text without width, 3 for a wrong layout
    // count, 0 for success, which is the only code accepted.
    EXPECT_EXIT(
        {
          TextEngine::PrepareAhead(C.Samples);
          if (C.Abandon) TextEngine::AbandonPreparation();
          const TSize L = TextEngine::MeasureText(MakeFont("Segoe UI", -15), "Item Title: 1");
          const TextEngine::TStats S = TextEngine::Stats();
          std::exit(L.cx <= 0 ? 2 : S.Layouts != C.LayoutsAfterMeasure ? 3 : 0);
        },
        testing::ExitedWithCode(0), "");
  }
}
}  // namespace
