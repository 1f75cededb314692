// The journal's file: values and texts read back exactly through CSV and the
// spreadsheet guard, what a reader refuses, a journal cut short, the folder,
// and the journals kept.
#include "repair/journal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/stat.h>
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

// The records a journal opens with, once connected.
const std::string kHeader =
    "journal,KelvarinRepairIndexes,2\r\ntime,2026-12-19T03:41:01.000Z\r\naction,run\r\n"
    "program,KelvarinRepairIndexes 2.0.0.5\r\ndata source,Rodorivero\r\nuser,\r\nvalues,note\r\n"
    "driver,sqlite3odbc.so,0.99991\r\ndbms,SQLite,3.46.1\r\n";  // 9 lines
const std::string kTable =
    "table,tblDocument,DocId,3,\"select Id,DocId from tblDocument Where DocId = 0  \",key,Id\r\n";  // line 10

TEST_F(JournalFileTest, AJournalCutShortReadsWithoutItsLastLineAndWithoutAnEnd) {
  const std::string rows = "row,tblDocument,0,1,1\r\nrow,tblDocument,0,'-2,'-2\r\n";
  // A record cut short; a quote cut short on its own line; the NULs of the
  // space a killed writer had reserved and not used.
  for (const std::string& cut : {std::string("row,tblDocument,0,3"), std::string("row,tblDocument,0,\"t:a"),
                                std::string(5000, '\0')}) {
    const JournalContents contents = ReadJournal(Write("cut.csv", kHeader + kTable + rows + cut));
    EXPECT_FALSE(contents.complete);
    ASSERT_EQ(contents.tables.size(), 1u);
    EXPECT_EQ(contents.tables[0].identity_columns, std::vector<std::string>{"Id"});
    ASSERT_EQ(contents.tables[0].rows.size(), 2u);
    EXPECT_EQ(contents.tables[0].rows[1].new_key, odbc::Value(-2));
    EXPECT_EQ(contents.tables[0].rows[1].line, 12);
  }
  // A journal of format 1 (no intents) reads as before.
  std::string one = kHeader + kTable + rows;
  one.replace(one.find(",2\r\n"), 4, ",1\r\n");
  EXPECT_EQ(ReadJournal(Write("one.csv", one)).tables.at(0).rows.size(), 2u);
}

// An intent settled by the row or held record after it is one row of that
// state, with the identity the row record gives; one left alone stays an intent.
TEST_F(JournalFileTest, IntentsAreSettledByTheRecordAfterThem) {
  const std::string text = kHeader +
                           "table,tblDossierDbRelation,DbId,3,select,key,ctid\r\n"
                           "intent,tblDossierDbRelation,0,5,\"t:(0,1)\"\r\nrow,tblDossierDbRelation,0,5,\"t:(0,4)\"\r\n"
                           "intent,tblDossierDbRelation,0,6,\"t:(0,2)\"\r\nheld,tblDossierDbRelation,0,6,\"t:(0,2)\"\r\n"
                           "intent,tblDossierDbRelation,null,7,\"t:(0,3)\"\r\n";
  const JournalContents contents = ReadJournal(Write("intents.csv", text));
  using State = JournalContents::Row::State;
  const auto& rows = contents.tables.at(0).rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].state, State::kWritten);
  EXPECT_EQ(rows[0].identity.at(0), odbc::Value::FromText("(0,4)"));
  EXPECT_EQ(rows[0].line, 11);
  EXPECT_EQ(rows[1].state, State::kAlreadyHeld);
  EXPECT_EQ(rows[2].state, State::kIntended);
  EXPECT_EQ(rows[2].old_key, odbc::Value());
}

