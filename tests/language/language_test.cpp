/*
 * Pins down how a language is chosen and how a text is then said in it. The choice comes from
 * three locale variables or from a Windows language id, with English wherever Dutch is not
 * recognised. Say() takes the form of the language last given to Set(), state that outlives the
 * call, and the overload with values fills numbered places as Fill() does.
 */
#include "language/language.h"

#include <gtest/gtest.h>

namespace {

using language::Language;

TEST(LanguageChoice, TakesTheFirstSetLocaleVariable) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    Language expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, Language::kEnglish},
      {nullptr, nullptr, "nl_NL.UTF-8", Language::kDutch},
      {nullptr, nullptr, "nl", Language::kDutch},
      {nullptr, nullptr, "nl_BE@euro", Language::kDutch},
      {nullptr, nullptr, "nl.UTF-8", Language::kDutch},
      {nullptr, nullptr, "en_US.UTF-8", Language::kEnglish},
      {nullptr, nullptr, "C", Language::kEnglish},
      {nullptr, nullptr, "POSIX", Language::kEnglish},
      {nullptr, nullptr, "C.UTF-8", Language::kEnglish},
      {nullptr, nullptr, "nds_DE.UTF-8", Language::kEnglish},  // Low German, not Dutch
      {nullptr, nullptr, "nlx", Language::kEnglish},
      {"C", nullptr, "nl_NL.UTF-8", Language::kEnglish},       // LC_ALL wins
      {"", nullptr, "nl_NL.UTF-8", Language::kDutch},          // an empty one counts as not set
      {nullptr, "en_GB.UTF-8", "nl_NL.UTF-8", Language::kEnglish},
      {nullptr, "nl_NL.UTF-8", "en_GB.UTF-8", Language::kDutch},
      {"", "", "", Language::kEnglish},
  };
  // The first variable that is neither null nor empty decides alone: "C" in LC_ALL gives English
  // though LANG says nl_NL. Only "nl" at the end of the name or before "_", "." or "@" is Dutch,
  // so "nlx" is not.
  for (const Case& c : cases) {
    EXPECT_EQ(language::FromLocaleVariables(c.lc_all, c.lc_messages, c.lang), c.expected)
        << (c.lc_all ? c.lc_all : "-") << " / " << (c.lc_messages ? c.lc_messages : "-") << " / "
        << (c.lang ? c.lang : "-");
  }
}

TEST(LanguageChoice, TakesEveryDutchWindowsLanguage) {
  EXPECT_EQ(language::FromWindowsLanguageId(0x0413), Language::kDutch);    // nl-NL
  EXPECT_EQ(language::FromWindowsLanguageId(0x0813), Language::kDutch);    // nl-BE
  EXPECT_EQ(language::FromWindowsLanguageId(0x0409), Language::kEnglish);  // en-US
  EXPECT_EQ(language::FromWindowsLanguageId(0x0407), Language::kEnglish);  // de-DE
  // The low ten bits of an id are the primary language: 0x1413 & 0x3ff is 0x13, as for 0x0413 and
  // 0x0813, so a Dutch sublanguage not listed above counts too.
  EXPECT_EQ(language::FromWindowsLanguageId(0x0013 | 0x0400 | 0x1000), Language::kDutch);
}

TEST(LanguageText, FillsNumberedPlacesInAnyOrder) {
  EXPECT_EQ(language::Fill("{2} of {1}", {"a", "b"}), "b of a");
  EXPECT_EQ(language::Fill("row {1}, row {1}", {"7"}), "row 7, row 7");
  // A place beyond what is given, and other braces, stay as they stand.
  EXPECT_EQ(language::Fill("{1} {3} {dsn} {} {0} {", {"x"}), "x {3} {dsn} {} {0} {");
  // What is filled in is not read again.
  EXPECT_EQ(language::Fill("{1}", {"{1}"}), "{1}");
}

TEST(LanguageText, SaysTheTextOfTheChosenLanguage) {
  const language::Text text{"table {1}", "tabel {1}"};
  language::Set(Language::kDutch);
  // Without values the text comes back unfilled, its {1} still in place.
  EXPECT_STREQ(language::Say(text), "tabel {1}");
  EXPECT_EQ(language::Say(text, {"tblA"}), "tabel tblA");
  language::Set(Language::kEnglish);
  EXPECT_EQ(language::Say(text, {"tblA"}), "table tblA");
}

}  // namespace
