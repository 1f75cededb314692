// A driver's message as the operator reads it: as it came where it reads
// as text, made right where its UTF-8 was encoded twice (SQLite's driver
// hands out a trigger's RAISE text so), and never shown as a fragment.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "detail/message_text.h"

namespace {

constexpr const char* kUnreadable = "(the driver's message could not be read as text)";

TEST(MessageTextTest, ReadsAsTheDriverMeantIt) {
  struct Case {
    const char* name;
    std::optional<std::string> decoded;
    std::string text;
  } cases[] = {
      {"ascii", "no such table: tblDocument (1)", "no such table: tblDocument (1)"},
      {"empty", "", ""},
      {"line breaks and tabs", "first\r\nsecond\tthird\n", "first\r\nsecond\tthird\n"},
      // "café" whose UTF-8 was taken for Latin-1: "cafÃ©".
      {"encoded twice", "caf\xC3\x83\xC2\xA9 (1)", "caf\xC3\xA9 (1)"},
      // "’" (three bytes) and "😀" (four) encoded twice.
      {"encoded twice, beyond Latin-1", "it\xC3\xA2\xC2\x80\xC2\x99s \xC3\xB0\xC2\x9F\xC2\x98\xC2\x80",
       "it\xE2\x80\x99s \xF0\x9F\x98\x80"},
      {"encoded twice, cut inside a character", "\xC3\x83\xC2\xA9t\xC3\x83", "\xC3\xA9t"},
      // Once, and right: a last letter whose Latin-1 byte would lead a UTF-8
      // sequence is kept, as is one in the middle.
      {"Latin-1 letter at the end", "no such table: tblCaf\xC3\xA9", "no such table: tblCaf\xC3\xA9"},
      {"Latin-1 letter that leads no UTF-8 sequence", "na\xC3\xAFve \xC3\xBF", "na\xC3\xAFve \xC3\xBF"},
      {"Latin-1 letter inside", "caf\xC3\xA9 au lait", "caf\xC3\xA9 au lait"},
      {"beyond Latin-1", "\xE2\x82\xAC 5 for tblCaf\xC3\xA9", "\xE2\x82\xAC 5 for tblCaf\xC3\xA9"},
      {"not decoded", std::nullopt, kUnreadable},
      {"control character", "bad\x01text", kUnreadable},
      {"replacement character", "bad \xEF\xBF\xBD text", kUnreadable},
  };
  for (const Case& c : cases) EXPECT_EQ(odbc::detail::MessageText(c.decoded), c.text) << c.name;
}

}  // namespace
