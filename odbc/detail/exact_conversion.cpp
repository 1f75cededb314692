#include "detail/exact_conversion.h"
#include "detail/texts.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>


namespace odbc::detail {
namespace {

using Range = std::pair<std::int64_t, std::int64_t>;

// The inclusive range of an exact integer column, if it has a narrower one
// than 64 bits. Judged from the type and its size together: some drivers
// describe a BIGINT as SQL_INTEGER of 19 digits.
std::optional<Range> IntegerRange(const ColumnDescription& column) {
  if (column.representation != Representation::kInteger) return std::nullopt;
  if (column.size >= 19) return std::nullopt;
  switch (column.sql_type) {
    case SQL_BIT:
      return Range{0, 1};
    case SQL_TINYINT:
      return column.is_unsigned ? Range{0, 255} : Range{-128, 127};
    case SQL_SMALLINT:
      return column.is_unsigned ? Range{0, 65535} : Range{-32768, 32767};
    case SQL_INTEGER:
      return column.is_unsigned ? Range{0, 4294967295} : Range{-2147483648LL, 2147483647};
    default:
      return std::nullopt;
  }
}

// Single precision: REAL on PostgreSQL (float4), FLOAT on MariaDB.
bool IsSinglePrecision(const ColumnDescription& column) { return column.sql_type == SQL_REAL; }

bool IsDecimalType(const ColumnDescription& column) {
  return column.sql_type == SQL_DECIMAL || column.sql_type == SQL_NUMERIC;
}

// The integer whose canonical spelling text is: no sign but a minus, no
// leading zero, no blank, within 64 bits.
std::optional<std::int64_t> CanonicalInteger(const std::string& text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || end != text.c_str() + text.size()) return std::nullopt;
  if (std::to_string(parsed) != text) return std::nullopt;
  return static_cast<std::int64_t>(parsed);
}

// An integer in the decimal's digits, if it has no fraction and fits 64 bits.
std::optional<std::int64_t> IntegerOf(const DecimalDigits& d) {
  if (!d.fraction.empty()) return std::nullopt;
  if (d.integer.empty()) return 0;
  return CanonicalInteger((d.negative ? "-" : "") + d.integer);
}

// Whether double holds integer exactly: when its magnitude, less its
// trailing zero bits, fits the 53 bits of a double's significand. Told in
// integers, not by a round trip through double: on 32-bit x86 the compiler
// converts 64-bit integers in the x87 unit, whose 64-bit significand holds
// every such integer, so a round trip would never lose anything there.
bool RealHoldsInteger(std::int64_t integer) {
  std::uint64_t magnitude = integer < 0 ? 0 - static_cast<std::uint64_t>(integer) : static_cast<std::uint64_t>(integer);
  if (magnitude == 0) return true;
  magnitude >>= std::countr_zero(magnitude);
  return magnitude < (std::uint64_t{1} << 53);
}

// The integer a double holds exactly, if it holds one within 64 bits.
std::optional<std::int64_t> IntegralReal(double real) {
  if (!std::isfinite(real) || real != std::trunc(real)) return std::nullopt;
  if (real < -9223372036854775808.0 || real >= 9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(real);
}

std::string RealText(double value, int digits = 17) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

bool IsSqliteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view TrimmedSqlite(std::string_view text) {
  while (!text.empty() && IsSqliteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSqliteSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Whether SQLite may read text as a number when a column's affinity asks
// for one: blanks around sign, digits, point and exponent. Taken wider
// than SQLite's own test, so that no text it converts is missed; a text
// only this takes for a number is refused, never changed.
bool MayReadAsNumber(std::string_view text) {
  text = TrimmedSqlite(text);
  if (text.empty()) return false;
  bool digit = false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digit = true;
    } else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') {
      return false;
    }
  }
  return digit;
}

// What SQLite stores for such a text under a numeric affinity, for the
// error: an integer where the number is one, else a real.
std::string SqliteNumberOf(std::string_view text, Affinity affinity) {
  const std::string trimmed(TrimmedSqlite(text));
  const double real = std::strtod(trimmed.c_str(), nullptr);
  if (affinity != Affinity::kReal) {
    errno = 0;
    char* end = nullptr;
    const long long integer = std::strtoll(trimmed.c_str(), &end, 10);
    if (errno != ERANGE && end == trimmed.c_str() + trimmed.size()) {
      return language::Say(texts::kTheInteger, {std::to_string(integer)});
    }
    if (auto held = IntegralReal(real)) return language::Say(texts::kTheInteger, {std::to_string(*held)});
  }
  return language::Say(texts::kTheReal, {RealText(real)});
}

const char* AffinityName(Affinity affinity) {
  switch (affinity) {
    case Affinity::kInteger:
      return "INTEGER";
    case Affinity::kReal:
      return "REAL";
    case Affinity::kText:
      return "TEXT";
    case Affinity::kBlob:
      return "BLOB";
    case Affinity::kNumeric:
    case Affinity::kUnknown:
      break;
  }
  return "NUMERIC";
}

// The decimal rounded half away from zero to scale digits after the point,
// as PostgreSQL and MariaDB round it.
std::string RoundedDecimal(const DecimalDigits& d, std::size_t scale) {
  std::string digits = (d.integer.empty() ? "0" : d.integer) + d.fraction.substr(0, std::min(scale, d.fraction.size()));
  digits.append(scale - std::min(scale, d.fraction.size()), '0');
  if (d.fraction.size() > scale && d.fraction[scale] >= '5') {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  std::string text = d.negative ? "-" : "";
  // Appended piece by piece: GCC 12 takes "." + a temporary for an
  // overlapping copy (-Wrestrict).
  text.append(digits, 0, digits.size() - scale);
  if (scale > 0) {
    text += '.';
    text.append(digits, digits.size() - scale, scale);
  }
  return text;
}

std::optional<Value> Refuse(std::string* why, const std::string& text) {
  if (why) *why = text;
  return std::nullopt;
}

// SQLite keeps what is written to a column as it is, unless the column's
// affinity converts it: a number-like text to a number under INTEGER,
// NUMERIC and REAL, an integer to a real under REAL, a number to text under
// TEXT. A conversion that keeps the number exactly is taken (the text '12'
// becomes the integer 12); any other is refused.
std::optional<Value> ForAffinity(const Value& value, const ColumnDescription& column, std::string* why) {
  // Where the declared type could not be learnt, the widest conversions.
  const Affinity affinity = column.affinity == Affinity::kUnknown ? Affinity::kNumeric : column.affinity;
  if (value.IsNull() || value.IsBinary() || affinity == Affinity::kBlob) return value;
  auto refuse = [&](const std::string& held) -> std::optional<Value> {
    if (!why) return std::nullopt;
    return Refuse(why, language::Say(texts::kAffinityWouldStore, {AffinityName(affinity), held, value.ToString()}));
  };
  switch (affinity) {
    case Affinity::kText:
      if (value.IsText()) return value;
      if (value.IsInteger()) return Value::FromText(std::to_string(value.AsInteger()));
      return why ? refuse(language::Say(texts::kTheText, {RealText(value.AsReal(), 15)})) : std::nullopt;
    case Affinity::kReal:
      if (value.IsReal()) return value;
      if (value.IsInteger()) {
        if (RealHoldsInteger(value.AsInteger())) return Value(static_cast<double>(value.AsInteger()));
        return why ? refuse(language::Say(texts::kTheReal, {RealText(static_cast<double>(value.AsInteger()))}))
                   : std::nullopt;
      }
      if (!MayReadAsNumber(value.AsText())) return value;
      return why ? refuse(SqliteNumberOf(value.AsText(), affinity)) : std::nullopt;
    default:  // INTEGER and NUMERIC
      if (value.IsInteger()) return value;
      if (value.IsReal()) {
        if (auto integer = IntegralReal(value.AsReal())) return Value(*integer);
        return value;
      }
      if (!MayReadAsNumber(value.AsText())) return value;
      if (auto integer = CanonicalInteger(value.AsText())) return Value(*integer);
      return why ? refuse(SqliteNumberOf(value.AsText(), affinity)) : std::nullopt;
  }
}

std::optional<Value> ForDecimal(const Value& value, const ColumnDescription& column, std::string* why) {
  std::optional<DecimalDigits> digits;
  if (value.IsInteger()) digits = ParseDecimal(std::to_string(value.AsInteger()));
  if (value.IsText()) digits = ParseDecimal(value.AsText());
  const std::size_t scale = static_cast<std::size_t>(std::max<SQLSMALLINT>(column.digits, 0));
  if (!digits) {
    return why ? Refuse(why, language::Say(texts::kNoDecimalNumber, {value.ToString()})) : std::nullopt;
  }
  if (column.size == 0 || column.size < scale) {
    return why ? Refuse(why, language::Say(texts::kDecimalDigitsUnknown)) : std::nullopt;
  }
  if (digits->integer.size() > column.size - scale) {
    return why ? Refuse(why, language::Say(texts::kDecimalTooFew,
                                           {std::to_string(column.size), std::to_string(scale), value.ToString()}))
               : std::nullopt;
  }
  if (digits->fraction.size() > scale) {
    return why ? Refuse(why, language::Say(texts::kDecimalWouldHold,
                                           {std::to_string(column.size), std::to_string(scale),
                                            RoundedDecimal(*digits, scale), value.ToString()}))
               : std::nullopt;
  }
  if (column.is_unsigned && digits->negative) {
    return why ? Refuse(why, language::Say(texts::kNoNegative, {value.ToString()})) : std::nullopt;
  }
  return value.IsInteger() ? Value::FromText(std::to_string(value.AsInteger())) : value;
}

}  // namespace

Affinity AffinityOf(std::string_view declared_type) {
  std::string type(declared_type);
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::toupper(c); });
  auto has = [&](const char* part) { return type.find(part) != std::string::npos; };
  if (has("INT")) return Affinity::kInteger;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return Affinity::kText;
  if (has("BLOB") || type.empty()) return Affinity::kBlob;
  if (has("REAL") || has("FLOA") || has("DOUB")) return Affinity::kReal;
  return Affinity::kNumeric;
}

