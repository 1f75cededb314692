#ifndef KRI_REPAIR_JOURNAL_H_
#define KRI_REPAIR_JOURNAL_H_

// The journal of a run: what it changed, row by row, in a file of its own.
//
// A journal is UTF-8 CSV (RFC 4180: fields with a comma, a quote or a line
// break in quotes, quotes doubled, lines ended by CRLF) that a spreadsheet
// opens. Every line is a record whose first field names its kind:
//
//   journal,KelvarinRepairIndexes,3           the format and its version (1: no intent and held records;
//                                             2: an end record without the totals)
//   time,2026-12-19T03:41:01Z                 the start, UTC
//   action,run | window | undo[,JOURNAL]      what made it; an undo names the journal it undid
//   program,KelvarinRepairIndexes 2.0.0.5
//   data source,Rodorivero
//   user,NAME                                 empty: the credentials stored with the data source
//   values,...                                how values are written (below)
//   driver,NAME,VERSION                       once connected
//   dbms,NAME,VERSION
//   database,FIELD,VALUE,...                  what tells the database apart from any other (below)
//   table,TABLE,KEY COLUMN,ROWS SELECTED,SELECTION,values|key,IDENTITY COLUMN...
//   intent,TABLE,OLD KEY,NEW KEY,IDENTITY VALUE...  a row about to be written: its identity as read, before its UPDATE
//   row,TABLE,OLD KEY,NEW KEY,IDENTITY VALUE...     a row written: its identity as it finds the row after the write
//   held,TABLE,OLD KEY,NEW KEY,IDENTITY VALUE...    a row found holding the new key already: not written by this run
//   left,TABLE,WHY,KEY NOW,KEY,IDENTITY VALUE...    (undo) a row left alone, and why
//   done,TABLE,ROWS WRITTEN                   the table's end
//   end,finished | stopped | failed,TEXT,ROWS WRITTEN,TABLE,ROWS WRITTEN,...
//                                             the outcome, and the rows written (an undo: put back) in all
//                                             and in each table begun, in order; a journal without it was
//                                             cut short
//
// A run writes each row's intent before its UPDATE and its row (or held)
// record after it: a row with an intent and nothing after it may or may not
// have been written (the run was killed between the two).
//
// The identity is the table's key ("key": primary key, SQLite rowid,
// PostgreSQL ctid) or, where the table has none, every selected value
// ("values"); with a rowid, a ctid or values, its last column is what proves
// the row (Recordset::IdentityProvesRow: "xmin", "row digest"). A value is
// written as: null (SQL null), an integer in digits,
// r:NUMBER (approximate, 17 digits), t:TEXT, x:HEX (bytes). So that no
// spreadsheet takes a field for a formula, a field that starts with = + - @
// or ' (or a tab or CR) gets a ' put before it; a reader takes one leading '
// away from every field.
//
// The database record names the database itself, not the data source,
// whose name may reach another database tomorrow: pairs of a field's name
// and its value, as odbc::Connection::Database() gives them (SQLite: its
// file; PostgreSQL: the server's system identifier, the database and its
// oid; MariaDB: the server and the database). An undo refuses a journal
// whose database record is not that of the database it reaches.
//
// Whole records only reach the file, each handed to the system at once (so
// that a killed program loses none it wrote): the header, each intent
// together with the row record before it, the table's end, the end record;
// the records of an undo at least every kFlushInterval. The file is mapped,
// its space reserved ahead a chunk at a time: a killed program's file ends
// in NULs after its last record, which a reader passes over. A
// write that fails or is cut short is cut back off the file, so that it ends
// with a whole record, and throws JournalError from the call that found it,
// with the records the file lacks in the journal's own format between the
// lines kLackedRecordsStart and kLackedRecordsEnd; the journal then takes
// nothing more.
//
// Journals kept: at most kKept of ours in the folder. A new journal removes
// the oldest beyond that which list no row (no intent or row record); only
// a journal that lists rows, at its end, removes the oldest that do.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "odbc/connection.h"
#include "odbc/recordset.h"
#include "odbc/value.h"
#include "repair/index_list.h"

class JournalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder journals go to: $XDG_STATE_HOME/kelvarin-repair-indexes (by
// default ~/.local/state/kelvarin-repair-indexes) on Linux,
// %LOCALAPPDATA%\KelvarinRepairIndexes on Windows. UTF-8.
std::string JournalFolder();

// Where a journal's bytes go: a file for real, a fake one in tests.
class JournalSink {
 public:
  virtual ~JournalSink() = default;
  // Appends up to size bytes; returns how many were taken (fewer: a short
  // write, to be called again for the rest), or 0 with *error set (an errno
  // value) where none could be.
  virtual std::size_t Write(const char* data, std::size_t size, int* error) = 0;
  // Cuts the file back to its first size bytes; false with *error set where it cannot.
  virtual bool Cut(std::uint64_t size, int* error) = 0;
};

// Where a journal is read from: a file for real, bytes in tests.
class JournalSource {
 public:
  virtual ~JournalSource() = default;
  // Reads up to size bytes into data; 0 at the end. Throws JournalError.
  virtual std::size_t Read(char* data, std::size_t size) = 0;
};

class Journal {
 public:
  enum class Action { kWindow, kRun, kUndo };
  enum class Outcome { kFinished, kStopped, kFailed };
  static constexpr std::chrono::milliseconds kFlushInterval{100};
  // Journals kept in the folder, the newest; those that changed nothing go first.
  static constexpr int kKept = 100;

  // Creates a new journal in folder (made where missing), named
  // run-YYYYMMDDTHHMMSS.mmmZ-PID-N.csv (undo-... for an undo), writes its
  // header and removes the oldest journals of ours beyond kKept that hold
  // no row. Throws JournalError when it cannot be created: nothing has been
  // touched then.
  Journal(const std::string& folder, Action action, const std::string& data_source, const std::string& user_name,
          const std::string& undone_journal = "");
  // A journal written to sink, named name in its errors; no folder, no
  // journals removed.
  Journal(std::unique_ptr<JournalSink> sink, const std::string& name, Action action, const std::string& data_source,
          const std::string& user_name, const std::string& undone_journal = "");
  // Writes out what is buffered, without an end record.
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  const std::string& path() const { return path_; }
  bool ended() const { return ended_; }
  Action action() const { return action_; }

  // The rows written so far (an undo's: put back), each Row a row, in each
  // table begun, in order; a row found held is not one. The end record
  // carries them.
  struct TableTotal {
    std::string table;
    std::int64_t rows = 0;
  };
  const std::vector<TableTotal>& Totals() const { return totals_; }
  std::int64_t RowsWritten() const { return rows_written_; }

  void Connected(const odbc::Connection::DriverInfo& driver);
  // The same, and the database record.
  void Connected(const odbc::Connection::DriverInfo& driver, const odbc::Connection::DatabaseIdentity& database);
  // A table's selection, once opened, with the identity its rows are told apart by.
  void BeginTable(const IndexDefinition& index, const std::string& selection, const odbc::Recordset& records);
  // The current row of records, about to be written: its key is old_key and
  // is to be new_key. In the file when it returns; throws JournalError where
  // it cannot be, also once the journal takes nothing more.
  void Intent(const odbc::Recordset& records, const odbc::Value& old_key, const odbc::Value& new_key);
  // The current row of records, just written: its key was old_key and is new_key.
  void Row(const odbc::Recordset& records, const odbc::Value& old_key, const odbc::Value& new_key);
  // The current row of records, found holding new_key already: not written.
  void Held(const odbc::Recordset& records, const odbc::Value& old_key, const odbc::Value& new_key);
  // A row an undo left alone.
  void Left(const std::string& why, const odbc::Value& key_now, const odbc::Value& key,
            const std::vector<odbc::Value>& identity);
  // The table's end, written out at once.
  void EndTable(std::int64_t rows_written);
  // The end record, written out at once; the journal takes nothing after
  // it. A journal that wrote a row then also removes the oldest journals
  // beyond kKept that still exceed it, those that changed nothing first.
  void End(Outcome outcome, const std::string& text);

 private:
  void Header(Action action, const std::string& data_source, const std::string& user_name,
              const std::string& undone_journal);
  void Line(std::initializer_list<std::string_view> fields);
  void AddField(std::string_view field);
  void AddValue(const odbc::Value& value);
  void AddInteger(std::int64_t value);
  void AddRow(std::string_view start, const odbc::Recordset& records, const odbc::Value& old_key,
              const odbc::Value& new_key);
  void EndLine();
  void FlushIfDue();
  void Flush();

  std::string path_;
  Action action_ = Action::kRun;
  std::vector<TableTotal> totals_;
  std::int64_t rows_written_ = 0;
  std::string time_;    // the start, as the time record has it
  std::string folder_;  // empty: removes no journals
  std::unique_ptr<JournalSink> sink_;
  std::uint64_t written_ = 0;  // bytes in the file, all whole records
  std::string buffer_;
  std::string table_;
  std::string table_field_;  // ",TABLE" as written: the same for every row of a table
  bool first_field_ = true;
  bool ended_ = false;
  bool broken_ = false;
  bool changed_ = false;  // an intent or row record was written
  unsigned rows_since_clock_read_ = 0;
  std::chrono::steady_clock::time_point last_flush_;
};

// The lines a report of a journal that cannot be written puts around the
// records the journal lacks.
inline constexpr const char* kLackedRecordsStart = "--- records the journal lacks ---";
inline constexpr const char* kLackedRecordsEnd = "--- end of the records the journal lacks ---";

// A journal read back, for an undo.
struct JournalContents {
  struct Row {
    // kWritten: the row record (it was written); kIntended: only its intent
    // (the run ended between the two: it may or may not have been written);
    // kAlreadyHeld: found holding the new key already, not written by the run.
    enum class State { kWritten, kIntended, kAlreadyHeld } state = State::kWritten;
    int line = 0;  // where its first record starts
    odbc::Value old_key, new_key;
    std::vector<odbc::Value> identity;
  };
  struct Table {
    std::string name, key_column;
    bool identity_is_values = false;
    std::vector<std::string> identity_columns;
    std::vector<Row> rows;
  };
  std::string time, action, data_source, dbms_name;
  bool has_database = false;                // has its database record
  odbc::Connection::DatabaseIdentity database;  // and what it says
  std::vector<Table> tables;  // in the order the run met them
  bool complete = false;      // has its end record
  std::string outcome;        // the end record's outcome, where complete
  std::string outcome_text;   // and its text
  // The end record's totals, where it has them (format 3 on).
  bool has_totals = false;
  std::int64_t rows_written = 0;
  std::vector<std::pair<std::string, std::int64_t>> table_totals;
};

// Reads the journal at path (UTF-8), a regular file, streamed: memory grows
// with the rows it lists, not with the file; formats 1 to 3. Throws
// JournalError, naming the line, for a file that is not a journal of these
// formats or a record it cannot read exactly (a NUL, a quote never closed, a
// record of an unknown kind or with too few fields, a header record missing,
// a record longer than kMaxJournalRecord, an end record whose totals are no
// counts or do not add up). A last line cut short (no line end, no line
// break in it: the writer was stopped mid-write) is passed over.
JournalContents ReadJournal(const std::string& path);
// The same from source, named name in its errors.
JournalContents ReadJournal(JournalSource& source, const std::string& name);
inline constexpr std::size_t kMaxJournalRecord = 16u << 20;

// One value as a journal writes it, and back; false where text is no value.
std::string JournalValueText(const odbc::Value& value);
bool ParseJournalValue(std::string_view text, odbc::Value* value);

// The recording the repair's walk makes when it has no journal.
struct NoJournal {
  template <class... A>
  void Connected(const A&...) {}
  template <class... A>
  void BeginTable(const A&...) {}
  template <class... A>
  void Intent(const A&...) {}
  template <class... A>
  void Row(const A&...) {}
  template <class... A>
  void Held(const A&...) {}
  template <class... A>
  void EndTable(const A&...) {}
  template <class... A>
  void End(const A&...) {}
};

#endif  // KRI_REPAIR_JOURNAL_H_
