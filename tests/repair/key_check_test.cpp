// Which source values leave a key broken after a run writes them: the rule
// behind --check's UNFIXABLE column.
#include "repair/key_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

struct SourceCase {
  odbc::Value source;
  bool leaves_key_broken;
};

class SourceLeavesKeyBrokenTest : public testing::TestWithParam<SourceCase> {};

TEST_P(SourceLeavesKeyBrokenTest, OnlyNullAndTheNumberZero) {
  EXPECT_EQ(SourceLeavesKeyBroken(GetParam().source), GetParam().leaves_key_broken) << GetParam().source.ToString();
}

odbc::Value T(const char* text) { return odbc::Value::FromText(text); }

INSTANTIATE_TEST_SUITE_P(
    Sources, SourceLeavesKeyBrokenTest,
    testing::Values(SourceCase{odbc::Value(), true}, SourceCase{odbc::Value(0), true},
                    SourceCase{odbc::Value(0.0), true}, SourceCase{odbc::Value(-0.0), true},
                    // Exact decimals come as text.
                    SourceCase{T("0"), true}, SourceCase{T("0.00"), true}, SourceCase{T("-0.0"), true},
                    SourceCase{T(" 00 "), true}, SourceCase{T(".0"), true},
                    // Anything else is a value a run repairs with.
                    SourceCase{odbc::Value(1), false}, SourceCase{odbc::Value(-1), false},
                    SourceCase{odbc::Value(std::numeric_limits<std::int64_t>::min()), false},
                    SourceCase{odbc::Value(1e-300), false}, SourceCase{T("0.01"), false}, SourceCase{T("10"), false},
                    SourceCase{T(""), false}, SourceCase{T("."), false}, SourceCase{T("-"), false},
                    SourceCase{T("0.0.0"), false}, SourceCase{T("0x0"), false},
                    SourceCase{odbc::Value(odbc::Value::Binary{std::string(1, '\0')}), false}));

}  // namespace
