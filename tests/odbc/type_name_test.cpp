// Which type names the layer takes for types that hold every value of their
// kind exactly as written.

#include <gtest/gtest.h>

#include "detail/exact_conversion.h"

namespace {

TEST(TypeNameTest, OnlyPlainIntegerDecimalFloatTextAndBinaryTypesHoldWhatIsWritten) {
  struct Case {
    const char* name;
    bool plain;
  };
  const Case cases[] = {
      {"", true},  // not told: taken at its SQL type
      {"bigint", true},        {"INT UNSIGNED", true},   {"int(11)", true},        {"bigint(20) unsigned", true},
      {"int4", true},          {"bigserial", true},      {"numeric", true},        {"DECIMAL(10,2)", true},
      {"double precision", true}, {"character varying", true}, {"bpchar", true},  {"longtext", true},
      {"bytea", true},         {"int identity", true},   {"LONG", true},
      // MariaDB: 50 stored as 2050; 2 as the second member's name; bits.
      {"year", false},         {"YEAR(4)", false},       {"set", false},           {"enum", false},
      {"bit", false},
      // PostgreSQL: a boolean, a uuid in lower case, dates, a type of the database's own.
      {"bool", false},         {"uuid", false},          {"date", false},          {"timestamp", false},
      {"kri_mood", false},     {"unknown", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(odbc::detail::IsPlainTypeName(c.name), c.plain) << '"' << c.name << '"';
  }
}

}  // namespace
