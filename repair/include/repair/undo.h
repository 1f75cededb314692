#ifndef KRI_REPAIR_UNDO_H_
#define KRI_REPAIR_UNDO_H_

// Undo: puts back the old key of each row a run's journal proves the run
// wrote, and leaves every other row alone.
//
// The journal is input from outside, and may be damaged, edited, or of
// another database. Before anything is written:
//   - its tables and key columns must be those of the fixed index list, each
//     table once (CheckUndoJournal);
//   - every old key must be one a run can have replaced: 0 or null, read as
//     the key column's own type: an integer 0, or where the column keeps
//     text or exact decimals (the run read its new key back as a text) the
//     text "0" or "0.00"; nothing else (no other text, no real, no bytes
//     ever goes into a key); one that is not refuses the whole journal,
//     with its line. An
//     undo's own journal, undone, repairs again: its old keys are integers
//     or null, and each is put back only where it is the value the row's
//     source column holds now, which a repair would write;
//   - the journal must name its database (the `database` record) and that
//     must be the database the data source reaches now, as must its DBMS
//     (CheckUndoDatabase). A journal without those records is refused: it
//     cannot be proven to belong here.
//
// A row is put back only where the journal proves it is the row the run
// wrote (JudgeUndoRows):
//   - its identity, as the data layer finds it now for that table, matches
//     the journal's exactly (each value compared as a value, the values of
//     several columns kept apart by their lengths), and
//   - its key holds the value the run wrote, and
//   - that identity proves the row (Recordset::IdentityProvesRow): the
//     table's primary key or unique index does by itself. A physical
//     locator does not: after a SQLite VACUUM or a PostgreSQL VACUUM FULL
//     another row may stand where the run's row stood. So the data layer
//     carries, with a locator, what only the row the run wrote can show: on
//     PostgreSQL the tuple's xmin as the run's UPDATE left it (a moved or a
//     new tuple has another), on SQLite (rowid) and MariaDB (the selected
//     values) a digest of every column of the row as the run left it (a row
//     in its place that differs in any column has another). Rows equal in
//     every column are interchangeable: where the identity is values, the n
//     rows the journal names with one identity are put back only where
//     exactly n rows hold it now (two rows alike are two rows); any other
//     number is left. A row that moved is then left alone, not searched for.
//   - Rows the run found already holding their value (kAlreadyHeld) are
//     never put back; they are counted apart. A row whose intent alone was
//     recorded (kIntended: the run was stopped around its UPDATE) and whose
//     key does not hold the new key was never written, and is passed over
//     silently; one whose key holds it is put back only where proven; one
//     not found is left and listed (its write may have changed what tells
//     it apart).
//
// Every row not put back is listed (a `left` record and a line of the
// report) with the reason, and the undo's exit status says rows were left.
//
// Written over the record-set interface (Open, Eof, MoveNext, Fields,
// Update, CancelUpdate, IdentityColumns, IdentityValue, IdentityIsValues,
// IdentityProvesRow, Close) like RepairIndex, so that the planning is tested
// with any data layer, and its rules (JudgeUndoRows) without one.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "odbc/connection.h"
#include "odbc/error.h"
#include "odbc/recordset.h"
#include "odbc/value.h"
#include "repair/index_list.h"
#include "repair/journal.h"

// What became, or would become, of one row of a journal.
struct UndoVerdict {
  enum class Kind {
    kRestore,     // proven: put back
    kLeft,        // left alone, listed, with why
    kPassedOver,  // never written by the run (an intent alone, or already held): counted apart
  };
  Kind kind = Kind::kLeft;
  std::string why;           // where left, in this run's language
  std::string recorded_why;  // the same in English, as the journal's left record has it
  odbc::Value key_now;  // the key it holds now, where found
  bool restore() const { return kind == Kind::kRestore; }
};

// One row of a table as an undo reads it: its identity as the data layer
// gives it, and its key.
struct UndoRowNow {
  std::vector<odbc::Value> identity;
  odbc::Value key;
  odbc::Value source;  // the index's source column
};

// The identity values as one exact key: each value's journal text, prefixed
// by its length, so that no two lists of values make the same key.
std::string UndoIdentityKey(const std::vector<odbc::Value>& identity);

