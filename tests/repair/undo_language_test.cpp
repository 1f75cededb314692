// A row an undo leaves as it writes, on SQLite, in a Dutch run: the
// operator reads why in Dutch, and the journal records it in English, as in
// every run, so that its records are the same whatever the language.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "database.h"
#include "one_language.h"
#include "repair/index_list.h"
#include "repair/undo.h"

namespace {

using language::Language;
using odbc::Value;

// The journal's side of a restore: the reasons of the rows left, as recorded.
struct Recorder {
  std::vector<std::string> left;
  template <class... Ignored>
  void BeginTable(Ignored&&...) {}
  template <class... Ignored>
  void Row(Ignored&&...) {}
  void Left(const std::string& why, const Value&, const Value&, const std::vector<Value>&) { left.push_back(why); }
  void EndTable(std::int64_t) {}
};

TEST(UndoLanguageTest, ARowLeftWhileRestoringIsToldInTheRunsLanguageAndRecordedInEnglish) {
  kri_test::Engine sqlite;
  for (const kri_test::Engine& engine : kri_test::TestEngines()) {
    if (engine.name == "sqlite") sqlite = engine;
  }
  if (sqlite.name.empty()) GTEST_SKIP() << "SQLite is not among the test engines";
  const IndexDefinition& index = IndexList[0];  // tblDocument: DocId from Id
  struct Case {
    const char* what;
    const char* before;   // after the plan, before the restore reads the table
    const char* meanwhile;  // as the restore walks the table
    const char* recorded;
  };
  const Case cases[] = {
      {"the key changed since the plan", "UPDATE tblDocument SET DocId = 99 WHERE Id = 4", nullptr,
       "changed since: its key is now 99, not the 4 the run wrote"},
      {"the row changed as the restore wrote", nullptr, "UPDATE tblDocument SET DocId = 77 WHERE Id = 4",
       "changed by another user while the undo ran"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    odbc::Connection db, other;
    kri_test::OpenTestDatabase(db, sqlite);
    kri_test::OpenOtherUser(other, sqlite);
    kri_test::CreateIndexTables(other);
    kri_test::Execute(other, "INSERT INTO tblDocument (Id, DocId) VALUES (4, 4)");
    kri_test::Execute(other, "INSERT INTO tblDocument (Id, DocId) VALUES (5, 5)");

    JournalContents::Table table;
    table.name = index.TableName;
    table.key_column = index.KeyColumn;
    {
      odbc::Recordset records;
      kri_test::OpenSelection(records, UndoSelection(index), db);
      table.identity_columns = records.IdentityColumns();
      table.identity_is_values = records.IdentityIsValues();
    }
    for (int id : {4, 5}) {
      JournalContents::Row row;
      row.line = 10 + id;
      row.identity = {Value(id)};
      row.old_key = Value(0);
      row.new_key = Value(id);
      table.rows.push_back(row);
    }

    kri_test::LanguageScope dutch(Language::kDutch);
    auto never = [] { return false; };
    UndoTablePlan plan = PlanUndoTable<odbc::Recordset>(index, table, db, false, never);
    ASSERT_TRUE(plan.verdicts.at(0).restore());
    if (c.before) kri_test::Execute(other, c.before);
    bool changed = false;
    auto change_once = [&] {
      if (c.meanwhile && !changed) kri_test::Execute(other, c.meanwhile);
      changed = true;
      return false;
    };
    Recorder recorder;
    UndoProgress progress;
    EXPECT_EQ(RestoreUndoTable<odbc::Recordset>(plan, db, recorder, progress, false, change_once), 1u);
    ASSERT_EQ(recorder.left.size(), 1u);
    EXPECT_EQ(recorder.left[0], c.recorded);
    const UndoVerdict& left = plan.verdicts.at(0);
    EXPECT_EQ(left.kind, UndoVerdict::Kind::kLeft);
    EXPECT_EQ(left.recorded_why, c.recorded);
    EXPECT_EQ(kri_test::WordsOfTheOtherLanguage(left.why, Language::kDutch), "") << left.why;
    EXPECT_NE(left.why, c.recorded);
  }
}

}  // namespace
