#ifndef KRI_TESTS_TEST_DRIVER_WIDE_TEXT_H_
#define KRI_TESTS_TEST_DRIVER_WIDE_TEXT_H_

// The text of the W entry points: UTF-16 in 2-byte SQLWCHAR units, as
// unixODBC and the program use; or, for wide4, UTF-32 in 4-byte units, as a
// driver built with a 4-byte wchar_t reads and writes it in those same
// buffers. Such a driver would also read and write twice as far as the
// buffers reach; this one stays inside them, so its faults are only the
// bytes it hands out.

#include <string>
#include <string_view>

#include "odbc.h"
#include "registry.h"

namespace kri_test_driver {

class WideText {
 public:
  explicit WideText(bool four_byte) : four_byte_(four_byte) {}
  static WideText For(const HandleState* state) {
    return WideText(state != nullptr && state->connection && state->connection->profile == Profile::kWide4);
  }

  // The text as UTF-8; chars counts the driver's characters (2-byte units,
  // or for wide4 4-byte ones), or is SQL_NTS.
  std::string In(const SQLWCHAR* text, SQLLEN chars) const;
  std::string InBytes(const SQLWCHAR* text, SQLLEN bytes) const {
    return In(text, bytes == SQL_NTS || bytes < 0 ? SQL_NTS : bytes / (four_byte_ ? 4 : 2));
  }

  // Writes code points into a buffer of capacity SQLWCHAR units, or of
  // capacity_bytes, and reports the whole length in the driver's characters
  // or bytes. Returns whether the text was cut.
  template <class Length>
  bool OutChars(std::u32string_view text, SQLWCHAR* buffer, SQLLEN capacity, Length* length) const {
    bool cut = false;
    const std::size_t units = Write(text, buffer, buffer == nullptr ? 0 : capacity * 2, &cut);
    if (length != nullptr) *length = static_cast<Length>(units);
    return cut;
  }
  template <class Length>
  bool OutBytes(std::u32string_view text, SQLPOINTER buffer, SQLLEN capacity_bytes, Length* length) const {
    bool cut = false;
    const std::size_t units = Write(text, buffer, buffer == nullptr ? 0 : capacity_bytes, &cut);
    if (length != nullptr) *length = static_cast<Length>(units * (four_byte_ ? 4 : 2));
    return cut;
  }

 private:
  std::size_t Write(std::u32string_view text, void* buffer, SQLLEN capacity_bytes, bool* cut) const;
  bool four_byte_;
};

// A text argument of a W call, as the real driver's ANSI call takes it (a
// null one stays null).
class Narrow {
 public:
  Narrow(const WideText& wide, const SQLWCHAR* text, SQLLEN chars)
      : null_(text == nullptr), value_(null_ ? std::string() : wide.In(text, chars)) {}
  SQLCHAR* get() { return null_ ? nullptr : reinterpret_cast<SQLCHAR*>(value_.data()); }
  SQLSMALLINT length() const { return null_ ? 0 : static_cast<SQLSMALLINT>(value_.size()); }
  SQLINTEGER long_length() const { return null_ ? 0 : static_cast<SQLINTEGER>(value_.size()); }
  const std::string& value() const { return value_; }

 private:
  bool null_;
  std::string value_;
};

}  // namespace kri_test_driver

#endif  // KRI_TESTS_TEST_DRIVER_WIDE_TEXT_H_
