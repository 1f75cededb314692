// The error box's text and size, without a toolkit: the cap on the text, the
// text area's size against the room the screen leaves, and where the box
// goes on the work area. The real boxes are in tests/ui/qt and tests/win32.
#include "ui/error_box_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "language/language.h"

namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(BoxText, KeepsAReportUpToTheLimitAndCutsALongerOneAtACodePoint) {
  // The piece has 12 code points in 18 bytes, so 250 of them make exactly 3,000 code points in
  // 4,500 bytes; a limit counted in bytes would cut it. The literal is split before "c" and "d"
  // because both are hex digits and would otherwise be read as part of the escape.
  const std::string unicode = Repeat("\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9\xE2\x9C\x93" "fout", 250);  // 'Ünïcødé✓fout'
  EXPECT_EQ(ui::BoxText(unicode, 3000), unicode) << "3,000 code points, more bytes";
  // Even a limit of 0 adds no note when there is nothing to cut.
  EXPECT_EQ(ui::BoxText("", 0), "");

  const std::string cut = ui::BoxText(unicode, 7);  // "Ünïcødé" and the note
  EXPECT_THAT(cut, StartsWith("\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9\n\n"));
  EXPECT_THAT(cut, HasSubstr("cut short here; the full text is on standard error"));
  EXPECT_THAT(cut, EndsWith("(stderr)."));
  // The language is set apart from the call and BoxText picks it up, so English is put back before
  // the check below, and a failure there cannot leave Dutch on for later tests.
  language::Set(language::Language::kDutch);
  const std::string dutch = ui::BoxText(unicode, 7);
  language::Set(language::Language::kEnglish);
  EXPECT_THAT(dutch, HasSubstr("ingekort; de volledige tekst staat op de standaardfoutuitvoer (stderr)."));
  // Cut before the 3-byte check mark, not inside it.
  EXPECT_THAT(ui::BoxText(unicode, 8), StartsWith("\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9\xE2\x9C\x93\n\n"));

  // Uses the default limit, which has to be below 30,000 for the cut to happen. The two extra
  // characters compared are the blank line before the note.
  const std::string ascii(30000, 'x');
  EXPECT_EQ(ui::BoxText(ascii).substr(0, ui::kBoxTextLimit + 2), std::string(ui::kBoxTextLimit, 'x') + "\n\n");
}

TEST(BreakLongWords, BreaksOnlyWordsLongerThanTheRunAndNeverInsideACodePoint) {
  // The space and the newline each start a new word: the ten letters split as 4, 4 and 2, "abc"
  // stays whole, and the seven letters after the newline split as 4 and 3.
  EXPECT_EQ(ui::BreakLongWords("abcdefghij abc\nabcdefg", 4), "abcd\nefgh\nij abc\nabcd\nefg");
  EXPECT_EQ(ui::BreakLongWords("\xC3\x9C\xE2\x9C\x93\xC3\x9C\xE2\x9C\x93", 2),
            "\xC3\x9C\xE2\x9C\x93\n\xC3\x9C\xE2\x9C\x93") << "two code points a piece";
  // A word exactly as long as the run is not broken.
  EXPECT_EQ(ui::BreakLongWords("fout fout", 4), "fout fout");
}

// A text of chars characters of 5 pixels, 12-pixel lines, broken anywhere.
std::function<int(int)> FixedPitchText(int chars) {
  // Rounds the line count up: 1,000 characters at width 500 fit 100 to a line, so 10 lines and 120
  // pixels. The minimum of one character a line avoids a division by zero at widths below 5.
  return [chars](int width) {
    const int per_line = std::max(width / 5, 1);
    return (chars + per_line - 1) / per_line * 12;
  };
}

// The bar goes outside the reading width when there is room: 5,000 characters at 500 need 600
// pixels, over the 500 allowed, so the area is 500 + 16 = 516 wide. With only 300 to spare, the
// bar's 16 come out of that width instead.
TEST(FitTextArea, SizesTheAreaToTheTextWithinTheRoomTheScreenLeaves) {
  struct Case {
    const char* name;
    ui::TextAreaLimits limits;
    int chars;
    ui::TextArea area;
  };
  //                natural reading min  max_w max_h bar
  const Case cases[] = {
      {"short text: its own width, no bar", {150, 500, 100, 700, 500, 16}, 30, {150, 12, false}},
      {"narrow text: the minimum width", {40, 500, 100, 700, 500, 16}, 8, {100, 12, false}},
      {"wide text: the reading width, as high as it wraps", {25000, 500, 100, 700, 500, 16}, 1000, {500, 120, false}},
      {"tall text: scrolls, the bar beside it", {25000, 500, 100, 700, 500, 16}, 5000, {516, 500, true}},
      {"tall text on a narrow screen: the bar in its width", {25000, 500, 100, 300, 200, 16}, 5000, {300, 200, true}},
      {"a screen narrower than the minimum wins", {25000, 500, 100, 60, 200, 16}, 10, {60, 12, false}},
      {"no room at all: still one pixel", {25000, 500, 100, 0, 0, 16}, 10, {1, 1, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::FitTextArea(c.limits, FixedPitchText(c.chars)), c.area) << c.name;
  }
}

// Rectangles are x, y, width, height, and an all-zero owner means there is none. The first case
// centres 200 on an owner 100 wide at 300: 300 + (100 - 200) / 2 = 250.
TEST(PlaceBox, CentresOnTheOwnerAndKeepsTheWholeBoxOnTheWorkArea) {
  struct Case {
    const char* name;
    int width, height;
    ui::BoxRect owner, work, placed;
  };
  // The box pulled in from the bottom right would be centred at 750, 600, but must end at 1024,
  // 768, so it starts at 624, 468. The second monitor's work area starts at a negative y, so
  // positions must not be clamped to zero: -100 + (600 - 100) / 2 = 150.
  const Case cases[] = {
      {"centred on the owner", 200, 100, {300, 200, 100, 100}, {0, 0, 1024, 768}, {250, 200, 200, 100}},
      {"no owner: centred on the work area", 200, 100, {}, {0, 0, 800, 600}, {300, 250, 200, 100}},
      {"owner near the top left: pushed in", 400, 300, {0, 0, 100, 100}, {0, 0, 800, 600}, {0, 0, 400, 300}},
      {"owner off the bottom right: pulled in", 400, 300, {900, 700, 100, 100}, {0, 0, 1024, 768},
       {624, 468, 400, 300}},
      {"work area with a panel", 400, 300, {0, 0, 100, 100}, {0, 30, 800, 570}, {0, 30, 400, 300}},
      {"box larger than the work area: cut to it", 4343, 1024, {100, 100, 185, 146}, {0, 0, 1024, 768},
       {0, 0, 1024, 768}},
      {"second monitor", 200, 100, {}, {1024, -100, 800, 600}, {1324, 150, 200, 100}},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::PlaceBox(c.width, c.height, c.owner, c.work), c.placed) << c.name;
}

}  // namespace
