#ifndef KRI_UI_ERROR_BOX_LAYOUT_H_
#define KRI_UI_ERROR_BOX_LAYOUT_H_

#include <cstddef>
#include <functional>
#include <string>

namespace ui {

// What the error box of a failed run shows and how big it is, the same on
// every toolkit. The box is a modal dialog: the error icon, the report in a
// read-only, selectable text area that breaks lines at spaces and, inside
// words too long for its width, anywhere, and one OK button. The text area
// is as big as the text needs, capped by what the screen's work area leaves;
// a text taller than that scrolls inside it. So the whole box, its title bar
// and its button always lie on the screen, whatever the report holds.

// The most code points of the report the box shows.
inline constexpr std::size_t kBoxTextLimit = 20000;

// The report as the box shows it: unchanged up to limit code points; a longer
// one is cut after limit code points (never inside a UTF-8 sequence) and ends
// with a note that the full report is on standard error, where the window
// writes it (ui::RepairWindow).
std::string BoxText(const std::string& report, std::size_t limit = kBoxTextLimit);

// text with a line break after every run code points of a word longer than
// that (words end at blanks and line breaks), for a text control that breaks
// lines only between words, or that takes very long over a word longer than
// a line. Nothing else changes.
std::string BreakLongWords(const std::string& text, std::size_t run);

// A rectangle in device pixels of the screen (or client area).
struct BoxRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const BoxRect&, const BoxRect&) = default;
};

// What decides the size of the text area, in pixels.
struct TextAreaLimits {
  int natural_width = 0;     // the text's widest line, unbroken
  int reading_width = 0;     // the widest a text area is made for reading
  int min_width = 0;         // the narrowest one, where the screen has room
  int max_width = 0;         // the room the work area leaves for the text area
  int max_height = 0;
  int scroll_bar_width = 0;  // a vertical scroll bar's
};

struct TextArea {
  int width = 0;   // the whole area, its scroll bar included
  int height = 0;
  bool scrolls = false;  // the text is taller: a vertical scroll bar
  friend bool operator==(const TextArea&, const TextArea&) = default;
};

// The text area for a text whose height, laid out at a width (no scroll
// bar), text_height gives: as wide as its widest line, between min_width and
// reading_width, and never wider than max_width; as high as the text at that
// width, or max_height with a scroll bar when the text is taller. Then the
// scroll bar is added to the width where max_width leaves room, and otherwise
// taken from the text's. Never less than 1 x 1.
TextArea FitTextArea(const TextAreaLimits& limits, const std::function<int(int width)>& text_height);

// Where a box of width x height goes: centred on owner (on the work area
// when owner is empty), then moved as little as it takes to lie inside the
// work area. A box larger than the work area is cut to it.
BoxRect PlaceBox(int width, int height, const BoxRect& owner, const BoxRect& work);

}  // namespace ui

#endif  // KRI_UI_ERROR_BOX_LAYOUT_H_
