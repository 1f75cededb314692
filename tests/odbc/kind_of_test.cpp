// How the data layer tells the driver manager's own connect failures apart:
// each SQLSTATE of Windows' and unixODBC's driver managers that the report
// advises on separately. Windows gives IM014 when the data source's driver
// is of the other bitness than the program, which wine cannot produce. And
// the kinds of a statement's failure that no test database is made to give
// (a read-only server, a statement pooler's own message).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "detail/error_kind.h"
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

// After the connect: a database or an account that refuses writes, and a
// pooler that refuses transactions, each apart from a lost connection.
struct StatementCase {
  const char* name;
  const char* sqlstate;
  long native;
  const char* message;
  Error::Kind kind;
};

void PrintTo(const StatementCase& c, std::ostream* out) { *out << c.name; }

class StatementKindTest : public testing::TestWithParam<StatementCase> {};

TEST_P(StatementKindTest, IsToldFromTheDiagnostics) {
  const StatementCase& c = GetParam();
  const Error::Kind kind = odbc::detail::KindOf(Context::Phase::kStatement, Diagnostics{c.sqlstate, c.native, c.message});
  EXPECT_EQ(kind, c.kind) << ui::KindName(kind);
}

INSTANTIATE_TEST_SUITE_P(
    Statement, StatementKindTest,
    testing::Values(
        StatementCase{"PostgresqlReadOnlyTransaction", "25006", 1,
                      "ERROR: cannot execute UPDATE in a read-only transaction", Error::Kind::kReadOnly},
        StatementCase{"PostgresqlNoPrivilege", "42501", 1, "ERROR: permission denied for table tbldocument",
                      Error::Kind::kReadOnly},
        StatementCase{"MariadbCommandDenied", "42000", 1142,
                      "UPDATE command denied to user 'kelvarin_reader'@'localhost' for table `kelvarin`.`tblDocument`",
                      Error::Kind::kReadOnly},
        StatementCase{"MariadbReadOnlyServer", "HY000", 1290,
                      "The MariaDB server is running with the --read-only option so it cannot execute this statement",
                      Error::Kind::kReadOnly},
        StatementCase{"SqliteReadOnlyFile", "HY000", 8, "attempt to write a readonly database (8)",
                      Error::Kind::kReadOnly},
        StatementCase{"StatementPool", "08S01", 35,
                      "ERROR: transaction blocks not allowed in statement pooling mode",
                      Error::Kind::kPoolerRefusesTransactions},
        StatementCase{"ConnectionLost", "08S01", 35, "SQLExecDirectW unable due to the connection lost",
                      Error::Kind::kServerUnreachable},
        StatementCase{"PostgresqlLockTimeout", "55P03", 1, "ERROR: canceling statement due to lock timeout",
                      Error::Kind::kTimeout}),
    [](const testing::TestParamInfo<StatementCase>& info) { return std::string(info.param.name); });

}  // namespace
