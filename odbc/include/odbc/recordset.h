#ifndef KRI_ODBC_RECORDSET_H_
#define KRI_ODBC_RECORDSET_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "odbc/connection.h"
#include "odbc/value.h"

namespace odbc {

// The one combination of Open arguments the layer offers: a keyset cursor
// with optimistic locking, opened synchronously.
inline constexpr int kOpenKeyset = 1;
inline constexpr int kLockOptimistic = 3;
inline constexpr int kCmdUnspecified = -1;

class Recordset;

// One column of the record set's current row. Obtained from
// Recordset::Fields(); valid while the record set stays open.
class Field {
 public:
  // The column's name as the driver reports it (psqlODBC lower-cases).
  const std::string& Name() const { return name_; }
  // The current row's value: the pending one if the row has been changed.
  odbc::Value Value() const;
  // Takes source's current value (null included) as this field's new value,
  // pending until Recordset::Update. Throws Error (kind kInexactValue) when
  // the column cannot hold exactly that value, naming the row, the value and
  // what the column would have held; nothing is then pending.
  void SetValue(const Field& source);
  void SetValue(const odbc::Value& value);

 private:
  friend class Recordset;
  Field(Recordset* owner, std::size_t index, std::string name) : owner_(owner), index_(index), name_(std::move(name)) {}
  Recordset* owner_;
  std::size_t index_;
  std::string name_;
};

class FieldList {
 public:
  std::size_t Count() const { return fields_.size(); }
  // The field of that name: an exact match first, else one that differs only
  // in letter case. Throws Error when there is none.
  Field& Item(std::string_view name);
  Field& Item(std::size_t index);

 private:
  friend class Recordset;
  std::vector<Field> fields_;
  std::string table_;
};

// The rows one SELECT statement yields, with keyset semantics on every
// driver, and each row written back on its own with optimistic locking.
//
// Open reads the whole selection into memory: the rows and their number are
// fixed from then on, and a row whose values change during the walk stays in
// the walk and is not met a second time. Each row carries its identity: the
// table's primary key from the catalog or, where the table has none, the
// engine's row id (SQLite rowid, PostgreSQL ctid); on MariaDB without a key,
// the row's selected values with LIMIT 1.
//
// The statement is sent as given, with the identity columns it lacks added to
// its select list. It must select plain columns of one table; any other
// shape is refused by Open with an Error that says why.
//
// Update writes the current row at once by its own UPDATE, in autocommit.
// Its WHERE holds the row's identity and every value the row was read with,
// so a change another user made meanwhile is never overwritten: Update then
// throws an Error saying the row was changed or deleted since it was read.
//
// Not copyable; not thread-safe. Destroying an open record set releases it
// without saving a pending change.
class Recordset {
 public:
  Recordset();
  ~Recordset();
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  // Runs source on active_connection and stands on the first row, or at the
  // end when there is none. Only kOpenKeyset, kLockOptimistic and
  // kCmdUnspecified are accepted; anything else is refused, not approximated.
  void Open(std::string_view source, Connection& active_connection, int cursor_type, int lock_type,
            int options = kCmdUnspecified);
  bool IsOpen() const;

  // The number of rows in the selection, fixed at Open.
  std::int32_t RecordCount() const;
  // True once the walk has gone past the last row. (Not named EOF: that is
  // a macro of the C library.)
  bool Eof() const;
  FieldList& Fields();

  // Writes the current row's pending changes now; does nothing if there are none.
  void Update();
  // True where the last Update wrote nothing because the row held exactly
  // the values it was to be given already (another session wrote them
  // meanwhile, or the engine counts a write of equal values as no change).
  bool UpdateFoundValuesHeld() const;
  // Moves to the next row, first writing a pending change as Update does.
  void MoveNext();
  // Closes the selection, discarding a pending change; the object can be
  // opened again.
  void Close();

  // How the layer tells this selection's rows apart when it writes them (see
  // IdentityProvesRow for the column it adds),
  // fixed at Open: the names of the identity columns, without quotes (the
  // table's key columns, "rowid" on SQLite, "ctid" on PostgreSQL), or, where
  // the table has no identity (MariaDB without a key), the selected columns
  // themselves, and IdentityIsValues() is true.
  const std::vector<std::string>& IdentityColumns() const;
  bool IdentityIsValues() const;
  // The current row's value of IdentityColumns()[k] as it finds the row now:
  // after an Update, the identity of the row as written (a PostgreSQL ctid
  // changes with every write; selected values are the values written).
  odbc::Value IdentityValue(std::size_t k) const;
  // Whether the identity proves that a row found by it is the row it was:
  // the table's key does. A locator (SQLite rowid, PostgreSQL ctid) does
  // not by itself, as another row may stand in its place once the table is
  // rewritten, nor do values another row may hold; so the layer adds to it,
  // as its last identity column, what only that row shows: on PostgreSQL
  // "xmin", the transaction that wrote the tuple (as its Update left it); on
  // SQLite and MariaDB "row digest", a digest of every column of the row,
  // selected or not (64-bit FNV-1a: it tells rows apart, it resists no one
  // who forges them), the other columns as read, which Update also requires
  // them still to hold. False where the layer knows no such way (a driver's
  // row id on another engine): no found row is then proven the same.
  bool IdentityProvesRow() const;
  // Discards the current row's pending change, as if no field had been set.
  void CancelUpdate();

 private:
  friend class Field;
  struct State;
  State& OpenState(const char* operation) const;
  odbc::Value CurrentValue(std::size_t index) const;
  void SetPending(std::size_t index, const odbc::Value& value, const std::string* source_name);
  std::string DescribeCurrentRow() const;

  std::unique_ptr<State> state_;
  FieldList fields_;
};

}  // namespace odbc

#endif  // KRI_ODBC_RECORDSET_H_
