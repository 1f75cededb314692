#ifndef KRI_LANGUAGE_LANGUAGE_H_
#define KRI_LANGUAGE_LANGUAGE_H_

#include <initializer_list>
#include <string>
#include <string_view>

// The one language of a run's own texts: reports, advice, the command
// line's output and --help, in Dutch or English. It is chosen once, at
// start, as the platform chooses a program's language (FromPlatform), and
// every text the program writes after that is in it. The window's fixed
// texts (its caption, labels, button and finish text) are not: they are
// the same in every language.
//
// Each component keeps its texts in a table of its own, a Text per row with
// both languages side by side; Say picks this run's. A text names what it is
// given as {1} to {9}, so that each language orders its words as it must.
// The drivers' own messages are passed on as the drivers wrote them.
namespace language {

enum class Language { kEnglish, kDutch };

// This run's language; English until Set is called. Safe from any thread.
Language Current();
void Set(Language language);

// The language a POSIX program takes from its locale variables: the first
// of LC_ALL, LC_MESSAGES and LANG that is set and not empty (nullptr: not
// set). Dutch where that names the language "nl" ("nl", "nl_NL.UTF-8",
// "nl_BE@euro"), English for anything else, "C" and "POSIX" included, and
// where none is set.
Language FromLocaleVariables(const char* lc_all, const char* lc_messages, const char* lang);

// The language of a Windows user interface language (a LANGID): Dutch for
// every Dutch one (primary language 0x13), English for any other.
Language FromWindowsLanguageId(unsigned short language_id);

// On Linux, FromLocaleVariables of this process's environment; on Windows,
// FromWindowsLanguageId of the user's interface language.
Language FromPlatform();

// One row of a table of texts.
struct Text {
  const char* en;
  const char* nl;
};

// The text in this run's language.
const char* Say(const Text& text);
// The same, each {N} replaced by the N-th of args (from 1); a {N} beyond
// args, and any other brace, is left as it stands.
std::string Say(const Text& text, std::initializer_list<std::string_view> args);
// The pure rule of the above, on a text already chosen.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> args);

}  // namespace language

#endif  // KRI_LANGUAGE_LANGUAGE_H_
