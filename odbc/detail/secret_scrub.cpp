#include "detail/secret_scrub.h"

#include <string_view>

namespace odbc::detail {
namespace {

constexpr std::string_view kMask = "***";

void ReplaceAll(std::string& text, std::string_view part) {
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + kMask.size())) {
    text.replace(at, part.size(), kMask);
  }
}

}  // namespace

void Scrub(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  // The quoted form first: it holds the secret's pieces, not the secret.
  std::string quoted;
  for (char c : secret) {
    quoted += c;
    if (c == '}') quoted += '}';
  }
  if (quoted != secret) ReplaceAll(text, quoted);
  ReplaceAll(text, secret);
}

}  // namespace odbc::detail