TEST_F(JournalFileTest, ARecordThatCannotBeReadExactlyIsRefusedNamingItsLine) {
  const std::string start = kHeader + kTable;
  const std::string header_without_values = kHeader.substr(0, kHeader.find("values,")) +
                                            kHeader.substr(kHeader.find("driver,"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not a journal\r\n", "line 1 is not"},
      {"journal,KelvarinRepairIndexes,4\r\n", "format 4"},
      {kHeader + "row,tblDocument,0,1,1\r\n", "line 10 is a row outside"},
      {start + "row,tblDocument,0,1.0,1\r\n", "line 11 holds 1.0"},
      {start + "row,tblDocument,0,1\r\n", "line 11 does not have the fields"},
      {start + "row\r\n", "line 11 is a row outside"},
      {start + "intent\r\n", "line 11 is a row outside"},
      {start + "row,tblOther,0,1,1\r\n", "line 11 is a row outside"},
      {start + "end,finished,\r\nrow,tblDocument,0,1,1\r\n", "line 12 follows the end record"},
      {start + "intent,tblDocument,0,1,1\r\nrow,tblDocument,0,2,1\r\n", "line 12 does not settle the intent of line 11"},
      // A quote left open: the rest of the file would be one field.
      {start + "row,tblDocument,0,1,\"t:a\r\nrow,tblDocument,0,2,2\r\nend,finished,\r\n", "line 11 opens a quote"},
      {start + "row,tblDocument,0,\"1\"x,1\r\n", "line 11 has text after the quote"},
      {start + "row,tblDocument,0,1\"x,1\r\n", "line 11 has a quote inside"},
      {start + std::string("row,tblDocument,0,1,\"t:ab\0cd\"\r\n", 29), "line 11 holds a NUL"},
      {start + std::string(3, '\0') + "row,tblDocument,0,1,1\r\n", "line 11 holds a NUL"},
      {start + "secret,x\r\n", "line 11 is a record of the kind \"secret\""},
      {start + "end\r\n", "line 11 is no end record"},
      {start + "end,gone,\r\n", "line 11 is no end record"},
      {start + "done\r\n", "line 11 is no done record"},
      {start + "table,tblDocument\r\n", "line 11 is no table record"},
      {header_without_values + kTable, "line 9 comes before the journal's values record"},
      {kHeader.substr(0, kHeader.find("dbms,")) + kTable, "line 9 comes before the journal's dbms record"},
      {kHeader + "time,2026\r\n", "line 10 repeats the journal's time record"},
      {"journal,KelvarinRepairIndexes,2\r\ntime\r\n", "line 2 is no time record"},
      {"journal,KelvarinRepairIndexes,2\r\ntime,2026,x\r\n", "line 2 is no time record"},
      {kHeader + "database,name,a\r\ndatabase,name,b\r\n" + kTable, "line 11 is a second database record"},
      {kHeader + "database,name,a,port\r\n" + kTable, "line 10 is no database record: its fields do not come in pairs"},
      {start + "row,tblDocument,0,1,1\r\ndone,tblOther,1\r\n", "line 12 is no done record of the table before it"},
      {"journal,KelvarinRepairIndexes,2\r\nend,failed,x\r\n", "line 2 comes before the journal's time record"},
      {start + "row,tblDocument,0,1,\"t:" + std::string(kMaxJournalRecord, 'a') + "\"\r\n", "line 11 is longer than"},
  };
  for (const auto& [text, why] : cases) {
    try {
      ReadJournal(Write("bad.csv", text));
      ADD_FAILURE() << "read: " << text.substr(0, 300);
    } catch (const JournalError& e) {
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
    }
  }
}

// The end record's totals (format 3) read back; journals of formats 1 and 2,
// whose end records have none, read as before; totals that cannot be read
// exactly, or do not add up, refuse the journal.
TEST_F(JournalFileTest, TheEndRecordsTotalsReadBackAndOlderJournalsReadWithout) {
  const auto format = [](const std::string& version) {
    std::string text = kHeader + kTable + "row,tblDocument,0,1,1\r\ndone,tblDocument,1\r\n";
    return text.replace(text.find(",2\r\n"), 4, "," + version + "\r\n");
  };
  const JournalContents three =
      ReadJournal(Write("three.csv", format("3") + "end,stopped,x,3,tblDocument,1,tblTreeItem,2,tblTree,0\r\n"));
  EXPECT_TRUE(three.complete && three.has_totals);
  EXPECT_EQ(three.outcome_text, "x");
  EXPECT_EQ(three.rows_written, 3);
  EXPECT_EQ(three.table_totals, (std::vector<std::pair<std::string, std::int64_t>>{
                                    {"tblDocument", 1}, {"tblTreeItem", 2}, {"tblTree", 0}}));
  EXPECT_TRUE(ReadJournal(Write("none.csv", format("3") + "end,failed,x,0\r\n")).has_totals);
  for (const char* version : {"1", "2"}) {
    const JournalContents old = ReadJournal(Write("old.csv", format(version) + "end,finished,done\r\n"));
    EXPECT_TRUE(old.complete) << version;
    EXPECT_EQ(old.outcome_text, "done") << version;
    EXPECT_FALSE(old.has_totals) << version;
  }
  const std::vector<std::pair<std::string, std::string>> refused = {
      {format("3") + "end,finished,done\r\n", "line 13 is no end record"},
      {format("2") + "end,finished,done,1,tblDocument,1\r\n", "line 13 is no end record"},
      {format("3") + "end,finished,done,1,tblDocument\r\n", "line 13 is no end record"},
      {format("3") + "end,finished,done,2,tblDocument,1\r\n", "do not add up"},
      {format("3") + "end,finished,done,1,tblDocument,1,tblTree,1\r\n", "do not add up"},
      {format("3") + "end,finished,done,one\r\n", "one is no count of rows"},
      {format("3") + "end,finished,done,'-1,tblDocument,'-1\r\n", "-1 is no count of rows"},
      {format("3") + "end,finished,done,1,tblDocument,1.0\r\n", "1.0 is no count of rows"},
      // No sum overflows on the way.
      {format("3") + "end,finished,done,9223372036854775807,a,9223372036854775807,b,9223372036854775807\r\n",
       "do not add up"},
  };
  for (const auto& [text, why] : refused) {
    try {
      ReadJournal(Write("bad.csv", text));
      ADD_FAILURE() << "read: " << text.substr(text.find("end,"));
    } catch (const JournalError& e) {
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
    }
  }
}

// The path an operator gave --undo, where it holds no journal: refused at
// once, never read (a FIFO no one writes to would block), saying what it is
// and which path to give instead.
TEST_F(JournalFileTest, APathThatHoldsNoJournalIsRefusedSayingWhatItIs) {
  const std::string folder = folder_.string();
  const std::string missing = (folder_ / "missing.csv").string();
  const std::string empty = Write("empty.csv", "");
  const std::string in_folder = " files in " + JournalFolder() + ".";
  std::vector<std::pair<std::string, std::string>> cases = {
      {missing, missing + " cannot be read: there is no such file. The journals of this user's runs are the "
                          "run-*.csv and undo-*.csv" + in_folder},
      {empty, empty + " is empty."},
      {folder, folder + " cannot be read: it is a folder, not a journal file. Give one of the run-*.csv files in it"},
      {folder + "/", folder + "/ cannot be read: it is a folder, not a journal file."},
  };
#ifndef _WIN32
  const std::string fifo = (folder_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  cases.push_back({fifo, fifo + " cannot be read: it is a FIFO (named pipe), not a journal file. Give the path of a "
                                "journal file: the run-*.csv and undo-*.csv" + in_folder});
  cases.push_back({"/dev/zero", "/dev/zero cannot be read: it is a device, not a journal file."});
#endif
  for (const auto& [path, why] : cases) {
    try {
      ReadJournal(path);
      ADD_FAILURE() << "read: " << path;
    } catch (const JournalError& e) {
      EXPECT_NE(std::string(e.what()).find("The journal " + why), std::string::npos) << e.what();
    }
  }
}

TEST_F(JournalFileTest, TheNewestJournalsAreKeptAndNoOtherFileIsTouched) {
  for (int i = 0; i < 105; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s-20200101T0000%02d.000Z-1-%d.csv", i % 2 ? "undo" : "run", i % 60, i);
    Write(name, "x");
  }
  Write("notes.csv", "mine");
  Write("run-20200101T000000.000Z-1-1.csv.bak", "mine");
  Write("run-latest.csv", "mine");
  { Journal journal(folder_.string(), Journal::Action::kWindow, "Rodorivero", ""); }
  int ours = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    ours += name.ends_with(".csv") && (name.starts_with("run-2") || name.starts_with("undo-2")) ? 1 : 0;
  }
  EXPECT_EQ(ours, Journal::kKept);
  for (const char* name : {"notes.csv", "run-20200101T000000.000Z-1-1.csv.bak", "run-latest.csv"}) {
    EXPECT_TRUE(fs::exists(folder_ / name)) << name;
  }
}

#ifndef _WIN32
unsigned ModeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

int JournalsIn(const fs::path& folder) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().filename().string().starts_with("run-");
  return count;
}

