/*
 * These table-driven tests pin a desktop scale and a cursor factor, both computed from a GDK_SCALE
 * text and an X resource text. The texts are passed in as arguments, so neither a display nor the
 * environment is involved.
 */
#include <gtest/gtest.h>

#include "platform/backend/sdl/DesktopScale.h"

// A usable first text wins outright. Otherwise the dpi is divided by 96, rounded to quarters and
// held within 1 to 8: 120 / 96 gives 1.25, 100 / 96 is about 1.04 and gives 1, and 9600 / 96 = 100
// gives 8.
TEST(DesktopScale, GdkScaleOverridesXftDpiWhichCountsFrom96) {
  struct TCase {
    const char* Gdk;
    const char* Resources;
    double Scale;
  } Cases[] = {
      {nullptr, nullptr, 1},
      {nullptr, "", 1},
      {nullptr, "Xft.dpi:\t96\n", 1},
      {nullptr, "Xft.dpi:\t192\n", 2},
      {nullptr, "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5},
      {nullptr, "Xft.dpi: 120\n", 1.25},
      {nullptr, "Xft.dpi: 100\n", 1},     // to the nearest quarter
      {nullptr, "Xft.dpi: 72\n", 1},      // never below 1
      {nullptr, "Xft.dpi: lots\n", 1},    // not a number
      {nullptr, "Xft.dpi: 9600\n", 8},    // at most 8
      {nullptr, "*dpi: 192\n", 2},        // a wildcard matches too
      {"2", "Xft.dpi: 144\n", 2},
      {"1", "Xft.dpi: 192\n", 1},
      {"", "Xft.dpi: 192\n", 2},         // empty: not set
      {"x", "Xft.dpi: 144\n", 1.5},
      {"0", "Xft.dpi: 144\n", 1.5},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Gdk ? C.Gdk : "-") + " / " + (C.Resources ? C.Resources : "-"));
    EXPECT_DOUBLE_EQ(DesktopScale(C.Gdk, C.Resources), C.Scale);
  }
}

// Xcursor sizes cursors from Xft.dpi itself; GDK_SCALE beyond it enlarges them.
TEST(DesktopScale, CursorsGrowOnlyByTheScaleXcursorDoesNotSee) {
  struct TCase {
    const char* Gdk;
    const char* Resources;
    double Factor;
  } Cases[] = {
      {nullptr, "Xft.dpi: 192\n", 1}, {"2", "Xft.dpi: 96\n", 2}, {"2", nullptr, 2},
      {"3", "Xft.dpi: 144\n", 2},     {"2", "Xft.dpi: 192\n", 1}, {"1", "Xft.dpi: 192\n", 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Gdk ? C.Gdk : "-") + " / " + (C.Resources ? C.Resources : "-"));
    // The factor is the desktop scale over the dpi scale, never under 1: "3" with 144 dpi gives 3
    // / 1.5 = 2, while "1" with 192 dpi would give 0.5 and stays at 1.
    EXPECT_DOUBLE_EQ(CursorScale(C.Gdk, C.Resources), C.Factor);
  }
}
