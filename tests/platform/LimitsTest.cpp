// What the readers refuse, and how they say so: layouts nested too deep or
// holding too much, values beyond their ranges, pictures too large or damaged.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Form.h"
#include "platform/core/Exception.h"
#include "platform/graphics/Graphics.h"
#include "platform/streaming/Layout.h"
#include "platform/streaming/ReadError.h"
#include "platform/streaming/Registry.h"

// Declared outside the unnamed namespace; inside it, this would be a different function local to
// the file.
void EnsureClassesRegistered();

namespace {

std::string Nested(int ADepth) {
  std::string S;
  for (int I = 0; I < ADepth; ++I) S += std::string(std::min(I, 40), ' ') + "object P" + std::to_string(I) + ": TPanel\n";
  for (int I = ADepth - 1; I >= 0; --I) S += std::string(std::min(I, 40), ' ') + "end\n";
  return S;
}

// Each item opens the collection of the next one. "Q = <" is five characters long, so from the
// second item on they start at column 6, each a line further down. The object itself takes one
// level, which leaves room for one item fewer than the limit.
std::string NestedItems(int ADepth) {
  std::string S = "object A: TA\n  P = <";
  for (int I = 0; I < ADepth; ++I) S += "item\nQ = <";
  S += ">";
  for (int I = 0; I < ADepth; ++I) S += " end>";
  return S + "\nend\n";
}

std::string Flat(int ACount) {
  std::string S = "object F: TForm\n";
  for (int I = 0; I < ACount; ++I) S += "object P" + std::to_string(I) + ": TPanel\nLeft = " + std::to_string(I) + "\nend\n";
  return S + "end\n";
}

TEST(LayoutLimits, NestingAndCountsHaveLimitsNamedWithTheirPlace) {
  // The largest permitted texts must parse, so that the cases below fail for being one step over
  // and for nothing else.
  EXPECT_NO_THROW(ParseLayout(Nested(MaxLayoutDepth), "DEEP"));
  EXPECT_NO_THROW(ParseLayout(NestedItems(MaxLayoutDepth - 1), "DEEP"));
  EXPECT_NO_THROW(ParseLayout(Flat(MaxLayoutElements - 1), "MANY"));
  struct TCase {
    const char* Label;
    std::string Text;
    int Line, Column;
    const char* What;
  };
  const TCase Cases[] = {
      {"objects one level too deep", Nested(MaxLayoutDepth + 1), MaxLayoutDepth + 1, MaxLayoutDepth + 1,
       "Nesting deeper than 32 levels"},
      // The stack overflow this limit prevents.
      {"objects 8000 deep", Nested(8000), MaxLayoutDepth + 1, MaxLayoutDepth + 1, "Nesting deeper than 32 levels"},
      {"collection items too deep", NestedItems(MaxLayoutDepth), MaxLayoutDepth + 1, 6,
       "Nesting deeper than 32 levels"},
      {"too many objects", Flat(MaxLayoutElements), 3 * MaxLayoutElements - 1, 1,
       "More than 10000 objects and items in one layout"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    try {
      ParseLayout(C.Text, "LIMITS");
      ADD_FAILURE() << "parsed";
    } catch (const EReadError& E) {
      EXPECT_EQ(E.Line(), C.Line);
      EXPECT_EQ(E.Column(), C.Column);
      EXPECT_NE(E.Message().find(C.What), std::string::npos) << E.Message();
      EXPECT_EQ(E.Message().rfind("LIMITS(", 0), 0u) << E.Message();
    }
  }
}

// Makes the real form and panel classes known and loads small layouts with them. The table stays
// empty, so no field has to be bound.
class TLimitsRoot : public ::testing::Test {
protected:
  void SetUp() override { EnsureClassesRegistered(); }
  // Loads a form holding one panel with the given property lines.
  void Load(const std::string& APanelLines) {
    std::unique_ptr<TForm> LForm(new TForm(nullptr));
    LoadLayoutText(LForm.get(), FTable, "object F: TForm\n  object P: TPanel\n" + APanelLines + "\n  end\nend\n",
                   "RANGES");
  }
  TPublishedTable FTable;
};

TEST_F(TLimitsRoot, NumbersBeyondTheirRangesAreRefusedWithTheRange) {
  struct TCase {
    const char* Line;
    bool Loads;
    const char* Says;
  };
  // Both ends of a range are allowed: -32768 and 32767 load, 32768 does not. Values that fit 64
  // bits but not an int must be refused as well, not cut down to fit.
  const TCase Cases[] = {
      {"Left = -32768", true, ""},
      {"Left = 32767", true, ""},
      {"Left = 32768", false, "Integer out of range (-32768 to 32767) '32768'"},
      {"Top = -2147483648", false, "Integer out of range (-32768 to 32767) '-2147483648'"},
      {"Top = 9223372036854775807", false, "Integer out of range"},
      {"Width = 32767", true, ""},
      {"Width = 2147483647", false, "Integer out of range (0 to 32767) '2147483647'"},
      {"Width = -1", false, "Integer out of range (0 to 32767) '-1'"},
      {"Height = 40000", false, "Integer out of range (0 to 32767) '40000'"},
      {"Font.Height = -1000", true, ""},
      {"Font.Height = -2147483648", false, "Integer out of range (-1000 to 1000)"},
      {"Font.Height = 1001", false, "Integer out of range (-1000 to 1000)"},
      {"BorderWidth = 1001", false, "Integer out of range (0 to 1000)"},
      {"TabOrder = -1", false, "Integer out of range (0 to 10000)"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Line);
    try {
      Load(std::string("    ") + C.Line);
      // Reached when nothing was thrown, so a value that should have been refused fails the test
      // here.
      EXPECT_TRUE(C.Loads);
    } catch (const EReadError& E) {
      EXPECT_FALSE(C.Loads) << E.Message();
      EXPECT_EQ(E.Line(), 3);
      // The value starts two places after the equals sign, behind four blanks added above, and
      // columns count from 1. In "Left = 32768" the sign is at index 5, so the value is at column
      // 12.
      EXPECT_EQ(E.Column(), int(std::string(C.Line).find('=')) + 7) << E.Message();
      EXPECT_NE(E.Message().find(C.Says), std::string::npos) << E.Message();
    }
  }
}

TEST_F(TLimitsRoot, AFormTakesItsSizeOnlyWithinRange) {
  std::unique_ptr<TForm> LForm(new TForm(nullptr));
  EXPECT_THROW(LoadLayoutText(LForm.get(), FTable, "object F: TForm\n  ClientWidth = 100000\nend\n", "RANGES"),
               EReadError);
  // Starts again with a new form, since the failed load may have left the first one half filled.
  LForm.reset(new TForm(nullptr));
  LoadLayoutText(LForm.get(), FTable, "object F: TForm\n  ClientWidth = 32767\n  ClientHeight = 0\nend\n", "RANGES");
  EXPECT_EQ(LForm->Width(), 32767);
  EXPECT_EQ(LForm->Height(), 0);
}

TEST_F(TLimitsRoot, TheLargestLayoutLoadsWhole) {
  std::unique_ptr<TForm> LForm(new TForm(nullptr));
  // 9999 panels and the form come to exactly 10000 elements. The search for "p9997" also shows
  // that names are found whatever their case.
  LoadLayoutText(LForm.get(), FTable, Flat(MaxLayoutElements - 1), "MANY");
  EXPECT_EQ(LForm->ControlCount(), MaxLayoutElements - 1);
  EXPECT_EQ(LForm->FindComponent("p9997")->Name(), "P9997");
}

// PNG chunks written by hand, so that each fault can be placed exactly.
std::uint32_t Crc(const std::string& AData) {
  // The CRC-32 that PNG uses, taken bit by bit from the low end: it starts with all bits set and
  // is inverted at the end.
  std::uint32_t C = 0xFFFFFFFFu;
  for (unsigned char B : AData) {
    C ^= B;
    for (int K = 0; K < 8; ++K) C = C & 1 ? 0xEDB88320u ^ (C >> 1) : C >> 1;
  }
  return C ^ 0xFFFFFFFFu;
}

// PNG stores numbers with the highest byte first: 25000 is 0x61A8 and becomes 00 00 61 A8.
std::string Be32(std::uint32_t V) {
  return {char(V >> 24), char(V >> 16), char(V >> 8), char(V)};
}

// The length counts the body alone, while the checksum covers type and body.
std::string Chunk(const std::string& AType, const std::string& ABody) {
  return Be32(std::uint32_t(ABody.size())) + AType + ABody + Be32(Crc(AType + ABody));
}

// The body must be 13 bytes: two sizes of four, depth, colour type, and three zeros for
// compression, filter and interlace. The defaults mean 8 bits a channel in RGBA.
std::string Header(std::uint32_t W, std::uint32_t H, char ADepth = 8, char AColorType = 6) {
  return Chunk("IHDR", Be32(W) + Be32(H) + ADepth + AColorType + std::string(3, '\0'));
}

const std::string Signature = "\x89PNG\r\n\x1A\n";
// A zlib stream of one filtered row of a 1 x 1 RGBA picture.
const std::string OnePixel("\x78\x9C\x63\xF8\xCF\xC0\xF0\x1F\x00\x05\x00\x01\xFF", 13);

TEST(PictureLimits, DamagedOrHugePicturesSayWhatIsWrong) {
  // Proves that the parts used below make a valid picture, so that each case fails through its own
  // fault.
  ASSERT_NO_THROW(TPngImage(Signature + Header(1, 1) + Chunk("IDAT", OnePixel) + Chunk("IEND", "")));
  std::string LGood = Signature + Header(1, 1) + Chunk("IDAT", OnePixel) + Chunk("IEND", "");
  std::string LBadCrc = LGood;
  // After the signature come four bytes of length and four of type, so offset 20 is the last of
  // the 13 header bytes. One bit of it changes while the stored checksum stays as it was.
  LBadCrc[Signature.size() + 20] ^= 1;
  struct TCase {
    const char* Label;
    std::string Data;
    const char* Says;
  };
  // The huge picture carries just 100 bytes of data: its size has to be refused from the header,
  // before memory is set aside for the pixels.
  const TCase Cases[] = {
      {"no signature", "GIF89a", "no PNG signature"},
      {"signature only", Signature, "the data ends inside a chunk"},
      {"declared far too large (746 KB, 2 GB decoded)",
       Signature + Header(25000, 20000) + Chunk("IDAT", std::string(100, '\0')) + Chunk("IEND", ""),
       "the picture is 25000 x 20000 pixels, more than 4096 a side"},
      {"declared just too wide", Signature + Header(4097, 1) + Chunk("IDAT", OnePixel) + Chunk("IEND", ""),
       "more than 4096 a side"},
      {"no pixels", Signature + Header(0, 5) + Chunk("IDAT", OnePixel) + Chunk("IEND", ""), "no pixels"},
      {"header checksum", LBadCrc, "chunk 'IHDR' fails its checksum"},
      {"header not first", Signature + Chunk("IDAT", OnePixel) + Header(1, 1) + Chunk("IEND", ""),
       "the header chunk is missing"},
      {"bad depth", Signature + Header(1, 1, 3, 6) + Chunk("IDAT", OnePixel) + Chunk("IEND", ""),
       "bit depth 3 does not fit colour type 6"},
      {"no image data", Signature + Header(1, 1) + Chunk("IEND", ""), "no image data"},
      {"no end", Signature + Header(1, 1) + Chunk("IDAT", OnePixel), "the data ends inside a chunk"},
      {"chunk longer than the data", Signature + Header(1, 1) + Be32(0x7FFFFFF0u) + "IDAT" + OnePixel,
       "chunk 'IDAT' is longer than the data"},
      // Sound chunks around image data that does not inflate: cairo calls
      // this "out of memory".
      {"damaged image data", Signature + Header(1, 1) + Chunk("IDAT", std::string("\x78\x9C\xFF\xFF\xFF", 5)) +
                                 Chunk("IEND", ""),
       "the image data is damaged"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    try {
      TPngImage LImage(C.Data);
      ADD_FAILURE() << "decoded";
    } catch (const EGraphicError& E) {
      EXPECT_EQ(E.Message().rfind("Invalid PNG data: ", 0), 0u) << E.Message();
      EXPECT_NE(E.Message().find(C.Says), std::string::npos) << E.Message();
      // Cairo's own wording must not get through, since it would blame memory for damaged data.
      EXPECT_EQ(E.Message().find("memory"), std::string::npos) << E.Message();
    }
  }
}

TEST(PictureLimits, BitmapsBeyondTheLimitAreRefused) {
  // The largest side itself is still allowed; the first case below goes one pixel over it.
  EXPECT_NO_THROW(TBitmap(MaxBitmapSide, 1));
  for (auto [W, H] : {std::array{MaxBitmapSide + 1, 1}, std::array{30000, 30000}, std::array{16384, 8192}}) {
    SCOPED_TRACE(std::to_string(W) + " x " + std::to_string(H));
    try {
      TBitmap LBitmap(W, H);
      ADD_FAILURE() << "made";
    } catch (const EGraphicError& E) {
      // The message must repeat the size that was asked for.
      EXPECT_NE(E.Message().find("Cannot create a bitmap of " + std::to_string(W) + " x " + std::to_string(H)),
                std::string::npos)
          << E.Message();
    }
  }
}

}  // namespace
