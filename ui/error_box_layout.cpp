#include "ui/error_box_layout.h"

#include <algorithm>

#include "language/language.h"

namespace ui {

std::string BoxText(const std::string& report, std::size_t limit) {
  static constexpr language::Text kCut{
      "\n\n[...] The message is cut short here; the full text is on standard error (stderr).",
      "\n\n[...] De melding is hier ingekort; de volledige tekst staat op de standaardfoutuitvoer (stderr)."};
  std::size_t points = 0;
  for (std::size_t i = 0; i < report.size(); ++i) {
    // A code point starts at every byte that is no continuation byte.
    if ((static_cast<unsigned char>(report[i]) & 0xC0) == 0x80) continue;
    if (points++ == limit) {
      return report.substr(0, i) + language::Say(kCut);
    }
  }
  return report;
}

std::string BreakLongWords(const std::string& text, std::size_t run) {
  if (run == 0) return text;
  std::string out;
  out.reserve(text.size() + text.size() / run * 3);
  std::size_t in_word = 0;  // code points since the last blank or break
  for (const char c : text) {
    const bool starts_point = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      in_word = 0;
    } else if (starts_point && in_word++ == run) {
      out += '\n';
      in_word = 1;
    }
    out += c;
  }
  return out;
}

TextArea FitTextArea(const TextAreaLimits& limits, const std::function<int(int width)>& text_height) {
  const int max_width = std::max(limits.max_width, 1);
  const int max_height = std::max(limits.max_height, 1);
  const int upper = std::max(std::min(limits.reading_width, max_width), 1);
  const int lower = std::min(limits.min_width, upper);
  int width = std::clamp(limits.natural_width, lower, upper);
  const int height = std::max(text_height(width), 1);
  if (height <= max_height) return {width, height, false};
  // Taller than the room: the bar goes beside the text where there is room,
  // otherwise in the text's width (which then needs more lines, all reachable
  // by scrolling).
  const int bar = std::max(limits.scroll_bar_width, 0);
  width = std::max(std::min(width + bar, max_width), std::min(bar + 1, max_width));
  return {width, max_height, true};
}

BoxRect PlaceBox(int width, int height, const BoxRect& owner, const BoxRect& work) {
  width = std::min(width, work.width);
  height = std::min(height, work.height);
  const BoxRect& centre_on = owner.width > 0 && owner.height > 0 ? owner : work;
  int x = centre_on.x + (centre_on.width - width) / 2;
  int y = centre_on.y + (centre_on.height - height) / 2;
  x = std::clamp(x, work.x, work.x + work.width - width);
  y = std::clamp(y, work.y, work.y + work.height - height);
  return {x, y, width, height};
}

}  // namespace ui