// The rule, without a database: for each row of the journal's table, what
// an undo does with it, given every row the table holds now (rows the
// journal does not name are passed over) and whether the table's identity
// proves a row (Recordset::IdentityProvesRow). With repairs_again (the
// journal is an undo's), a row is put back only where its old key is the
// value its source column holds now.
// The verdicts of a row the undo leaves as it writes (RestoreTable): its key
// is no longer the one the run wrote; its source no longer holds the old
// key; the layer refused the write (e, a conflict or an inexact value); or
// no row of the journal's identity was found in the read.
UndoVerdict UndoLeftKeyChanged(const odbc::Value& now, const odbc::Value& written);
UndoVerdict UndoLeftSourceChanged(const odbc::Value& old_key, const odbc::Value& now);
UndoVerdict UndoLeftRefused(const odbc::Error& e, const odbc::Value& now);
UndoVerdict UndoLeftGone();

std::vector<UndoVerdict> JudgeUndoRows(const JournalContents::Table& table, const std::vector<UndoRowNow>& rows,
                                       bool identity_proves, bool repairs_again = false);
// Whether undoing journal repairs again: it is the journal of an undo.
bool UndoRepairsAgain(const JournalContents& journal);

// The journal's tables, each with its index, once checked: only tables and
// key columns of the index list, each table once, and every old key 0 or
// null. Throws JournalError naming the line otherwise; nothing has been
// read from or written to a database then.
std::vector<std::pair<const IndexDefinition*, const JournalContents::Table*>> CheckUndoJournal(
    const JournalContents& journal);

// Throws JournalError unless the journal names its DBMS and its database and
// both are the ones the connection reaches now.
void CheckUndoDatabase(const JournalContents& journal, const odbc::Connection::DriverInfo& driver,
                       const odbc::Connection::DatabaseIdentity& database, const std::string& data_source);

// A signal or a request to stop: the undo stops before its next row.
struct UndoStopped {};

// How far the writes of an undo got, for a report after an error: the rows
// put back, and whether a row's write was under way (its UPDATE may have
// been done when the error came).
struct UndoProgress {
  std::size_t put_back = 0;
  bool writing = false;
};

// The rows of one table of the journal, matched against the table as it is now.
struct UndoTablePlan {
  const IndexDefinition* index = nullptr;
  const JournalContents::Table* journal = nullptr;
  std::vector<UndoVerdict> verdicts;  // one per journal row
};

// "select Id,DocId from tblDocument": the whole table, named from the index list alone.
std::string UndoSelection(const IndexDefinition& index);
// Throws JournalError unless the data layer tells the table's rows apart by
// the columns the journal names (again: when reading it a second time).
void CheckUndoIdentity(const std::vector<std::string>& columns, bool values, const JournalContents::Table& table,
                       bool again);

// Reads the table and judges each of its rows in the journal (repairs_again:
// UndoRepairsAgain). stop() is asked before each row read; true throws
// UndoStopped.
template <class Recordset, class Connection, class Stop>
UndoTablePlan PlanUndoTable(const IndexDefinition& index, const JournalContents::Table& table, Connection& connection,
                            bool repairs_again, Stop&& stop) {
  UndoTablePlan plan;
  plan.index = &index;
  plan.journal = &table;
  Recordset records;
  records.Open(UndoSelection(index), connection, odbc::kOpenKeyset, odbc::kLockOptimistic, odbc::kCmdUnspecified);
  CheckUndoIdentity(records.IdentityColumns(), records.IdentityIsValues(), table, false);
  const std::vector<std::string>& columns = records.IdentityColumns();
  std::map<std::string, bool> named;
  for (const JournalContents::Row& row : table.rows) named[UndoIdentityKey(row.identity)] = true;
  std::vector<UndoRowNow> rows;
  auto& key = records.Fields().Item(index.KeyColumn);
  auto& source = records.Fields().Item(index.SourceColumn);
  for (; !records.Eof(); records.MoveNext()) {
    if (stop()) throw UndoStopped{};
    UndoRowNow row;
    row.identity.resize(columns.size());
    for (std::size_t k = 0; k < columns.size(); ++k) row.identity[k] = records.IdentityValue(k);
    if (named.count(UndoIdentityKey(row.identity)) == 0) continue;
    row.key = key.Value();
    row.source = source.Value();
    rows.push_back(std::move(row));
  }
  const bool proves = records.IdentityProvesRow();
  records.Close();
  plan.verdicts = JudgeUndoRows(table, rows, proves, repairs_again);
  return plan;
}

