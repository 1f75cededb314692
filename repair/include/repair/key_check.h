#ifndef KRI_REPAIR_KEY_CHECK_H_
#define KRI_REPAIR_KEY_CHECK_H_

#include <cstdint>
#include <string>

#include "odbc/connection.h"
#include "odbc/recordset.h"
#include "odbc/value.h"
#include "repair/connection_settings.h"
#include "repair/index_list.h"
#include "repair/index_repair.h"

// Whether a key given this source value stays broken: a run writes the
// source as it is, so a null source keeps a null key null (or makes a zero
// key null), and a source that is the number 0 (an integer, an approximate
// number, or an exact decimal's text such as "0.00") makes the key 0 again.
bool SourceLeavesKeyBroken(const odbc::Value& source);

// What a run would do to one table. The counts are the row counts of the
// run's own two selections (ZeroKeySelection, NullKeySelection), so they
// are what a run selects, whatever the key column's type makes of "= 0";
// the *_unfixable ones are the rows of each whose source leaves the key
// broken (SourceLeavesKeyBroken).
struct KeyCount {
  enum class Selection { kNone, kZeroKeys, kNullKeys };
  std::int32_t zero_keys = 0;
  std::int32_t null_keys = 0;
  std::int32_t zero_unfixable = 0;
  std::int32_t null_unfixable = 0;
  // The zero keys whose source is 0: a run writes 0 again, so the zero
  // selection never empties and no run takes this table's null keys.
  std::int32_t zero_source_zero = 0;

  // The run's rule: the zero keys when there are any, else the null keys.
  Selection selection() const {
    if (zero_keys > 0) return Selection::kZeroKeys;
    return null_keys > 0 ? Selection::kNullKeys : Selection::kNone;
  }
  // A run writes every row it selects, also one whose source is 0 or null.
  std::int32_t rows_to_write() const { return zero_keys > 0 ? zero_keys : null_keys; }
  // Of those, the rows whose key the write leaves 0 or null.
  std::int32_t rows_left_broken() const { return zero_keys > 0 ? zero_unfixable : null_unfixable; }
  std::int32_t rows_repaired() const { return rows_to_write() - rows_left_broken(); }
  // Null keys that no run reaches while the zero keys whose source is 0 stay.
  std::int32_t null_keys_blocked() const { return zero_source_zero > 0 ? null_keys : 0; }
};

// Where a check stands, told as it goes, so that what was counted is shown
// before an error ends it.
class CheckReport {
 public:
  virtual ~CheckReport() = default;
  // The connection is open; read_only says whether the driver or the
  // database took the read-only mode it was asked for.
  virtual void Connected(bool read_only) = 0;
  virtual void Counting(const IndexDefinition& index) = 0;
  virtual void Counted(const IndexDefinition& index, const KeyCount& count) = 0;
};

// Counts one table on an open connection: opens both selections, reads
// every row's source and closes them. Writes nothing.
template <class Recordset, class Connection>
KeyCount CountKeys(const IndexDefinition& index, Connection& connection) {
  KeyCount count;
  Recordset records;
  // The rows of one selection, and those of them whose source leaves the
  // key broken (source_zero: of these, the ones whose source is not null).
  const auto count_selection = [&](const std::string& selection, std::int32_t& rows, std::int32_t& unfixable,
                                   std::int32_t* source_zero) {
    records.Open(selection, connection, odbc::kOpenKeyset, odbc::kLockOptimistic, odbc::kCmdUnspecified);
    rows = records.RecordCount();
    if (rows > 0) {
      auto& source = records.Fields().Item(index.SourceColumn);
      for (; !records.Eof(); records.MoveNext()) {
        const odbc::Value value = source.Value();
        if (!SourceLeavesKeyBroken(value)) continue;
        ++unfixable;
        if (source_zero && !value.IsNull()) ++*source_zero;
      }
    }
    records.Close();
  };
  count_selection(ZeroKeySelection(index), count.zero_keys, count.zero_unfixable, &count.zero_source_zero);
  count_selection(NullKeySelection(index), count.null_keys, count.null_unfixable, nullptr);
  return count;
}

// The check: one connection with settings, asked to be read-only, then each
// table of IndexList in run order, then Close. It sends no statement but
// SELECTs of its own (the data layer sets up the session as for a run: the
// engine's wait bounds). Any error leaves at once as an exception, as in a
// run; nothing has been written.
void CheckKeys(const ConnectionSettings& settings, CheckReport& report);

template <class Recordset, class Connection>
void CheckKeysWith(const ConnectionSettings& settings, CheckReport& report) {
  Connection connection;
  connection.Open(settings.DataSource, settings.UserName, settings.Password, odbc::kConnectUnspecified);
  report.Connected(connection.RequestReadOnly());
  for (const IndexDefinition& index : IndexList) {
    report.Counting(index);
    report.Counted(index, CountKeys<Recordset>(index, connection));
  }
  connection.Close();
}

#endif  // KRI_REPAIR_KEY_CHECK_H_
