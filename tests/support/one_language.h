#ifndef KRI_TESTS_SUPPORT_ONE_LANGUAGE_H_
#define KRI_TESTS_SUPPORT_ONE_LANGUAGE_H_

// Whether a text of the program's own is wholly in one language: none of the
// common words of the other language is in it. The parts that are not the
// program's own (a driver's message, SQL, names) are cut out first.

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include "language/language.h"

namespace kri_test {

// text with each of parts cut out, every place it stands.
inline std::string Without(std::string text, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    for (std::size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
  }
  return text;
}

// The words of text (runs of letters, lower-cased; bytes beyond ASCII count
// as letters) that are common words of the other language than language:
// English ones in a Dutch text, Dutch ones in an English text. Empty where
// text is wholly in language.
inline std::string WordsOfTheOtherLanguage(std::string_view text, language::Language language) {
  // Words only one of the two languages has ("is", "in", "of", "was" and
  // "database" are both).
  static const std::set<std::string> kEnglish = {
      "the",     "from",   "to",      "on",   "failed", "with",   "not",       "were",    "and",     "by",
      "row",     "table",  "user",    "data", "source", "record", "statement", "native",  "driver",  "no",
      "has",     "could",  "be",      "read", "nothing", "another", "since",    "it",      "its",     "journal",
      "line",    "cannot", "undone",  "holds", "written", "changed", "connect", "connection", "which", "file"};
  static const std::set<std::string> kDutch = {
      "de",     "het",        "van",     "een",       "op",        "met",       "niet",     "mislukt",
      "er",     "geen",       "rij",     "tabel",     "gebruiker", "gegevensbron", "verbinden", "verbinding",
      "stuurprogramma", "opdracht", "foutnummer", "regel", "journaal", "kan",   "worden",   "gemaakt",
      "ongedaan", "bevat",    "gewijzigd", "hem",     "nadat",     "gelezen",   "niets",    "geschreven"};
  const std::set<std::string>& other = language == language::Language::kDutch ? kEnglish : kDutch;
  std::string found, word;
  auto flush = [&] {
    if (other.count(word) != 0) found += (found.empty() ? "" : " ") + word;
    word.clear();
  };
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u) || u >= 0x80) {
      word += static_cast<char>(std::tolower(u));
    } else {
      flush();
    }
  }
  flush();
  return found;
}

// Sets the run's language for a test's span, and English again after it.
class LanguageScope {
 public:
  explicit LanguageScope(language::Language language) { language::Set(language); }
  ~LanguageScope() { language::Set(language::Language::kEnglish); }
  LanguageScope(const LanguageScope&) = delete;
  LanguageScope& operator=(const LanguageScope&) = delete;
};

}  // namespace kri_test

#endif  // KRI_TESTS_SUPPORT_ONE_LANGUAGE_H_
