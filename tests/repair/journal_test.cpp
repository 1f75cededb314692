// The journal's file: values and texts read back exactly through CSV and the
// spreadsheet guard, what a reader refuses, a journal cut short, the folder,
// and the journals kept.
#include "repair/journal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Puts journals on disk, through the Journal class or as raw text, and compares what ReadJournal
// makes of them with what went in. The fixture gives each test its own folder, named after the
// process and the test, and removes it afterwards. The value test and the folder test need no
// file; the folder test changes the process's environment and restores it.
long ProcessId() {
#ifdef _WIN32
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(getpid());
#endif
}

class JournalFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // ctest runs each test in a process of its own, side by side, and their
    // addresses repeat: the process id and the test's name tell them apart.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() /
              ("kri-journal-file-" + std::to_string(ProcessId()) + "-" + test->name());
    // A process id can come round again, and files left by a run that was killed would spoil the
    // test that counts journals.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path path = folder_ / name;
    // Binary mode keeps each line end as the test wrote it on every platform. The temporary stream
    // closes at the end of the statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  fs::path folder_;
};

TEST(JournalValueTest, EveryKindOfValueReadsBackExactly) {
  // The texts "null" and "12" sit beside the null value and the numbers because the kind has to
  // survive too, not just the characters. The binary value is given its length of 2, since its
  // first byte is zero and would otherwise end the string at once.
  const std::vector<odbc::Value> values = {
      odbc::Value(), odbc::Value(0), odbc::Value(-5), odbc::Value(std::numeric_limits<std::int64_t>::min()),
      odbc::Value(std::numeric_limits<std::int64_t>::max()), odbc::Value(0.1), odbc::Value(-1e300),
      odbc::Value::FromText(""), odbc::Value::FromText("null"), odbc::Value::FromText("12"),
      odbc::Value::FromText("a,\"b\"\r\nc"), odbc::Value(odbc::Value::Binary{std::string("\0\xff", 2)})};
  for (const odbc::Value& value : values) {
    odbc::Value back;
    // Stops at a refused value, as comparing back would then say nothing.
    ASSERT_TRUE(ParseJournalValue(JournalValueText(value), &back)) << JournalValueText(value);
    EXPECT_EQ(back, value) << JournalValueText(value);
  }
  odbc::Value ignored;
  // Near misses that must not be read as something close: a plus sign, trailing letters, a number
  // of twenty digits where 64 bits hold at most nineteen, a real beyond the range of a double, and
  // null in capitals.
  for (const char* text : {"", "+1", "1.5", "12x", "99999999999999999999", "r:", "r:1e999", "x:0", "x:zz", "NULL"}) {
    EXPECT_FALSE(ParseJournalValue(text, &ignored)) << text;
  }
}

// Texts with CSV's specials and a spreadsheet's formula starts come back as written.
TEST_F(JournalFileTest, TextsComeBackExactlyAndNoFieldStartsAsAFormula) {
  for (const std::string text : {"=HYPERLINK(\"x\")", "+1", "-1", "@SUM(A1)", "'quoted", "a,b\r\n\"c\"", "plain"}) {
    std::string path;
    {
      // The block destroys the journal before the file is read, so the path is copied out while
      // the journal still exists.
      Journal journal(folder_.string(), Journal::Action::kRun, "Rodorivero", "");
      journal.End(Journal::Outcome::kFailed, text);
      path = journal.path();
    }
    const JournalContents contents = ReadJournal(path);
    EXPECT_TRUE(contents.complete);
    EXPECT_EQ(contents.outcome, "failed");
    EXPECT_EQ(contents.outcome_text, text);
    // No field, at a line's start or after a comma, begins with = + - @.
    const std::string file = Read(path);
    for (std::size_t i = 0; i < file.size(); ++i) {
      // A field starts at the first byte, after a comma or line feed, or after a quote that itself
      // follows one of these: in ,"=x the equals sign is checked. Quoting is not tracked, so a
      // comma inside a text counts as well (for a,b the b is checked), and sample texts must not
      // have a formula sign right after an inner comma. Testing i == 1 first keeps i - 2 from
      // going below zero.
      const bool field_start = i == 0 || file[i - 1] == ',' || file[i - 1] == '\n' ||
                               (file[i - 1] == '"' && (i == 1 || file[i - 2] == ',' || file[i - 2] == '\n'));
      if (field_start) {
        EXPECT_EQ(std::string("=+-@").find(file[i]), std::string::npos) << file;
      }
    }
    fs::remove(path);
  }
}

