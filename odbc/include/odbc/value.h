#ifndef KRI_ODBC_VALUE_H_
#define KRI_ODBC_VALUE_H_

#include <cstdint>
#include <string>
#include <variant>

namespace odbc {

// One column value of one row, kept without loss: integers as 64-bit
// integers (never through a double), approximate numbers as doubles, and
// everything else (text, exact decimals, dates) as the text the driver gives,
// in UTF-8. Binary data is kept as raw bytes.
class Value {
 public:
  struct Text {
    std::string utf8;
    bool operator==(const Text&) const = default;
  };
  struct Binary {
    std::string bytes;
    bool operator==(const Binary&) const = default;
  };

  Value() = default;  // null
  Value(std::int64_t integer) : data_(integer) {}
  Value(int integer) : data_(std::int64_t{integer}) {}
  Value(double real) : data_(real) {}
  Value(Text text) : data_(std::move(text)) {}
  Value(Binary binary) : data_(std::move(binary)) {}
  static Value FromText(std::string utf8) { return Value(Text{std::move(utf8)}); }

  bool IsNull() const { return std::holds_alternative<std::monostate>(data_); }
  bool IsInteger() const { return std::holds_alternative<std::int64_t>(data_); }
  bool IsReal() const { return std::holds_alternative<double>(data_); }
  bool IsText() const { return std::holds_alternative<Text>(data_); }
  bool IsBinary() const { return std::holds_alternative<Binary>(data_); }

  // Each of these requires the matching Is...() to be true.
  std::int64_t AsInteger() const { return std::get<std::int64_t>(data_); }
  double AsReal() const { return std::get<double>(data_); }
  const std::string& AsText() const { return std::get<Text>(data_).utf8; }
  const std::string& AsBytes() const { return std::get<Binary>(data_).bytes; }

  // "null", the number, or the text in quotes: for messages and tests.
  std::string ToString() const;

  // Exact comparison: 1 and 1.0 differ, as do null and "".
  bool operator==(const Value&) const = default;

 private:
  std::variant<std::monostate, std::int64_t, double, Text, Binary> data_;
};

}  // namespace odbc

#endif  // KRI_ODBC_VALUE_H_