// Puts back the rows the plan allows, reading the table again; each row is
// written by the record set's own optimistic UPDATE (its identity and the
// key as read, which is the key the run wrote), one at a time, and recorded
// in journal; the others are recorded as left. Returns how many were put
// back. A verdict of a row that changed meanwhile becomes a left one.
// progress follows every write, for a report after an error.
template <class Recordset, class Connection, class Recorder, class Stop>
std::size_t RestoreUndoTable(UndoTablePlan& plan, Connection& connection, Recorder& journal, UndoProgress& progress,
                             bool repairs_again, Stop&& stop) {
  const IndexDefinition& index = *plan.index;
  const JournalContents::Table& table = *plan.journal;
  // Identity -> the journal rows to put back that hold it, in order.
  std::map<std::string, std::vector<std::size_t>> wanted;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    if (plan.verdicts[r].restore()) wanted[UndoIdentityKey(table.rows[r].identity)].push_back(r);
  }
  Recordset records;
  records.Open(UndoSelection(index), connection, odbc::kOpenKeyset, odbc::kLockOptimistic, odbc::kCmdUnspecified);
  // As the plan found it: a catalog that answered otherwise a moment ago is not guessed past.
  CheckUndoIdentity(records.IdentityColumns(), records.IdentityIsValues(), table, true);
  journal.BeginTable(index, UndoSelection(index), records);
  std::size_t restored = 0;
  std::vector<bool> done(table.rows.size(), false);
  const std::size_t identity_columns = records.IdentityColumns().size();
  std::vector<odbc::Value> identity(identity_columns);
  for (; !records.Eof() && !wanted.empty(); records.MoveNext()) {
    if (stop()) throw UndoStopped{};
    for (std::size_t k = 0; k < identity_columns; ++k) identity[k] = records.IdentityValue(k);
    const auto at = wanted.find(UndoIdentityKey(identity));
    if (at == wanted.end()) continue;
    const std::size_t r = at->second.front();
    at->second.erase(at->second.begin());
    if (at->second.empty()) wanted.erase(at);
    done[r] = true;
    const JournalContents::Row& row = table.rows[r];
    UndoVerdict& v = plan.verdicts[r];
    auto& key = records.Fields().Item(index.KeyColumn);
    const odbc::Value now = key.Value();
    if (!(now == row.new_key)) {
      v = UndoLeftKeyChanged(now, row.new_key);
      continue;
    }
    if (repairs_again && !(records.Fields().Item(index.SourceColumn).Value() == row.old_key)) {
      v = UndoLeftSourceChanged(row.old_key, now);
      continue;
    }
    try {
      key.SetValue(row.old_key);
      progress.writing = true;
      records.Update();
      progress.writing = false;
    } catch (const odbc::Error& e) {
      if (e.kind() != odbc::Error::Kind::kConflict && e.kind() != odbc::Error::Kind::kInexactValue) throw;
      progress.writing = false;  // nothing was written to it
      records.CancelUpdate();
      v = UndoLeftRefused(e, now);
      continue;
    }
    journal.Row(records, row.new_key, row.old_key);
    ++restored;
    ++progress.put_back;
  }
  records.Close();
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    UndoVerdict& v = plan.verdicts[r];
    if (v.restore() && !done[r]) {
      v = UndoLeftGone();
    }
    if (v.kind == UndoVerdict::Kind::kLeft) {
      journal.Left(v.recorded_why, v.key_now, table.rows[r].new_key, table.rows[r].identity);
    }
  }
  journal.EndTable(static_cast<std::int64_t>(restored));
  return restored;
}

#endif  // KRI_REPAIR_UNDO_H_