std::optional<DecimalDigits> ParseDecimal(std::string_view text) {
  DecimalDigits d;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) d.negative = text[i++] == '-';
  const std::size_t start = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  std::string_view integer = text.substr(start, i - start), fraction;
  if (i < text.size() && text[i] == '.') {
    const std::size_t point = ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    fraction = text.substr(point, i - point);
  }
  if (i != text.size() || (integer.empty() && fraction.empty())) return std::nullopt;
  while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  d.integer = std::string(integer);
  d.fraction = std::string(fraction);
  if (d.integer.empty() && d.fraction.empty()) d.negative = false;  // -0 is 0
  return d;
}

bool IsPlainTypeName(std::string_view type_name) {
  std::string name;
  for (char c : type_name.substr(0, type_name.find('('))) {
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const char* modifier : {" unsigned", " signed", " zerofill", " identity", " auto_increment"}) {
    if (auto at = name.find(modifier); at != std::string::npos) name.erase(at, std::string_view(modifier).size());
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) return true;
  static constexpr std::string_view kPlain[] = {
      // integers
      "tinyint", "smallint", "mediumint", "int", "integer", "bigint", "int2", "int4", "int8", "serial", "bigserial",
      "smallserial", "serial2", "serial4", "serial8", "int64", "long", "short", "byte", "counter", "autoincrement",
      // decimals
      "decimal", "numeric", "dec", "fixed", "number", "money", "smallmoney", "currency",
      // floating point
      "real", "float", "double", "double precision", "float4", "float8",
      // text
      "char", "varchar", "text", "tinytext", "mediumtext", "longtext", "character", "character varying", "bpchar",
      "nchar", "nvarchar", "national char", "national character", "national varchar", "national character varying",
      "varchar2", "nvarchar2", "clob", "nclob", "ntext", "string", "longchar", "memo",
      // binary
      "binary", "varbinary", "blob", "tinyblob", "mediumblob", "longblob", "bytea",
  };
  return std::find(std::begin(kPlain), std::end(kPlain), name) != std::end(kPlain);
}

