/*
 * Keeps one process-wide language value and renders text rows in it. The platform functions only
 * work out a language and return it, so a caller has to pass the result to Set before Say follows
 * it. Say picks the row's string, and its second form hands that to Fill for the arguments.
 */
#include "language/language.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace language {
namespace {

std::atomic<Language> current{Language::kEnglish};

bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

Language Current() { return current.load(std::memory_order_relaxed); }

void Set(Language language) { current.store(language, std::memory_order_relaxed); }

Language FromLocaleVariables(const char* lc_all, const char* lc_messages, const char* lang) {
  const char* chosen = IsSet(lc_all) ? lc_all : IsSet(lc_messages) ? lc_messages : IsSet(lang) ? lang : nullptr;
  if (chosen == nullptr) return Language::kEnglish;
  // language[_territory][.codeset][@modifier]
  const std::size_t length = std::strcspn(chosen, "_.@");
  // The length test keeps longer codes out: "nl_BE@euro" is cut to 2 characters and matches, "nld"
  // has 3 and gives English.
  return length == 2 && std::strncmp(chosen, "nl", 2) == 0 ? Language::kDutch : Language::kEnglish;
}

Language FromWindowsLanguageId(unsigned short language_id) {
  // The low ten bits are the primary language, so 0x0813 masks to 0x13.
  return (language_id & 0x3FF) == 0x13 ? Language::kDutch : Language::kEnglish;
}

Language FromPlatform() {
#ifdef _WIN32
  return FromWindowsLanguageId(GetUserDefaultUILanguage());
#else
  return FromLocaleVariables(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
#endif
}

const char* Say(const Text& text) { return Current() == Language::kDutch ? text.nl : text.en; }

std::string Say(const Text& text, std::initializer_list<std::string_view> args) { return Fill(Say(text), args); }

std::string Fill(std::string_view text, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(text.size() + 32);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '{' && at + 2 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9' &&
        text[at + 2] == '}') {
      const std::size_t n = static_cast<std::size_t>(text[at + 1] - '1');
      if (n < args.size()) {
        // Inserted text is not scanned again, so a "{1}" inside an argument stays as it is.
        out += *(args.begin() + n);
        at += 2;
        continue;
      }
    }
    out += text[at];
  }
  return out;
}

}  // namespace language
