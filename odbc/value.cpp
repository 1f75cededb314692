/*
 * Spells a value for messages: 17 significant digits tell any two doubles apart, and bytes show
 * only their count, as <3 bytes>.
 */
#include "odbc/value.h"

#include <cstdio>

namespace odbc {

std::string Value::ToString() const {
  if (IsNull()) return "null";
  if (IsInteger()) return std::to_string(AsInteger());
  if (IsReal()) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", AsReal());
    return buffer;
  }
  std::string text = IsText() ? "'" : "<";
  text += IsText() ? AsText() + "'" : std::to_string(AsBytes().size()) + " bytes>";
  return text;
}

}  // namespace odbc
