// PostgreSQL directly and through pgbouncer (scripts/servers.sh: pools of
// 2 server connections in session, transaction and statement pooling). What
// the layer sets on a server's session must not outlive its own transaction
// or statement: a transaction pool hands that session on to other clients.
// So after a check (a read-only connection), a repair and the undo of it,
// made while other clients keep the small pool busy, every server session
// of the pool shows the server's defaults and takes a write; the repair and
// the undo are exact. A lock held longer than the bound ends the write with a
// timeout, also through the pool; a pool that refuses transactions is
// refused at the connect, with advice that names the pool mode.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "database.h"
#include "odbc/error.h"
#include "odbc/recordset.h"
#include "pool_clients.h"
#include "shared/error_kinds.h"

namespace {

using Kind = odbc::Error::Kind;
using kri_test::Execute;
using kri_test::QueryValue;
using kri_test::S;

constexpr int kRows = 40;

bool HavePostgresql() {
  for (const kri_test::Engine& engine : kri_test::TestEngines()) {
    if (engine.name == "postgresql") return true;
  }
  return false;
}

// The kind an action failed with, and its text; kOther and "" where it did not fail.
std::pair<Kind, std::string> FailureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const odbc::Error& e) {
    return {e.kind(), e.what()};
  }
  return {Kind::kOther, ""};
}

class PooledSessionsTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!HavePostgresql()) GTEST_SKIP() << "no PostgreSQL";
    kri_test::OpenTestDatabase(direct_, {"postgresql", "KriPg"});
    kri_test::DropTable(direct_, "tblPooled");
    kri_test::DropTable(direct_, "tblPooledBare");
    kri_test::CreatePoolTables(direct_);
    kri_test::ExecuteAll(direct_, {
        "CREATE TABLE tblPooled (Id INTEGER NOT NULL PRIMARY KEY, DocId INTEGER)",
        "INSERT INTO tblPooled SELECT x, 0 FROM generate_series(1, " + std::to_string(kRows) + ") AS x",
        // No key: told apart by ctid, written with RETURNING.
        "CREATE TABLE tblPooledBare (DossierId INTEGER, DbRelId INTEGER)",
        "INSERT INTO tblPooledBare SELECT x, 0 FROM generate_series(1, " + std::to_string(kRows) + ") AS x",
    });
  }
  void TearDown() override {
    if (!direct_.IsOpen()) return;
    for (const char* table : {"tblPooled", "tblPooledBare"}) kri_test::DropTable(direct_, table);
    kri_test::DropPoolTables(direct_);
  }

  void ExpectEverySessionAsTheServerHasIt(const std::string& when) {
    EXPECT_EQ(kri_test::SessionsNotAsTheServerHasThem(GetParam(), std::string(GetParam()) == "KriPgTransaction"), "")
        << when;
  }

  // The layer's walk over a selection: key := source, each row saved at once.
  void Walk(odbc::Connection& connection, const std::string& sql, const char* key, const char* source) {
    odbc::Recordset records;
    kri_test::OpenSelection(records, sql, connection);
    EXPECT_EQ(records.RecordCount(), kRows) << sql;
    kri_test::RepairAll(records, key, source);
    records.Close();
  }

  odbc::Connection direct_;
};

