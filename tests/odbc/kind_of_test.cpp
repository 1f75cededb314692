// How the data layer tells the kind of a failure from what a driver said:
// each SQLSTATE of Windows' and unixODBC's driver managers that the report
// advises on separately (Windows gives IM014 when the data source's driver
// is of the other bitness than the program, which wine cannot produce), and
// the SQLSTATEs, native codes and messages of each engine's driver, at the
// connect and after it, also those no test database is made to give (a
// read-only server, a statement pooler's own message).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "detail/error_kind.h"
#include "detail/write_statement.h"
#include "odbc/error.h"
#include "shared/error_kinds.h"

namespace {

using odbc::Error;
using odbc::detail::Context;
using odbc::detail::Diagnostics;

// One failure that the driver manager itself reports at the connect. There is no native code here:
// the test passes 0, so the SQLSTATE and the message are all that KindOf gets to work with.
struct KindCase {
  // Also the last part of the test's name, through the lambda in the instantiation below. So it
  // has to be unique in that list and made of letters and digits, or GoogleTest refuses the name.
  const char* sqlstate;
  // Passed whole, with the bracketed SQLSTATE at its front, not cut down to the sentence after it.
  const char* message;
  Error::Kind kind;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KindCase. Without it a failing parameter would be printed as the bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.sqlstate; }

// Empty because KindOf is given diagnostics written by hand: no connection is opened, so these
// cases run with no driver or server. It has a fixture of its own because a TEST_P runs over each
// list instantiated for its fixture.
class DriverManagerKindTest : public testing::TestWithParam<KindCase> {};

TEST_P(DriverManagerKindTest, IsToldFromTheSqlstate) {
  const KindCase& c = GetParam();
  // The second call to KindOf runs only when the kinds differ, since GoogleTest evaluates the
  // streamed text only on a failure. It is there to put the name of the kind that came out in the
  // message.
  EXPECT_EQ(odbc::detail::KindOf(Context::Phase::kConnect, Diagnostics{c.sqlstate, 0, c.message}), c.kind)
      << ui::KindName(odbc::detail::KindOf(Context::Phase::kConnect, Diagnostics{c.sqlstate, 0, c.message}));
}

// Each of the three SQLSTATEs expects a different kind, so mixing up two of them fails. A case
// runs under a name such as Connect/DriverManagerKindTest.IsToldFromTheSqlstate/IM014.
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

// What each engine's driver answers, as SQLSTATE, native code and message.
struct EngineCase {
  // Becomes the end of the test's name through CaseName, so it may hold no blanks or dashes and
  // may occur once in its list. The same name in the other list would do no harm, as the suite's
  // name comes before it.
  const char* name;
  // Often too coarse to decide alone: at the connect, HY000 comes with a refused login (1045), a
  // server that cannot be reached (2003) and a database file that cannot be opened (14), three
  // different kinds.
  const char* sqlstate;
  // Separates failures that share a SQLSTATE, but not all of them: 08001 with 101 stands for a
  // wrong password, a database that does not exist and a refused connection alike.
  long native;
  // Decides where both codes are equal. After the connect, 08S01 with 35 is
  // kPoolerRefusesTransactions when the text speaks of statement pooling mode, and
  // kServerUnreachable when it speaks of the connection lost. Changing the wording of a case can
  // therefore change what it tests.
  const char* message;
  // Holds for one phase only. The phase is not a field: it is fixed by the test that the list is
  // instantiated for, so a case moved to the other list may need another kind.
  Error::Kind kind;
};

void PrintTo(const EngineCase& c, std::ostream* out) { *out << c.name; }

// Shared by both lists of EngineCase. GoogleTest calls it when it registers the tests, before any
// of them runs, so a bad or repeated name stops the whole program and not just one case.
std::string CaseName(const testing::TestParamInfo<EngineCase>& info) { return info.param.name; }

// A connect that failed: the login, the database, the server, or the
// connection string, each told apart so that the operator knows which to fix.
class ConnectKindTest : public testing::TestWithParam<EngineCase> {};

// Fixes the phase to kConnect. What nothing more precise matches is then expected to be kConnect,
// as in the case Unknown (HY000 with 1), where the statements' list below expects kOther for its
// unmatched cases.
TEST_P(ConnectKindTest, IsToldFromTheDiagnostics) {
  const EngineCase& c = GetParam();
  const Error::Kind kind = odbc::detail::KindOf(Context::Phase::kConnect, Diagnostics{c.sqlstate, c.native, c.message});
  EXPECT_EQ(kind, c.kind) << ui::KindName(kind);
}

// Some cases guard against trusting the SQLSTATE too far. 01000 is only a general warning, yet
// with the text about a library that cannot be opened it means kDriverNotFound. 08001 with 202
// stays kConnect, although 08001 with 101 has more precise kinds. MariaDB's 1044 names a database,
// but it is the user who is refused, so it is kLoginRejected and not kDatabaseNotFound.
INSTANTIATE_TEST_SUITE_P(
    Connect, ConnectKindTest,
    testing::Values(
        EngineCase{"UnixodbcCannotOpenLib", "01000", 0,
                   "[unixODBC][Driver Manager]Can't open lib '/usr/lib/x/libnone.so' : file not found",
                   Error::Kind::kDriverNotFound},
        EngineCase{"DriverManagerNoEntryPoint", "IM004", 0, "Driver's SQLAllocHandle on SQL_HANDLE_ENV failed",
                   Error::Kind::kDriverNotFound},
        EngineCase{"PostgresqlWrongPassword", "08001", 101,
                   "connection to server failed: FATAL:  password authentication failed for user \"repair\"",
                   Error::Kind::kLoginRejected},
        EngineCase{"PostgresqlNoHbaEntry", "08001", 101,
                   "FATAL:  no pg_hba.conf entry for host \"10.0.0.7\", user \"repair\"", Error::Kind::kLoginRejected},
        EngineCase{"InvalidAuthorization", "28000", 0, "login refused", Error::Kind::kLoginRejected},
        EngineCase{"MariadbAccessDenied", "HY000", 1045, "Access denied for user 'repair'@'localhost'",
                   Error::Kind::kLoginRejected},
        EngineCase{"MariadbNoDatabaseAccess", "42000", 1044,
                   "Access denied for user 'repair'@'%' to database 'kelvarin'", Error::Kind::kLoginRejected},
        EngineCase{"MariadbNoPasswordPlugin", "HY000", 1698, "Access denied for user 'root'@'localhost'",
                   Error::Kind::kLoginRejected},
        EngineCase{"PostgresqlNoSuchDatabase", "08001", 101, "FATAL:  database \"kelvarin2\" does not exist",
                   Error::Kind::kDatabaseNotFound},
        EngineCase{"SqliteCannotOpen", "HY000", 14, "unable to open database file", Error::Kind::kDatabaseNotFound},
        // psqlODBC refuses a connection string it cannot parse before asking the server.
        EngineCase{"PsqlodbcConnectionString", "08001", 202, "connection string lacks some options",
                   Error::Kind::kConnect},
        EngineCase{"PostgresqlRefused", "08001", 101, "could not connect to server: Connection refused",
                   Error::Kind::kServerUnreachable},
        EngineCase{"LoginTimeout", "HYT00", 0, "Login timeout expired", Error::Kind::kServerUnreachable},
        EngineCase{"MariadbCannotConnect", "HY000", 2003, "Can't connect to server on 'db' (111)",
                   Error::Kind::kServerUnreachable},
        EngineCase{"MariadbUnknownHost", "HY000", 2005, "Unknown server host 'db.invalid' (-2)",
                   Error::Kind::kServerUnreachable},
        EngineCase{"MariadbSocket", "HY000", 2002, "Can't connect to local server through socket",
                   Error::Kind::kServerUnreachable},
        EngineCase{"MariadbLostAtHandshake", "HY000", 2013, "Lost connection to server at 'handshake'",
                   Error::Kind::kServerUnreachable},
        EngineCase{"Unknown", "HY000", 1, "something else went wrong", Error::Kind::kConnect}),
    CaseName);

// Failures after the connect. Kept apart from ConnectKindTest although the parameter type is the
// same: with one fixture, each list would run through both tests and be judged in the wrong phase
// as well.
class StatementKindTest : public testing::TestWithParam<EngineCase> {};

// The phase alone can change the answer. HYT00 with native code 0 is kServerUnreachable at the
// connect (LoginTimeout), because no server answered, but kTimeout here (QueryTimeout), because
// the connection was already there.
TEST_P(StatementKindTest, IsToldFromTheDiagnostics) {
  const EngineCase& c = GetParam();
  const Error::Kind kind = odbc::detail::KindOf(Context::Phase::kStatement, Diagnostics{c.sqlstate, c.native, c.message});
  EXPECT_EQ(kind, c.kind) << ui::KindName(kind);
}

// Here too one code can cover several failures and one kind several codes. HY000 with 1 is
// SQLite's general error, so only the text tells a missing table or column. 42000 is kReadOnly
// with MariaDB's 1142 but kOther with the small codes further down. A value out of range (22003)
// counts as kConstraint, together with the broken unique keys.
INSTANTIATE_TEST_SUITE_P(
    Statement, StatementKindTest,
    testing::Values(
        EngineCase{"PostgresqlReadOnlyTransaction", "25006", 1,
                      "ERROR: cannot execute UPDATE in a read-only transaction", Error::Kind::kReadOnly},
        EngineCase{"PostgresqlNoPrivilege", "42501", 1, "ERROR: permission denied for table tbldocument",
                      Error::Kind::kReadOnly},
        EngineCase{"MariadbCommandDenied", "42000", 1142,
                      "UPDATE command denied to user 'kelvarin_reader'@'localhost' for table `kelvarin`.`tblDocument`",
                      Error::Kind::kReadOnly},
        EngineCase{"MariadbReadOnlyServer", "HY000", 1290,
                      "The MariaDB server is running with the --read-only option so it cannot execute this statement",
                      Error::Kind::kReadOnly},
        EngineCase{"SqliteReadOnlyFile", "HY000", 8, "attempt to write a readonly database (8)",
                      Error::Kind::kReadOnly},
        EngineCase{"StatementPool", "08S01", 35,
                      "ERROR: transaction blocks not allowed in statement pooling mode",
                      Error::Kind::kPoolerRefusesTransactions},
        EngineCase{"ConnectionLost", "08S01", 35, "SQLExecDirectW unable due to the connection lost",
                      Error::Kind::kServerUnreachable},
        EngineCase{"PostgresqlLockTimeout", "55P03", 1, "ERROR: canceling statement due to lock timeout",
                      Error::Kind::kTimeout},
        EngineCase{"MariadbTableReadOnly", "HY000", 1036, "Table 'tblDocument' is read only", Error::Kind::kReadOnly},
        EngineCase{"MariadbReadOnlyTransaction", "25006", 1792, "Cannot execute statement in a READ ONLY transaction",
                   Error::Kind::kReadOnly},
        EngineCase{"PostgresqlNoSuchTable", "42P01", 7, "ERROR: relation \"tbldocument\" does not exist",
                   Error::Kind::kNotFound},
        EngineCase{"PostgresqlNoSuchColumn", "42703", 7, "ERROR: column \"id\" does not exist", Error::Kind::kNotFound},
        EngineCase{"MariadbNoSuchTable", "42S02", 1146, "Table 'kelvarin.tblDocument' doesn't exist",
                   Error::Kind::kNotFound},
        EngineCase{"MariadbUnknownColumn", "42S22", 1054, "Unknown column 'Id' in 'field list'",
                   Error::Kind::kNotFound},
        EngineCase{"SqliteNoSuchTable", "HY000", 1, "no such table: tblDocument (1)", Error::Kind::kNotFound},
        EngineCase{"SqliteNoSuchColumn", "HY000", 1, "no such column: Id (1)", Error::Kind::kNotFound},
        EngineCase{"QueryTimeout", "HYT00", 0, "Query timeout expired", Error::Kind::kTimeout},
        EngineCase{"PostgresqlStatementTimeout", "57014", 1, "ERROR: canceling statement due to statement timeout",
                   Error::Kind::kTimeout},
        EngineCase{"MariadbLockWaitTimeout", "HY000", 1205, "Lock wait timeout exceeded; try restarting transaction",
                   Error::Kind::kTimeout},
        EngineCase{"MariadbStatementTimeout", "70100", 1969,
                   "Query execution was interrupted (max_statement_time exceeded)",
                   Error::Kind::kTimeout},
        EngineCase{"SqliteBusy", "HY000", 5, "database is locked (5)", Error::Kind::kTimeout},
        EngineCase{"SqliteLockedTable", "HY000", 6, "database table is locked (6)", Error::Kind::kTimeout},
        EngineCase{"PostgresqlTerminated", "57P01", 7, "FATAL: terminating connection due to administrator command",
                   Error::Kind::kServerUnreachable},
        EngineCase{"PsqlodbcConnectionLost", "HY000", 35, "The connection has been lost",
                   Error::Kind::kServerUnreachable},
        EngineCase{"MariadbServerGone", "HY000", 2006, "Server has gone away", Error::Kind::kServerUnreachable},
        EngineCase{"MariadbLostConnection", "HY000", 2013, "Lost connection to server during query",
                   Error::Kind::kServerUnreachable},
        EngineCase{"ConnectionDoesNotExist", "08003", 0, "Connection not open", Error::Kind::kServerUnreachable},
        EngineCase{"PostgresqlUniqueViolation", "23505", 7, "ERROR: duplicate key value violates unique constraint",
                   Error::Kind::kConstraint},
        EngineCase{"MariadbOutOfRange", "22003", 1264, "Out of range value for column 'Id' at row 1",
                   Error::Kind::kConstraint},
        EngineCase{"SqliteConstraint", "HY000", 19, "UNIQUE constraint failed: tblDocument.Id (19)",
                   Error::Kind::kConstraint},
        // SQLite's result codes are small numbers that other drivers use for
        // other things: they count only with SQLite's HY000.
        EngineCase{"SmallNativeCodeOfAnotherDriver", "42000", 8, "syntax error", Error::Kind::kOther},
        EngineCase{"SmallNativeCodeOfAnotherDriverBusy", "42000", 5, "syntax error", Error::Kind::kOther},
        EngineCase{"SmallNativeCodeOfAnotherDriverConstraint", "42000", 19, "syntax error", Error::Kind::kOther},
        // The connect's failures are not a statement's.
        EngineCase{"LoginRefusalMidSession", "28000", 1045, "Access denied", Error::Kind::kOther},
        EngineCase{"SyntaxError", "42601", 7, "ERROR: syntax error at or near \"SELEC\"", Error::Kind::kOther}),
    CaseName);

// A refusal of privilege tells a read-only database only for a statement
// that writes: told from its first word, in any case, after any blank.
TEST(WriteStatementTest, IsToldFromTheFirstWord) {
  // Covers small, capital and mixed letters, and a blank, tab, carriage return and line feed
  // before the word. Update(t) shows that a parenthesis ends the word just as a blank does.
  for (const char* statement : {"UPDATE tblDocument SET Id = ? WHERE Id = 0", "update t set a = 1",
                                " \t\r\nDelete FROM t", "INSERT INTO t VALUES (1)", "Update(t)"}) {
    EXPECT_TRUE(odbc::detail::IsWrite(statement)) << statement;
  }
  // The word has to match whole, so UPDATED is no write, and it has to come first, so neither is a
  // SELECT that ends in FOR UPDATE. An empty statement and one of blanks alone have no first word
  // and must give false.
  for (const char* statement : {"SELECT * FROM tblDocument", "", "   ", "UPDATED", "SELECT 1 FROM t FOR UPDATE",
                                "UPSERT t", "SET SESSION x = 1"}) {
    EXPECT_FALSE(odbc::detail::IsWrite(statement)) << statement;
  }
}

}  // namespace
