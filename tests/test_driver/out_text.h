#ifndef KRI_TESTS_TEST_DRIVER_OUT_TEXT_H_
#define KRI_TESTS_TEST_DRIVER_OUT_TEXT_H_

// Hands text to the caller's buffer as ODBC does: cut to fit with a
// terminator, the whole length reported. Returns whether it was cut.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "odbc.h"

namespace kri_test_driver {

template <class Length>
bool CopyOut(std::string_view text, SQLPOINTER buffer, SQLLEN capacity, Length* length) {
  if (length != nullptr) *length = static_cast<Length>(text.size());
  if (buffer == nullptr || capacity <= 0) return !text.empty();
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
  std::memcpy(buffer, text.data(), n);
  static_cast<char*>(buffer)[n] = '\0';
  return n < text.size();
}

// The text of a call that writes into (buffer, capacity, &length), read
// whole however long it is: what the caller's buffer gets is then cut from
// it by the test driver.
template <class Length, class Call>
SQLRETURN ReadWhole(std::string& text, Call call) {
  std::string buffer(1024, '\0');
  for (;;) {
    Length length = 0;
    const SQLRETURN rc = call(reinterpret_cast<SQLCHAR*>(buffer.data()), static_cast<Length>(buffer.size()), &length);
    if (!SQL_SUCCEEDED(rc)) return rc;
    if (length >= 0 && static_cast<std::size_t>(length) >= buffer.size() && buffer.size() < 1 << 20) {
      buffer.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    text.assign(buffer.c_str());
    return rc;
  }
}

}  // namespace kri_test_driver

#endif  // KRI_TESTS_TEST_DRIVER_OUT_TEXT_H_