// The folder the journals go to is its owner's alone whatever it was: made
// now, or found wider (by hand, under another umask, with setgid), also where
// a symbolic link stands in its place (then the folder it leads to). Its
// owner's own rights stay: one made read-only on purpose is not opened up.
TEST_F(JournalFileTest, TheFolderIsMadeOwnerOnlyWhateverItsModeWas) {
  struct Case {
    const char* name;
    int mode;  // of the folder before the run; -1: there is none
    bool linked;
  };
  for (const Case& c : {Case{"made now", -1, false}, Case{"0777", 0777, false}, Case{"02775", 02775, false},
                        Case{"0755", 0755, false}, Case{"0777 behind a link", 0777, true},
                        Case{"0577", 0577, false}}) {
    const fs::path target = folder_ / (std::string(c.name) + " target");
    const fs::path folder = c.linked ? folder_ / c.name : target;
    if (c.mode >= 0) {
      fs::create_directory(target);
      ASSERT_EQ(chmod(target.c_str(), static_cast<mode_t>(c.mode)), 0);
    }
    if (c.linked) fs::create_directory_symlink(target, folder);
    const bool writable = c.mode < 0 || (c.mode & 0200) != 0;
    try {
      Journal journal(folder.string(), Journal::Action::kRun, "Rodorivero", "");
      EXPECT_TRUE(writable || geteuid() == 0) << c.name;
    } catch (const JournalError& e) {
      EXPECT_FALSE(writable) << c.name << ": " << e.what();
    }
    EXPECT_EQ(ModeOf(target), writable ? 0700u : 0500u) << c.name;
    EXPECT_EQ(JournalsIn(target), writable || geteuid() == 0 ? 1 : 0) << c.name;
  }
}