TEST_F(JournalFileTest, AJournalCutShortReadsWithoutItsLastLineAndWithoutAnEnd) {
  // The second row's keys are written '-2, because a bare minus would start a formula; reading
  // must take the apostrophe off again.
  const std::string header = "journal,KelvarinRepairIndexes,1\r\ntime,2026-12-19T03:41:01.000Z\r\naction,run\r\n"
                             "table,tblDocument,DocId,3,\"select Id,DocId from tblDocument Where DocId = 0  \",key,Id\r\n"
                             "row,tblDocument,0,1,1\r\nrow,tblDocument,0,'-2,'-2\r\n";
  // The added row has neither its last field nor a line end. It is dropped without an error, while
  // the same shortage in a line that does end is refused in the next test.
  const JournalContents cut = ReadJournal(Write("cut.csv", header + "row,tblDocument,0,3"));
  EXPECT_FALSE(cut.complete);
  ASSERT_EQ(cut.tables.size(), 1u);
  EXPECT_EQ(cut.tables[0].identity_columns, std::vector<std::string>{"Id"});
  ASSERT_EQ(cut.tables[0].rows.size(), 2u);
  EXPECT_EQ(cut.tables[0].rows[1].new_key, odbc::Value(-2));
  EXPECT_EQ(cut.tables[0].rows[1].line, 6);
}

TEST_F(JournalFileTest, ARecordThatCannotBeReadExactlyIsRefusedNamingItsLine) {
  const std::string start = "journal,KelvarinRepairIndexes,1\r\n";
  const std::string table = "table,tblDocument,DocId,1,select,key,Id\r\n";
  // Each pair is a file's text and a piece the error message must contain. A row is "outside" both
  // when no table record came before it and when it names another table than the current one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not a journal\r\n", "line 1"},
      {"journal,KelvarinRepairIndexes,2\r\n", "format 2"},
      {start + "row,tblDocument,0,1,1\r\n", "outside"},
      {start + table + "row,tblDocument,0,1.0,1\r\n", "1.0"},
      {start + table + "row,tblDocument,0,1\r\n", "fields"},
      {start + table + "row,tblOther,0,1,1\r\n", "outside"},
      {start + "end,finished,\r\nrow,tblDocument,0,1,1\r\n", "end record"},
  };
  for (const auto& [text, why] : cases) {
    try {
      ReadJournal(Write("bad.csv", text));
      // Reached only when ReadJournal returns, which means it accepted a text it has to refuse.
      ADD_FAILURE() << "read: " << text;
    } catch (const JournalError& e) {
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
    }
  }
}

TEST_F(JournalFileTest, TheNewestJournalsAreKeptAndNoOtherFileIsTouched) {
  for (int i = 0; i < 105; ++i) {
    char name[64];
    // The seconds repeat after 60 files, so files 0 and 60 differ only in their last number. Run
    // and undo names alternate, so both kinds count towards the one limit.
    std::snprintf(name, sizeof name, "%s-20200101T0000%02d.000Z-1-%d.csv", i % 2 ? "undo" : "run", i % 60, i);
    // The content is no journal at all: which files are old has to be told without reading them.
    Write(name, "x");
  }
  // Three names that come close to a journal's: one without the prefix, one with a further ending,
  // one with a word where the time belongs.
  Write("notes.csv", "mine");
  Write("run-20200101T000000.000Z-1-1.csv.bak", "mine");
  Write("run-latest.csv", "mine");
  { Journal journal(folder_.string(), Journal::Action::kWindow, "Rodorivero", ""); }
  int ours = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    // The 2 is the first digit of the time in the name; it leaves run-latest.csv out of the count.
    ours += name.ends_with(".csv") && (name.starts_with("run-2") || name.starts_with("undo-2")) ? 1 : 0;
  }
  // Exactly the limit must remain, neither more nor fewer. The test shows this only while kKept is
  // below the 105 files written above.
  EXPECT_EQ(ours, Journal::kKept);
  for (const char* name : {"notes.csv", "run-20200101T000000.000Z-1-1.csv.bak", "run-latest.csv"}) {
    EXPECT_TRUE(fs::exists(folder_ / name)) << name;
  }
}

#ifndef _WIN32
TEST(JournalFolderTest, FollowsXdgStateHomeWhereItIsAbsolute) {
  const char* saved = std::getenv("XDG_STATE_HOME");
  // Copied because the pointer from getenv may no longer be good after setenv; later, saved only
  // tells whether the variable was set.
  const std::string restore = saved ? saved : "";
  setenv("XDG_STATE_HOME", "/srv/state", 1);
  EXPECT_EQ(JournalFolder(), "/srv/state/kelvarin-repair-indexes");
  setenv("XDG_STATE_HOME", "relative/state", 1);
  // A relative path is passed over in favour of the folder under HOME, so HOME must be set for
  // this test.
  EXPECT_EQ(JournalFolder(), std::string(std::getenv("HOME")) + "/.local/state/kelvarin-repair-indexes");
  if (saved) {
    setenv("XDG_STATE_HOME", restore.c_str(), 1);
  } else {
    // A variable that was missing before is removed again, since setting it to an empty text would
    // not be the same state.
    unsetenv("XDG_STATE_HOME");
  }
}
#endif

}  // namespace
