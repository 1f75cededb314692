// The journal's and the undo's refusals in the run's language: the same
// refusal made in English and in Dutch names the same line, path, table and
// value, and its own words are wholly that language's; a row the undo leaves
// is listed in the run's language and recorded in the journal in English.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "one_language.h"
#include "repair/journal.h"
#include "repair/undo.h"

namespace {

namespace fs = std::filesystem;
using language::Language;

// Goes into the name of the temporary folder, so that test processes running side by side do not
// share one.
long ProcessId() {
#ifdef _WIN32
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(getpid());
#endif
}

// Returns the refusal's text. Without a refusal both languages give the same marker, so the test's
// check that the two texts differ fails; an exception of another type passes through and fails the
// test.
std::string Refusal(const std::function<void()>& refuse) {
  try {
    refuse();
  } catch (const JournalError& e) {
    return e.what();
  }
  return "(not refused)";
}

// One refusal to provoke. It is called twice, once in each language, so it must leave nothing
// behind that changes the second call.
struct Refused {
  const char* what;
  std::function<void()> refuse;
  std::vector<std::string> named;  // what the text names, in either language
};

// Builds in memory a journal of one table with one row, whose Id and new key are both 4. The line
// number 12 is set by hand, for the refusals that name a line; the table name and the old key are
// what the cases vary.
JournalContents JournalOfTable(const std::string& name, const odbc::Value& old_key) {
  JournalContents journal;
  JournalContents::Table table;
  table.name = name;
  table.key_column = "DocId";
  table.identity_columns = {"Id"};
  JournalContents::Row row;
  row.line = 12;
  row.identity = {odbc::Value(4)};
  row.old_key = old_key;
  row.new_key = odbc::Value(4);
  table.rows.push_back(row);
  journal.tables.push_back(table);
  return journal;
}

TEST(JournalLanguageTest, RefusalsAreWhollyInTheRunsLanguageAndNameTheSameThings) {
  const fs::path folder = fs::temp_directory_path() / ("kri-journal-language-" + std::to_string(ProcessId()));
  // A process id can come round again, so a folder left by an earlier run is cleared first.
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string bad = (folder / "bad.csv").string(), empty = (folder / "empty.csv").string();
  // The temporary stream closes at the end of the statement, so the file is whole before it is
  // read. Its fourth line has the unknown kind x, hence the 4 and the quoted x the refusal must
  // name.
  std::ofstream(bad, std::ios::binary) << "journal,KelvarinRepairIndexes,2\r\ntime,2026\r\naction,run\r\nx,1.0\r\n";
  std::ofstream(empty, std::ios::binary) << "";
  const odbc::Connection::DatabaseIdentity here = {{"database", "kri"}}, there = {{"database", "ander"}};
  JournalContents elsewhere;
  // The same database system as in the connection's driver details below, so that the differing
  // database names, kri and ander, are what is refused.
  elsewhere.dbms_name = "PostgreSQL";
  elsewhere.has_database = true;
  elsewhere.database = there;

  const Refused cases[] = {
      {"a line of an unknown kind", [&] { ReadJournal(bad); }, {bad, "4", "\"x\""}},
      {"an empty file", [&] { ReadJournal(empty); }, {empty}},
      {"a folder", [&] { ReadJournal(folder.string()); }, {folder.string()}},
      {"a table the program does not repair",
       [] { CheckUndoJournal(JournalOfTable("tblNoSuch", odbc::Value(0))); }, {"tblNoSuch"}},
      {"an old key no run replaces",
       [] { CheckUndoJournal(JournalOfTable("tblDocument", odbc::Value(12345))); }, {"12", "12345", "tblDocument"}},
      {"another database",
       [&] { CheckUndoDatabase(elsewhere, {"psqlodbcw.so", "16", "PostgreSQL", "15"}, here, "Rodorivero"); },
       {"Rodorivero", "database kri", "database ander"}},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string english = Refusal(c.refuse);
    // The text is made while the call refuses, so the call itself must run inside the Dutch scope.
    // The lambda ends that scope before the next case asks for its English text.
    const std::string dutch = [&] {
      kri_test::LanguageScope scope(Language::kDutch);
      return Refusal(c.refuse);
    }();
    EXPECT_NE(dutch, english);
    for (const auto& [language, text] : {std::pair{Language::kEnglish, english}, std::pair{Language::kDutch, dutch}}) {
      std::string own = text;
      for (const std::string& name : c.named) {
        // Searched in the full text, not in what is left of it: taking out 12 may already have
        // broken up 12345. The names are taken out because they are data, and must not count as
        // words of either language.
        EXPECT_NE(text.find(name), std::string::npos) << name << " in: " << text;
        own = kri_test::Without(own, {name});
      }
      EXPECT_EQ(kri_test::WordsOfTheOtherLanguage(own, language), "") << text;
    }
  }
  // The checks above are not fatal, so the folder is removed even after one of them failed.
  fs::remove_all(folder);
}

// The journal's records are the same in every language: the reason of a
// row left is recorded in English, and shown in the run's language.
TEST(JournalLanguageTest, ARowTheUndoLeavesIsShownInTheRunsLanguageAndRecordedInEnglish) {
  // A copy, since the journal it comes from is gone at the end of this statement.
  JournalContents::Table table = JournalOfTable("tblDocument", odbc::Value(0)).tables[0];
  // The row the run gave key 4 now holds 99, so the undo must leave it rather than overwrite a
  // later change.
  const std::vector<UndoRowNow> now = {{{odbc::Value(4)}, odbc::Value(99), odbc::Value(4)}};
  const std::vector<UndoVerdict> english = JudgeUndoRows(table, now, true);
  const std::vector<UndoVerdict> dutch = [&] {
    kri_test::LanguageScope scope(Language::kDutch);
    return JudgeUndoRows(table, now, true);
  }();
  // The sizes are asserted, not just expected, because the lines below index the first verdict.
  ASSERT_EQ(english.size(), 1u);
  ASSERT_EQ(dutch.size(), 1u);
  ASSERT_EQ(dutch[0].kind, UndoVerdict::Kind::kLeft);
  EXPECT_EQ(english[0].why, "changed since: its key is now 99, not the 4 the run wrote");
  EXPECT_EQ(english[0].recorded_why, english[0].why);
  // The Dutch run's recorded reason equals the English one word for word, so the journal does not
  // depend on the language of the run that wrote it.
  EXPECT_EQ(dutch[0].recorded_why, english[0].why);
  EXPECT_EQ(kri_test::WordsOfTheOtherLanguage(dutch[0].why, Language::kDutch), "") << dutch[0].why;
  EXPECT_NE(dutch[0].why.find("99"), std::string::npos) << dutch[0].why;
}

}  // namespace