TEST_P(PooledSessionsTest, ACheckARunAndItsUndoAreExactAndLeaveEverySessionAsTheServerHadIt) {
  // In session pooling a client keeps its server session to itself: there
  // they would only wait for each other.
  kri_test::BusyClients busy(GetParam(), std::string(GetParam()) == "KriPgTransaction" ? kri_test::kPoolSize : 0);
  {
    // A check: read-only, and it stays so for each of its statements.
    odbc::Connection check;
    check.Open(GetParam(), "", "");
    ASSERT_TRUE(check.RequestReadOnly());
    odbc::Recordset records;
    kri_test::OpenSelection(records, "select Id,DocId from tblPooled Where DocId = 0  ", check);
    EXPECT_EQ(records.RecordCount(), kRows);
    records.Fields().Item("DocId").SetValue(records.Fields().Item("Id"));
    EXPECT_EQ(FailureOf([&] { records.Update(); }).first, Kind::kReadOnly);
    records.Close();
    EXPECT_EQ(kri_test::ChangedSettings(check), "") << "the check's own session";
  }
  ExpectEverySessionAsTheServerHasIt("after the check");
  EXPECT_EQ(QueryValue(direct_, "SELECT COUNT(*) FROM tblPooled WHERE DocId = 0"), S("40"));

  {
    odbc::Connection run;
    run.Open(GetParam(), "", "");
    Walk(run, "select Id,DocId from tblPooled Where DocId = 0  ", "DocId", "Id");
    Walk(run, "select DossierId,DbRelId from tblPooledBare Where DbRelId = 0  ", "DbRelId", "DossierId");
    EXPECT_EQ(kri_test::ChangedSettings(run), "") << "the run's own session";
  }
  EXPECT_EQ(QueryValue(direct_, "SELECT COUNT(*) FROM tblPooled WHERE DocId = Id"), S("40"));
  EXPECT_EQ(QueryValue(direct_, "SELECT COUNT(*) FROM tblPooledBare WHERE DbRelId = DossierId"), S("40"));
  ExpectEverySessionAsTheServerHasIt("after the run");

  {
    // An undo walks as a run does: each row back to the key it had.
    odbc::Connection undo;
    undo.Open(GetParam(), "", "");
    odbc::Recordset records;
    kri_test::OpenSelection(records, "select Id,DocId from tblPooled Where DocId = Id", undo);
    ASSERT_EQ(records.RecordCount(), kRows);
    while (!records.Eof()) {
      records.Fields().Item("DocId").SetValue(odbc::Value(0));
      records.MoveNext();
    }
    records.Close();
  }
  EXPECT_EQ(QueryValue(direct_, "SELECT COUNT(*) FROM tblPooled WHERE DocId = 0"), S("40"));
  EXPECT_EQ(busy.Stop(), "") << "another client of the pool failed";
  ExpectEverySessionAsTheServerHasIt("after the undo");
}

// Another client holds the row's lock, for longer than the bound: the write
// ends with a timeout, which the advice names as a lock, while it is held.
TEST_P(PooledSessionsTest, ARowLockHeldLongerThanTheBoundEndsTheWrite) {
  odbc::Connection ours;
  ours.SetTimeouts({odbc::Connection::kLoginTimeoutSeconds, 2});
  ours.Open(GetParam(), "", "");
  odbc::Recordset records;
  kri_test::OpenSelection(records, "select Id,DocId from tblPooled Where DocId = 0  ", ours);
  odbc::Connection holder;
  kri_test::OpenTestDatabase(holder, {"postgresql", "KriPg"});
  Execute(holder, "BEGIN");
  Execute(holder, "UPDATE tblPooled SET DocId = 0");  // every row's lock: the first written is one
  records.Fields().Item("DocId").SetValue(records.Fields().Item("Id"));
  const auto [kind, message] = FailureOf([&] { records.Update(); });
  // Still held: the wait ended by its bound, not by the lock's release.
  Execute(holder, "ROLLBACK");
  EXPECT_EQ(kind, Kind::kTimeout) << message;
  EXPECT_NE(ui::KindAdvice(kind, false, false).find("held the table locked"), std::string::npos);
  EXPECT_EQ(QueryValue(direct_, "SELECT COUNT(*) FROM tblPooled WHERE DocId = 0"), S("40"));
}

INSTANTIATE_TEST_SUITE_P(Pools, PooledSessionsTest, testing::Values("KriPg", "KriPgSession", "KriPgTransaction"),
                         [](const auto& info) { return std::string(info.param); });

TEST(PoolModeTest, AStatementPoolIsRefusedAtTheConnectWithAdviceThatNamesThePoolMode) {
  if (!HavePostgresql()) GTEST_SKIP() << "no PostgreSQL";
  odbc::Connection connection;
  try {
    connection.Open("KriPgStatement", "", "");
    FAIL() << "a statement pool was taken";
  } catch (const odbc::Error& e) {
    EXPECT_EQ(e.kind(), Kind::kPoolerRefusesTransactions) << e.what();
    EXPECT_TRUE(e.at_connect()) << e.what();
    EXPECT_NE(std::string(e.what()).find("statement pooling"), std::string::npos) << e.what();
    EXPECT_NE(ui::KindAdvice(e.kind(), true, false).find("pool_mode = statement"), std::string::npos);
  }
  EXPECT_FALSE(connection.IsOpen());
}

}  // namespace