std::optional<Value> ConvertForColumn(const Value& value, const ColumnDescription& column, std::string* why) {
  if (value.IsNull()) return value;
  if (column.unusual_type) {
    return why ? Refuse(why, language::Say(texts::kUnusualType, {column.type_name, value.ToString()}))
               : std::nullopt;
  }
  // The texts of a refusal are made only when asked for: this runs for every row.
  auto mismatch = [&]() -> std::optional<Value> {
    if (!why) return std::nullopt;
    const language::Text& kind = value.IsText()     ? texts::kKindText
                                 : value.IsReal()   ? texts::kKindReal
                                 : value.IsBinary() ? texts::kKindBinary
                                                    : texts::kKindInteger;
    return Refuse(why, language::Say(texts::kNoValueOfThatKind, {language::Say(kind), value.ToString()}));
  };
  switch (column.representation) {
    case Representation::kDynamic:
      return ForAffinity(value, column, why);
    case Representation::kInteger: {
      std::optional<std::int64_t> integer;
      if (value.IsInteger()) integer = value.AsInteger();
      // Digits are taken only where they spell an integer exactly: "2.000"
      // is 2, "2.5" is no integer.
      if (value.IsText()) {
        auto digits = ParseDecimal(value.AsText());
        if (digits) integer = IntegerOf(*digits);
        if (digits && !integer && why) {
          return Refuse(why, language::Say(texts::kIntegerNoFraction, {value.ToString()}));
        }
      }
      if (!integer) return mismatch();
      if (auto range = IntegerRange(column); range && (*integer < range->first || *integer > range->second)) {
        if (!why) return std::nullopt;
        const std::int64_t held = std::clamp(*integer, range->first, range->second);
        return Refuse(why, language::Say(texts::kIntegerRange, {std::to_string(range->first),
                                                                std::to_string(range->second), std::to_string(held),
                                                                value.ToString()}));
      }
      return Value(*integer);
    }
    case Representation::kReal: {
      double real = 0;
      if (value.IsReal()) {
        real = value.AsReal();
      } else if (value.IsInteger() && RealHoldsInteger(value.AsInteger())) {
        real = static_cast<double>(value.AsInteger());
      } else if (value.IsInteger()) {
        return why ? Refuse(why, language::Say(texts::kDoublePrecision,
                                               {RealText(static_cast<double>(value.AsInteger())), value.ToString()}))
                   : std::nullopt;
      } else {
        return mismatch();
      }
      if (IsSinglePrecision(column) && std::isfinite(real) && static_cast<double>(static_cast<float>(real)) != real) {
        return why ? Refuse(why, language::Say(texts::kSinglePrecision,
                                               {RealText(static_cast<double>(static_cast<float>(real))),
                                                value.ToString()}))
                   : std::nullopt;
      }
      return Value(real);
    }
    case Representation::kWideText:
      if (value.IsText()) return value;
      if (value.IsInteger()) return Value::FromText(std::to_string(value.AsInteger()));
      return mismatch();
    case Representation::kNarrowText:
      if (IsDecimalType(column)) {
        if (!value.IsText() && !value.IsInteger()) return mismatch();
        return ForDecimal(value, column, why);
      }
      if (value.IsText()) return value;
      if (value.IsInteger()) {
        if (column.is_unsigned && value.AsInteger() < 0) {
          return why ? Refuse(why, language::Say(texts::kNoNegative, {value.ToString()})) : std::nullopt;
        }
        return Value::FromText(std::to_string(value.AsInteger()));
      }
      return mismatch();
    case Representation::kBinary:
      if (value.IsBinary()) return value;
      return mismatch();
  }
  return mismatch();
}

}  // namespace odbc::detail
