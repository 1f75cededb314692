/*
 * Reads the settings of one connection and stores them in its Connection object. ApplySettings
 * asks Setting for each key; Setting takes the value from the connection string, parsed by
 * ConnectionStringValue, and falls back to odbc.ini when that gives nothing. The fault settings
 * can also come from the environment, and the order of the assignments in ApplySettings decides
 * which source wins.
 */
#include "connection_settings.h"

#include <odbcinst.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace kri_test_driver {
namespace {

bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts keep bytes above 0x7F from reaching std::tolower as negative numbers, for which
    // its behaviour is undefined.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The setting from the connection string, else from the data source.
std::string Setting(std::string_view connection_string, const std::string& data_source, const char* key) {
  std::string value = ConnectionStringValue(connection_string, key);
  // A key written with an empty value counts as absent, so "FailAt=;" still lets the data source
  // supply the number.
  if (!value.empty() || data_source.empty()) return value;
  char buffer[1024] = {};
  const int length = SQLGetPrivateProfileString(data_source.c_str(), key, "", buffer, sizeof buffer, "odbc.ini");
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

// Text that does not start with a number gives 0, and "12x" gives 12.
long Number(const std::string& text) { return text.empty() ? 0 : std::strtol(text.c_str(), nullptr, 10); }

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

// Walks the pairs from left to right, and the first match wins. In "DSN=a;Profile={x;y}" the first
// pair ends at the semicolon at index 5, so the second starts at 6; its braces keep the inner
// semicolon, giving "x;y".
std::string ConnectionStringValue(std::string_view text, std::string_view key) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t equals = text.find('=', at);
    if (equals == std::string_view::npos) break;
    const std::string_view name = Trimmed(text.substr(at, equals - at));
    std::string value;
    std::size_t end = equals + 1;
    if (end < text.size() && text[end] == '{') {
      // Braced: up to the closing brace, "}}" standing for one.
      for (++end; end < text.size(); ++end) {
        // "{a}}b}" yields "a}b": the doubled brace adds one character, and the last one ends the
        // value.
        if (text[end] == '}' && end + 1 < text.size() && text[end + 1] == '}') {
          value += '}';
          ++end;
        } else if (text[end] == '}') {
          ++end;
          break;
        } else {
          value += text[end];
        }
      }
      // Whatever stands between the closing brace and the next semicolon is skipped.
      end = text.find(';', end);
    } else {
      const std::size_t semicolon = text.find(';', end);
      value = Trimmed(text.substr(end, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - end));
      end = semicolon;
    }
    if (SameKey(name, key)) return value;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return {};
}

bool ApplySettings(Connection& connection, std::string_view connection_string, const std::string& data_source,
                   std::string* error) {
  const std::string name = Setting(connection_string, data_source, "Profile");
  const std::optional<Profile> profile = ProfileNamed(name);
  // Checked before any field is assigned, so a refused profile leaves the connection as it was.
  if (!profile) {
    *error = "unknown test driver profile \"" + name + "\"";
    return false;
  }
#ifdef KRI_TEST_DRIVER_ANSI_ONLY
  if (*profile == Profile::kWide4) {
    *error = "profile wide4 needs the driver's W entry points: use the test driver's build that has them";
    return false;
  }
#else
  if (*profile == Profile::kAnsi) {
    *error = "profile ansi needs the test driver's ANSI build (kri_test_driver_ansi)";
    return false;
  }
#endif
  connection.profile = *profile;
  connection.calls = 0;
  connection.fail_at = Number(Setting(connection_string, data_source, "FailAt"));
  const std::string fail_at_file = Setting(connection_string, data_source, "FailAtFile");
  if (!fail_at_file.empty()) {
    std::ifstream file(fail_at_file);
    long n = 0;
    // A file that is absent or does not begin with a number leaves the FailAt value in place.
    if (file >> n) connection.fail_at = n;
  }
  const std::string fail_at = Environment("KRI_TEST_DRIVER_FAIL_AT");
  // Assigned last, so it beats both others: with FailAt=3, 5 in the file and 7 here, fail_at is 7.
  if (!fail_at.empty()) connection.fail_at = Number(fail_at);
  connection.count_file = Environment("KRI_TEST_DRIVER_COUNT_FILE");
  if (connection.count_file.empty()) connection.count_file = Setting(connection_string, data_source, "CountFile");
  return true;
}

}  // namespace kri_test_driver
