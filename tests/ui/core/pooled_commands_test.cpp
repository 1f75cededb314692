// --check, --run and --undo of the journal through pgbouncer's transaction
// pool (scripts/servers.sh: 2 server connections for the database and user),
// while other clients keep that small pool busy: each is exact, and after
// each every server session of the pool shows the server's defaults and
// takes a write.

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "database.h"
#include "pool_clients.h"
#include "repair/connection_settings.h"
#include "ui/command_line.h"

namespace {

namespace fs = std::filesystem;
using kri_test::Execute;
using kri_test::QueryValue;
using kri_test::S;

constexpr const char* kPool = "KriPgTransaction";

// owner_ fills and counts the tables through a different data source than the commands, which get
// kPool from settings_. The counts therefore see just what the commands committed.
class PooledCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    bool postgresql = false;
    for (const kri_test::Engine& engine : kri_test::TestEngines()) postgresql |= engine.name == "postgresql";
    // Skipping returns from SetUp before anything is opened, but TearDown still runs, which is why
    // it tests folder_ and owner_ first.
    if (!postgresql) GTEST_SKIP() << "no PostgreSQL";
    kri_test::OpenTestDatabase(owner_, {"postgresql", "KriPg"});
    kri_test::CreatePoolTables(owner_);
    kri_test::CreateIndexTables(owner_);
    // Keyed by Id, and without a key (by ctid).
    Execute(owner_, "INSERT INTO tblDocument (Id, DocId) SELECT x, 0 FROM generate_series(1, 30) AS x");
    // Each target column starts at 0 where the run should write the row's own number: 30 rows here
    // above and 10 in this table make the 40 the test expects.
    Execute(owner_, "INSERT INTO tblDossierDbRelation (DossierId, DbRelId) SELECT x, 0 FROM generate_series(1, 10) AS x");
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kri-pooled-commands.XXXXXX";
    // mkdtemp overwrites the X's in place, so the pattern must be a writable string. folder_ is
    // set only once this succeeded, so TearDown never deletes a path the test did not create.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // Sends the journal into this test's own folder, where Journal() looks for it; it must be set
    // before a command runs.
    setenv("XDG_STATE_HOME", folder_.c_str(), 1);
    settings_.DataSource = kPool;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
    if (owner_.IsOpen()) kri_test::DropPoolTables(owner_);
  }
  std::string Count(const std::string& table, const std::string& where) {
    // A missing value becomes "?", which matches no expected count, so the comparison fails with a
    // readable message.
    return QueryValue(owner_, "SELECT COUNT(*) FROM " + table + " WHERE " + where).value_or("?");
  }
  // The run's journal: the one file its folder holds.
  std::string Journal() {
    std::string found;
    for (const auto& entry : fs::directory_iterator(folder_ / "kelvarin-repair-indexes")) {
      if (entry.path().filename().string().rfind("run-", 0) == 0) found = entry.path().string();
    }
    return found;
  }

  odbc::Connection owner_;
  fs::path folder_;
  ConnectionSettings settings_;
};

TEST_F(PooledCommandsTest, ACheckARunAndItsUndoAreExactAndLeaveEverySessionAsTheServerHasIt) {
  // Started before the first command and stopped after the undo, so all three commands compete for
  // the pool's connections.
  kri_test::BusyClients busy(kPool, kri_test::kPoolSize);
  std::ostringstream out, err;
  EXPECT_EQ(ui::RunCheck(settings_, out, err), ui::kExitNeedsRepair) << err.str();
  EXPECT_NE(out.str().find("A run would write 40 rows in 2 tables and repair 40 keys."), std::string::npos)
      << out.str();
  EXPECT_EQ(kri_test::SessionsNotAsTheServerHasThem(kPool, true), "") << "after --check";

  EXPECT_EQ(ui::RunUnattended(settings_, err), ui::kExitOk) << err.str();
  EXPECT_EQ(Count("tblDocument", "DocId = Id"), "30");
  EXPECT_EQ(Count("tblDossierDbRelation", "DbRelId = DossierId"), "10");
  EXPECT_EQ(kri_test::SessionsNotAsTheServerHasThem(kPool, true), "") << "after --run";

  const std::string journal = Journal();
  // An assertion that ends the test, since the undo cannot run without a journal path.
  ASSERT_FALSE(journal.empty()) << "no journal in " << folder_;
  EXPECT_EQ(ui::RunUndo(journal, false, settings_, out, err), ui::kExitOk) << err.str() << out.str();
  // The undo must bring back the zeros SetUp wrote, in the keyed table and in the one without a
  // key.
  EXPECT_EQ(Count("tblDocument", "DocId = 0"), "30");
  EXPECT_EQ(Count("tblDossierDbRelation", "DbRelId = 0"), "10");
  // Stopping returns the clients' own errors, empty if they had none; the last look at the
  // sessions comes after it.
  EXPECT_EQ(busy.Stop(), "") << "another client of the pool failed";
  EXPECT_EQ(kri_test::SessionsNotAsTheServerHasThem(kPool, true), "") << "after --undo";
}

}  // namespace
