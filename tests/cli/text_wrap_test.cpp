// The wrapping of --help's text to a terminal's width.
#include "cli/text_wrap.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// A paragraph, an option with its description in the option column, an
// option on a line of its own, and a word longer than the narrow widths.
constexpr char kText[] =
    "Usage: tool [OPTION]\n"
    "Repairs the rows whose key column holds 0 or null, table by table, through the data source.\n"
    "\n"
    "  --check               counts the keys that are 0 and null and the rows a repair would write; writes nothing\n"
    "  --undo --check JOURNAL\n"
    "                        counts what --undo would put back\n"
    "Journals go to $XDG_STATE_HOME/kelvarin-repair-indexes/a-folder-with-a-long-name in the end.\n";

// One width handed to the wrapper and the complete text expected back for it. Both come from the
// same kText, so a change to a word there means rewrapping the expected text of every case.
struct WrapCase {
  // Also the source of the test's name, "Width" plus the number, so two cases can't share a width,
  // and a negative one would put a minus sign in a name where GoogleTest takes only letters,
  // digits and underscores.
  int width;
  const char* wrapped;
};

// The plain TEST at the end shares this name but not this class: TEST derives from testing::Test,
// so GetParam() works only in the TEST_P.
class WrapTextTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapTextTest, WrapsAtBlanksKeepingIndentsAndLongWordsWhole) {
  // Compares the whole output at once, so the blank line, the indents and the final newline count
  // as much as the breaks.
  EXPECT_EQ(ui::WrapText(kText, GetParam().width), GetParam().wrapped);
}

// Descriptions start at column 24 in kText. That is past half of 40, so there they move below
// their option at an indent of 6; at 80 and 132 they keep their column. The Journals line is
// exactly 80 up to the end of the path (15 + 65) and must not break before it, while at 40 and 20
// the 65-column path stands alone, overlong.
INSTANTIATE_TEST_SUITE_P(
    Widths, WrapTextTest,
    testing::Values(
        // The option column beyond half the width: descriptions below their option.
        WrapCase{40,
                 "Usage: tool [OPTION]\n"
                 "Repairs the rows whose key column holds\n"
                 "0 or null, table by table, through the\n"
                 "data source.\n"
                 "\n"
                 "  --check\n"
                 "      counts the keys that are 0 and\n"
                 "      null and the rows a repair would\n"
                 "      write; writes nothing\n"
                 "  --undo --check JOURNAL\n"
                 "      counts what --undo would put back\n"
                 "Journals go to\n"
                 "$XDG_STATE_HOME/kelvarin-repair-indexes/a-folder-with-a-long-name\n"
                 "in the end.\n"},
        // A line filled to the last column exactly.
        WrapCase{80,
                 "Usage: tool [OPTION]\n"
                 "Repairs the rows whose key column holds 0 or null, table by table, through the\n"
                 "data source.\n"
                 "\n"
                 "  --check               counts the keys that are 0 and null and the rows a\n"
                 "                        repair would write; writes nothing\n"
                 "  --undo --check JOURNAL\n"
                 "                        counts what --undo would put back\n"
                 "Journals go to $XDG_STATE_HOME/kelvarin-repair-indexes/a-folder-with-a-long-name\n"
                 "in the end.\n"},
        WrapCase{132,
                 "Usage: tool [OPTION]\n"
                 "Repairs the rows whose key column holds 0 or null, table by table, through the data source.\n"
                 "\n"
                 "  --check               counts the keys that are 0 and null and the rows a repair would write; "
                 "writes nothing\n"
                 "  --undo --check JOURNAL\n"
                 "                        counts what --undo would put back\n"
                 "Journals go to $XDG_STATE_HOME/kelvarin-repair-indexes/a-folder-with-a-long-name in the end.\n"},
        // Below 20 columns the text is wrapped to 20.
        WrapCase{0,
                 "Usage: tool [OPTION]\n"
                 "Repairs the rows\n"
                 "whose key column\n"
                 "holds 0 or null,\n"
                 "table by table,\n"
                 "through the data\n"
                 "source.\n"
                 "\n"
                 "  --check\n"
                 "      counts the\n"
                 "      keys that are\n"
                 "      0 and null and\n"
                 "      the rows a\n"
                 "      repair would\n"
                 "      write; writes\n"
                 "      nothing\n"
                 "  --undo --check\n"
                 "  JOURNAL\n"
                 "      counts what\n"
                 "      --undo would\n"
                 "      put back\n"
                 "Journals go to\n"
                 "$XDG_STATE_HOME/kelvarin-repair-indexes/a-folder-with-a-long-name\n"
                 "in the end.\n"}),
    [](const testing::TestParamInfo<WrapCase>& info) { return "Width" + std::to_string(info.param.width); });

// A character a column, not a byte: accented letters take one each, both
// in a paragraph and in an option's description column.
TEST(WrapTextTest, CountsAUtf8CharacterAsOneColumn) {
  // The first line takes 9 + 1 + 3 + 1 + 3 = 17 columns, and a third 3-letter word would make 21.
  // Counted in bytes, the words are 10, 5 and 5 long, and the break would come one word sooner, at
  // 22.
  EXPECT_EQ(ui::WrapText("be\u00EBindigt \u00E9\u00E9n \u00E9\u00E9n \u00E9\u00E9n\n", 20),
            "be\u00EBindigt \u00E9\u00E9n \u00E9\u00E9n\n\u00E9\u00E9n\n");
  // The option ends at column 5 and its description starts at 7, within half of 20, so it stays
  // beside the option. Three words reach column 18, a fourth would reach 22, and the continuation
  // is indented by 7. A byte count would indent by 8 and fit only two words.
  EXPECT_EQ(ui::WrapText("  --\u00E9  \u00E9\u00E9n \u00E9\u00E9n \u00E9\u00E9n \u00E9\u00E9n\n", 20),
            "  --\u00E9  \u00E9\u00E9n \u00E9\u00E9n \u00E9\u00E9n\n"
            "       \u00E9\u00E9n\n");
}

}  // namespace
