// Every ODBC call of an --undo fails in its turn (the test driver's fault
// profile, as for the repair: tests/repair/fault_injection_test.cpp). For
// each N the undo either reports the failure with the driver's message or
// survives an optional call and puts every row back; no row ever holds a
// value other than the run's or the one before it; and an --undo of the
// same journal afterwards leaves the database exactly as before the run.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "database.h"
#include "key_rows.h"
#include "repair/connection_settings.h"
#include "repair/index_list.h"
#include "ui/command_line.h"

namespace {

namespace fs = std::filesystem;
using kri_test::KeyRow;
using kri_test::KeyTables;
using kri_test::S;
const kri_test::Cell kNull;

// A few rows in four tables: keyed and keyless, zero and null keys, two rows alike.
KeyTables Seed() {
  KeyTables seed;
  for (const IndexDefinition& index : IndexList) seed[std::string(index.TableName)] = {};
  seed["tblDocument"] = {{S("1"), S("0")}, {S("-3"), S("0")}, {S("4"), S("4")}};
  seed["tblDossierDbRelation"] = {{S("5"), S("0")}, {S("5"), S("0")}, {kNull, S("0")}, {S("6"), S("6")}};
  seed["tbldossierReference"] = {{S("7"), kNull}};
  return seed;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class UndoFaultTest : public testing::Test {
 protected:
  void SetUp() override {
    kri_test::LoadServersEnvironment();
    const char* shim = std::getenv("KRI_TEST_SHIM");
    if (shim == nullptr || std::string(shim) != "1") GTEST_SKIP() << kri_test::NoTestDriverReason();
    fail_at_ = kri_test::RequiredEnvironment("KRI_TEST_SHIM_FAIL_AT_FILE");
    calls_ = kri_test::RequiredEnvironment("KRI_TEST_SHIM_CALLS_FILE");
    std::remove(fail_at_.c_str());
    direct_.Open("KriShimFaultDirect", "", "");
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kri-undo-fault.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    setenv("XDG_STATE_HOME", folder_.c_str(), 1);
  }
  void TearDown() override {
    if (!fail_at_.empty()) std::remove(fail_at_.c_str());
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  KeyTables Contents() {
    KeyTables now;
    for (const IndexDefinition& index : IndexList) {
      now[std::string(index.TableName)] = kri_test::KeyTableContents(direct_, std::string(index.TableName));
    }
    return now;
  }
  int Undo(const std::string& journal, std::string* text) {
    std::ostringstream out, err;
    const int status = ui::RunUndo(journal, false, settings_, out, err);
    *text = out.str() + err.str();
    return status;
  }

  std::string fail_at_, calls_;
  fs::path folder_;
  odbc::Connection direct_;
  ConnectionSettings settings_{"KriShimFault", "", ""};
};

TEST_F(UndoFaultTest, EveryCallOfAnUndoFailingInItsTurnIsReportedOrSurvivedAndNoRowIsWrong) {
  const KeyTables seed = Seed();
  kri_test::WriteKeyTables(direct_, seed);
  std::ostringstream run_err;
  ASSERT_EQ(ui::RunUnattended(settings_, run_err), ui::kExitOk) << run_err.str();
  const KeyTables repaired = Contents();
  ASSERT_NE(repaired, seed);
  std::string journal;
  for (const auto& entry : fs::directory_iterator(folder_ / "kelvarin-repair-indexes")) {
    if (entry.path().filename().string().starts_with("run-")) journal = entry.path().string();
  }
  ASSERT_FALSE(journal.empty());
  // Out of the folder, whose newest journals alone are kept: the loop's undos write hundreds.
  fs::copy_file(journal, folder_ / "run.csv");
  journal = (folder_ / "run.csv").string();

  std::string text;
  std::remove(calls_.c_str());
  ASSERT_EQ(Undo(journal, &text), ui::kExitOk) << text;
  ASSERT_EQ(Contents(), seed) << text;
  const long total = std::atol(ReadFile(calls_).c_str());
  ASSERT_GT(total, 30) << "the call count of a whole undo";

  long first = 1, step = 1;
  if (const char* shard = std::getenv("KRI_TEST_SHARD"); shard != nullptr) {
    long k = 0, n = 0;
    ASSERT_TRUE(std::sscanf(shard, "%ld/%ld", &k, &n) == 2 && k >= 0 && n > k) << "KRI_TEST_SHARD=" << shard;
    first = k + 1, step = n;
  }
  int reported = 0, survived = 0;
  for (long n = first; n <= total; n += step) {
    const std::string trace = "failing call " + std::to_string(n) + " of " + std::to_string(total) + ": ";
    kri_test::WriteKeyTables(direct_, repaired);
    WriteFile(fail_at_, std::to_string(n));
    const int status = Undo(journal, &text);
    std::remove(fail_at_.c_str());
    const KeyTables now = Contents();
    for (const auto& [table, rows] : now) {
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(rows[i] == seed.at(table)[i] || rows[i] == repaired.at(table)[i])
            << trace << table << " row " << i + 1 << " holds " << kri_test::Sql(rows[i].key);
      }
    }
    if (status == ui::kExitFailed) {
      ++reported;
      // Or a catalog look-up the layer passes over answered otherwise than for the plan.
      EXPECT_TRUE(text.find("injected failure at call " + std::to_string(n)) != std::string::npos ||
                  text.find(" told apart by ") != std::string::npos)
          << trace << "the report does not carry the driver's message: " << text;
      // It says rows were put back before the error only where some were, and
      // where one was, it says so (or that the row in hand may have been).
      const bool said = text.find("put back before the error") != std::string::npos;
      const bool may = text.find("may have been put back") != std::string::npos;
      if (said) {
        EXPECT_NE(now, repaired) << trace << text;
      }
      if (now != repaired) {
        EXPECT_TRUE(said || may) << trace << text;
      }
    } else {
      ++survived;
      EXPECT_EQ(status, ui::kExitOk) << trace << text;
      EXPECT_EQ(now, seed) << trace << "the undo finished, yet not every row is back: " << text;
    }
    // The same journal again, without a fault: exactly the database before the run.
    const int again = Undo(journal, &text);
    EXPECT_TRUE(again == ui::kExitOk || again == ui::kExitRowsLeft) << trace << text;
    EXPECT_EQ(Contents(), seed) << trace << "after the undo again: " << text;
  }
  std::printf("%ld calls: %d failures reported, %d survived\n", total, reported, survived);
}

}  // namespace
