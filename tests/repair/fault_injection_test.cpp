// Every ODBC call of a repair run fails in its turn (the test driver's fault
// profile makes the N-th call of a connection fail with a driver error, for
// every N from 1 to the number of calls a whole run makes). For each N the
// run either reports the failure, with the driver's message and a kind, or
// survives it because the call was optional; the rows saved before stay, no
// row ever holds a value other than its broken key or its source, and the
// tables are repaired in list order. In the ASan build the same loop shows
// that no path out of a failure leaks.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <algorithm>
#include <string>
#include <vector>

#include "database.h"
#include "key_rows.h"
#include "odbc/error.h"
#include "recording_view.h"
#include "repair/index_list.h"
#include "repair/repair_run.h"

namespace {

using kri_test::Cell;
using kri_test::KeyRow;
using kri_test::S;
const Cell kNull;

// About twenty rows over the eleven tables: zero keys, null keys, a null
// source, a 64-bit one, a table with nothing to repair.
std::map<std::string, std::vector<KeyRow>> Seed() {
  std::map<std::string, std::vector<KeyRow>> seed;
  for (const IndexDefinition& index : IndexList) seed[std::string(index.TableName)] = {{S("1"), S("0")}, {S("2"), kNull}};
  seed["tblDocument"] = {{S("9007199254740993"), S("0")}, {S("-3"), S("0")}, {S("4"), kNull}};
  seed["tblDossierDbRelation"] = {{S("5"), S("0")}, {kNull, S("0")}, {S("6"), S("6")}};
  seed["tbldossierReference"] = {{S("7"), kNull}, {S("8"), kNull}};
  seed["tblScreens"] = {{S("9"), S("9")}};
  return seed;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text;
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class FaultInjectionTest : public testing::Test {
 protected:
  void SetUp() override {
    kri_test::LoadServersEnvironment();
    const char* shim = std::getenv("KRI_TEST_SHIM");
    if (shim == nullptr || std::string(shim) != "1") GTEST_SKIP() << kri_test::NoTestDriverReason();
    fail_at_ = kri_test::RequiredEnvironment("KRI_TEST_SHIM_FAIL_AT_FILE");
    calls_ = kri_test::RequiredEnvironment("KRI_TEST_SHIM_CALLS_FILE");
    std::remove(fail_at_.c_str());
    direct_.Open("KriShimFaultDirect", "", "");
  }
  void TearDown() override {
    if (!fail_at_.empty()) std::remove(fail_at_.c_str());
  }

  void WriteSeed() { kri_test::WriteKeyTables(direct_, seed_); }

  // Checks the database after a run that stopped anywhere: every row holds
  // its seed key or its source, and once a table is not wholly repaired, no
  // later table is touched. Returns whether every table is repaired.
  bool CheckNoWrongValue(const std::string& trace) {
    bool stopped = false, all = true;
    for (const IndexDefinition& index : IndexList) {
      const std::string table(index.TableName);
      const std::vector<KeyRow> now = kri_test::KeyTableContents(direct_, table), before = seed_.at(table),
                                after = kri_test::RepairedOnce(before);
      EXPECT_EQ(now.size(), before.size()) << trace << table;
      for (std::size_t i = 0; i < now.size() && i < before.size(); ++i) {
        EXPECT_TRUE(now[i] == before[i] || now[i] == after[i])
            << trace << table << " row " << i + 1 << " holds " << kri_test::Sql(now[i].key);
      }
      if (stopped) {
        EXPECT_EQ(now, before) << trace << table << " touched after a table left unfinished";
      }
      if (now != after) stopped = true, all = false;
    }
    return all;
  }

  std::map<std::string, std::vector<KeyRow>> seed_ = Seed();
  std::string fail_at_, calls_;
  odbc::Connection direct_;
};

// The calls whose failure a run survives on purpose: what the layer learns
// of the driver (names and versions, its wide text and 64-bit integers, its
// functions, whether a column is unsigned, SQLite's declared types), and
// catalog look-ups it passes over for the next way of telling rows apart.
// Besides them, the driver manager's own calls that it ignores
// (SQLGetStmtAttr after each new statement, SQLGetFunctions after the
// connect), and releases, which the test driver counts but never fails.
const std::set<std::string> kSurvivable = {
    "SQLGetInfoW",     "SQLGetFunctions",  "SQLGetTypeInfoW", "SQLPrepareW",    "SQLBindParameter",
    "SQLExecute",      "SQLFetch",         "SQLGetData",      "SQLAllocStmt",   "SQLPrimaryKeysW",
    "SQLExecDirectW",  "SQLNumResultCols", "SQLDescribeColW", "SQLColAttributeW", "SQLSetStmtAttr",
    "SQLGetStmtAttr",  "SQLFreeHandle",
};

TEST_F(FaultInjectionTest, EveryCallOfARunFailingInItsTurnIsReportedOrSurvivedAndNoRowIsWrong) {
  const std::string trace_file = calls_ + ".trace";
  // Which call a number is, for the calls a run survives.
  setenv("KRI_TEST_DRIVER_TRACE", trace_file.c_str(), 1);

  WriteSeed();
  std::remove(calls_.c_str());
  RecordingView whole;
  RunRepair(ConnectionSettings{"KriShimFault", "", ""}, whole);
  ASSERT_TRUE(CheckNoWrongValue("without a fault: ")) << "a run without a fault did not repair everything";
  const long total = std::atol(ReadFile(calls_).c_str());
  ASSERT_GT(total, 50) << "the call count of a whole run";

  // One shard of the calls, so that shards can run side by side: with
  // KRI_TEST_SHARD=K/N the calls K+1, K+1+N, K+1+2N ...
  long first = 1, step = 1;
  if (const char* shard = std::getenv("KRI_TEST_SHARD"); shard != nullptr) {
    long k = 0, n = 0;
    ASSERT_TRUE(std::sscanf(shard, "%ld/%ld", &k, &n) == 2 && k >= 0 && n > k) << "KRI_TEST_SHARD=" << shard;
    first = k + 1, step = n;
  }
  int reported = 0;
  std::map<std::string, int> survived;
  for (long n = first; n <= total; n += step) {
    const std::string trace = "failing call " + std::to_string(n) + " of " + std::to_string(total) + ": ";
    WriteSeed();
    WriteFile(trace_file, "");
    WriteFile(fail_at_, std::to_string(n));
    RecordingView view;
    std::optional<odbc::Error> error;
    try {
      RunRepair(ConnectionSettings{"KriShimFault", "", ""}, view);
    } catch (const odbc::Error& e) {
      error = e;
    }
    std::remove(fail_at_.c_str());
    const bool all = CheckNoWrongValue(trace);
    if (error) {
      ++reported;
      EXPECT_NE(std::string(error->what()).find("injected failure at call " + std::to_string(n)), std::string::npos)
          << trace << "the report does not carry the driver's message: " << error->what();
      EXPECT_EQ(error->sqlstate(), "HY000") << trace << error->what();
      EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "Show Alles afgehandeld"), 0) << trace;
      continue;
    }
    // Survived: the run went to its end, and every row is repaired.
    EXPECT_TRUE(all) << trace << "the run finished, yet not every row is repaired";
    std::string function = "(not traced)";
    std::istringstream lines(ReadFile(trace_file));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(std::to_string(n) + " ", 0) == 0) function = line.substr(line.find(' ') + 1);
    }
    EXPECT_TRUE(kSurvivable.count(function) != 0) << trace << "a failure of " << function << " went unreported";
    ++survived[function];
  }
  std::string summary;
  for (const auto& [function, count] : survived) summary += " " + function + " x" + std::to_string(count);
  std::printf("%ld calls: %d failures reported, survived:%s\n", total, reported, summary.c_str());
}

}  // namespace
