// The repair's exact order of calls, against a scripted data layer: for
// what no real driver can be made to do.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "repair/index_repair.h"
#include "repair/repair_run.h"
#include "recording_view.h"
#include "scripted_data.h"

namespace {

using Log = std::vector<std::string>;

// The view logs through the same script as the scripted recordset and connection, so what the user
// sees and what the data layer does land in one ordered log. The scripted classes find that log
// through a global pointer, which SetUp must set before a test makes its first call.
class ScriptedRepairTest : public testing::Test {
 protected:
  void SetUp() override { scripted::script = &script_; }
  void TearDown() override { scripted::script = nullptr; }
  void RepairDocuments() {
    {
      // The connection lives in a block of its own so that its release is the last entry logged,
      // and the pop_back below takes off exactly that one.
      scripted::Connection connection;
      RepairIndex<scripted::Recordset>(IndexList[0], connection, view_);
    }
    script_.log.pop_back();  // the connection's release
  }
  static std::string Open(const std::string& text) { return "Recordset.Open " + text + " 1 3 -1"; }

  scripted::Script script_;
  RecordingView view_{[](const std::string& call) { scripted::script->Log(call); }};
};

// These texts are both the keys of the scripted selections and part of the expected log, so they
// must match the repair's SQL to the letter, the two trailing blanks included.
const std::string kZero = "select Id,DocId from tblDocument Where DocId = 0  ";
const std::string kNull = "select Id,DocId from tblDocument Where DocId is null";

TEST_F(ScriptedRepairTest, WalksEachRowAdvancingTheBarBeforeItsWrite) {
  script_.selections[kZero] = {2, {{"7", "0"}, {"8", "0"}}};
  RepairDocuments();
  Log expected = {"Show tblDocument", "Reset", "Pump", "Recordset created", Open(kZero), "Range 2"};
  // Each row adds four entries, so two rows give eight. The null selection is not opened, since
  // the zero selection had rows.
  for (const char* set : {"Set 0 := 7", "Set 0 := 8"}) expected.insert(expected.end(), {"Advance", set, "Update", "MoveNext"});
  expected.insert(expected.end(), {"Recordset.Close", "Recordset released"});
  EXPECT_EQ(script_.log, expected);
}

TEST_F(ScriptedRepairTest, CountThatIsNotPositiveWritesNothing) {
  struct Case {
    std::int32_t zero_count, null_count;
    Log opens;
  };
  // Each case scripts a row for both selections, so a write despite the count would show up as
  // extra entries. Only a zero count of exactly 0 leads on to the null selection: with -1 the five
  // null rows are not even looked up.
  const Case cases[] = {
      // -1 (a layer that cannot count) keeps the zero selection and writes nothing.
      {-1, 5, {Open(kZero), "Recordset.Close"}},
      {0, -1, {Open(kZero), "Recordset.Close", Open(kNull), "Recordset.Close"}},
      {0, 0, {Open(kZero), "Recordset.Close", Open(kNull), "Recordset.Close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zero_count);
    // Assigning in place empties the log and the selections of the case before, while the global
    // pointer to script_ stays valid.
    script_ = {};
    script_.selections[kZero] = {c.zero_count, {{"7", "0"}}};
    script_.selections[kNull] = {c.null_count, {{"8", ""}}};
    RepairDocuments();
    Log expected = {"Show tblDocument", "Reset", "Pump", "Recordset created"};
    expected.insert(expected.end(), c.opens.begin(), c.opens.end());
    expected.push_back("Recordset released");
    EXPECT_EQ(script_.log, expected);
  }
}

TEST_F(ScriptedRepairTest, FailureReleasesWithoutCloseAndEndsTheRun) {
  script_.selections[kZero] = {2, {{"7", "0"}, {"8", "0"}}};
  script_.fail_at = "Update";
  // Row 7 is saved by the first Update, and the failure hits row 8.
  script_.fail_occurrence = 2;
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  EXPECT_THROW((RunRepairWith<scripted::Recordset, scripted::Connection>(ConnectionSettings{}, view_)),
               std::runtime_error);
  const Log tail(script_.log.end() - 5, script_.log.end());
  // Neither a MoveNext nor a Close follows the failed Update: unwinding releases the recordset
  // first, then the connection.
  EXPECT_EQ(tail, (Log{"Advance", "Set 0 := 8", "Update", "Recordset released", "Connection released"}));
  EXPECT_EQ(script_.log.front(), "Connection.Open Rodorivero user '' options -1");
}

TEST_F(ScriptedRepairTest, FinishTextOnlyAfterTheConnectionClosed) {
  RunRepairWith<scripted::Recordset, scripted::Connection>(ConnectionSettings{}, view_);
  const Log tail(script_.log.end() - 5, script_.log.end());
  EXPECT_EQ(tail, (Log{"Connection.Close", "Connection released", "Show Alles afgehandeld", "Reset", "Pump"}));
  EXPECT_EQ(std::count(script_.log.begin(), script_.log.end(), "Recordset created"), 11);

  script_ = {};
  // A close that fails comes after the tables were walked, so tblTreeItem has been shown, but the
  // finish text must not claim success.
  script_.fail_at = "Connection.Close";
  EXPECT_THROW((RunRepairWith<scripted::Recordset, scripted::Connection>(ConnectionSettings{}, view_)),
               std::runtime_error);
  EXPECT_EQ(script_.log.back(), "Connection released");
  EXPECT_EQ(std::count(script_.log.begin(), script_.log.end(), "Show tblTreeItem"), 1);
  EXPECT_EQ(std::count(script_.log.begin(), script_.log.end(), "Show Alles afgehandeld"), 0);
}

}  // namespace
