// How the data layer tells the driver manager's own connect failures apart:
// each SQLSTATE of Windows' and unixODBC's driver managers that the report
// advises on separately. Windows gives IM014 when the data source's driver
// is of the other bitness than the program, which wine cannot produce.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "detail/handle.h"
#include "odbc/error.h"
#include "ui/error_kinds.h"

namespace {

using odbc::Error;
using odbc::detail::Context;
using odbc::detail::Diagnostics;

struct KindCase {
  const char* sqlstate;
  const char* message;
  Error::Kind kind;
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.sqlstate; }

class DriverManagerKindTest : public testing::TestWithParam<KindCase> {};

TEST_P(DriverManagerKindTest, IsToldFromTheSqlstate) {
  const KindCase& c = GetParam();
  EXPECT_EQ(odbc::detail::KindOf(Context::Phase::kConnect, Diagnostics{c.sqlstate, 0, c.message}), c.kind)
      << ui::KindName(odbc::detail::KindOf(Context::Phase::kConnect, Diagnostics{c.sqlstate, 0, c.message}));
}

INSTANTIATE_TEST_SUITE_P(
    Connect, DriverManagerKindTest,
    testing::Values(
        KindCase{"IM014",
                 "[IM014] [Microsoft][ODBC Driver Manager] The DSN contains an architecture mismatch "
                 "between the Driver and Application",
                 Error::Kind::kDriverBitness},
        KindCase{"IM002", "[IM002] [unixODBC][Driver Manager]Data source name not found",
                 Error::Kind::kDataSourceNotFound},
        KindCase{"IM003", "[IM003] Driver could not be loaded", Error::Kind::kDriverNotFound}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.sqlstate); });

}  // namespace