// A folder of another user is refused, not used and not changed: its owner
// could read the journals, or remove or replace them before an undo. Only
// root can give a folder away; any other user is shown the root folder /.
TEST_F(JournalFileTest, AFolderOfAnotherUserIsRefusedAndLeftAsItWas) {
  std::vector<fs::path> folders;
  if (geteuid() == 0) {
    const fs::path theirs = folder_ / "theirs";
    fs::create_directory(theirs);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 0777), 0);
    fs::create_directory_symlink(theirs, folder_ / "link");
    folders = {theirs, folder_ / "link"};
  } else {
    folders = {"/"};
  }
  for (const fs::path& folder : folders) {
    const unsigned mode = ModeOf(folder);
    try {
      Journal journal(folder.string(), Journal::Action::kRun, "Rodorivero", "");
      ADD_FAILURE() << "journal made in " << folder;
    } catch (const JournalError& e) {
      EXPECT_NE(std::string(e.what()).find("the folder " + folder.string() + " belongs to another user"),
                std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("Nothing was changed in the database."), std::string::npos) << e.what();
    }
    EXPECT_EQ(ModeOf(folder), mode) << folder;
    EXPECT_EQ(JournalsIn(folder), 0) << folder;
  }
}
#endif

#ifndef _WIN32
TEST(JournalFolderTest, FollowsXdgStateHomeWhereItIsAbsolute) {
  const char* saved = std::getenv("XDG_STATE_HOME");
  const std::string restore = saved ? saved : "";
  setenv("XDG_STATE_HOME", "/srv/state", 1);
  EXPECT_EQ(JournalFolder(), "/srv/state/kelvarin-repair-indexes");
  setenv("XDG_STATE_HOME", "relative/state", 1);
  EXPECT_EQ(JournalFolder(), std::string(std::getenv("HOME")) + "/.local/state/kelvarin-repair-indexes");
  if (saved) {
    setenv("XDG_STATE_HOME", restore.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
}
#endif

}  // namespace
