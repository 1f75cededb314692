#ifndef KRI_REPAIR_JOURNAL_H_
#define KRI_REPAIR_JOURNAL_H_

// The journal of a run: what it changed, row by row, in a file of its own.
//
// A journal is UTF-8 CSV (RFC 4180: fields with a comma, a quote or a line
// break in quotes, quotes doubled, lines ended by CRLF) that a spreadsheet
// opens. Every line is a record whose first field names its kind:
//
//   journal,KelvarinRepairIndexes,1           the format and its version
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
//   row,TABLE,OLD KEY,NEW KEY,IDENTITY VALUE...   a row written: its identity as it finds the row after the write
//   left,TABLE,WHY,KEY NOW,KEY,IDENTITY VALUE...  (undo) a row left alone, and why
//   done,TABLE,ROWS WRITTEN                   the table's end
//   end,finished | stopped | failed,TEXT      the outcome; a journal without it was cut short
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
// The writer buffers and writes out by the clock (at most every
// kFlushInterval), at the end of each table, and at the end record. A write
// that fails throws JournalError from the call that found it; the journal
// then takes nothing more.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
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

class Journal {
 public:
  enum class Action { kWindow, kRun, kUndo };
  enum class Outcome { kFinished, kStopped, kFailed };
  static constexpr std::chrono::milliseconds kFlushInterval{100};
  static constexpr int kKept = 100;  // journals kept in the folder, the newest

  // Creates a new journal in folder (made where missing), named
  // run-YYYYMMDDTHHMMSS.mmmZ-PID-N.csv (undo-... for an undo), writes its
  // header and removes the oldest journals of ours beyond kKept. Throws
  // JournalError when it cannot be created: nothing has been touched then.
  Journal(const std::string& folder, Action action, const std::string& data_source, const std::string& user_name,
          const std::string& undone_journal = "");
  // Writes out what is buffered, without an end record.
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  const std::string& path() const { return path_; }
  bool ended() const { return ended_; }

  void Connected(const odbc::Connection::DriverInfo& driver);
  // The same, and the database record.
  void Connected(const odbc::Connection::DriverInfo& driver, const odbc::Connection::DatabaseIdentity& database);
  // A table's selection, once opened, with the identity its rows are told apart by.
  void BeginTable(const IndexDefinition& index, const std::string& selection, const odbc::Recordset& records);
  // The current row of records, just written: its key was old_key and is new_key.
  void Row(const odbc::Recordset& records, const odbc::Value& old_key, const odbc::Value& new_key);
  // A row an undo left alone.
  void Left(const std::string& why, const odbc::Value& key_now, const odbc::Value& key,
            const std::vector<odbc::Value>& identity);
  // The table's end, written out at once.
  void EndTable(std::int64_t rows_written);
  // The end record, written out at once; the journal takes nothing after it.
  void End(Outcome outcome, const std::string& text);

 private:
  void Line(std::initializer_list<std::string_view> fields);
  void AddField(std::string_view field);
  void AddValue(const odbc::Value& value);
  void AddInteger(std::int64_t value);
  void EndLine();
  void FlushIfDue();
  void Flush();

  std::string path_;
  std::FILE* file_ = nullptr;
  std::string buffer_;
  std::string table_;
  std::string row_start_;  // "row,TABLE" as written: the same for every row of a table
  bool first_field_ = true;
  bool ended_ = false;
  bool broken_ = false;
  unsigned rows_since_clock_read_ = 0;
  std::chrono::steady_clock::time_point last_flush_;
};

// A journal read back, for an undo.
struct JournalContents {
  struct Row {
    // Written: its UPDATE done; intended: recorded before its UPDATE, with
    // no word after (the run was stopped around it); already held: the run
    // found it holding its value and wrote nothing.
    enum class State { kWritten, kIntended, kAlreadyHeld } state = State::kWritten;
    int line = 0;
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
};

// Reads the journal at path (UTF-8). Throws JournalError, naming the line,
// for a file that is not a journal of this format or a record it cannot read
// exactly. A last line cut short (no line end: the writer was killed) is
// passed over.
JournalContents ReadJournal(const std::string& path);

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
  void Row(const A&...) {}
  template <class... A>
  void EndTable(const A&...) {}
  template <class... A>
  void End(const A&...) {}
};

#endif  // KRI_REPAIR_JOURNAL_H_
