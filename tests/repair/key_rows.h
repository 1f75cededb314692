#ifndef KRI_TESTS_REPAIR_KEY_ROWS_H_
#define KRI_TESTS_REPAIR_KEY_ROWS_H_

// The eleven tables as (source, key) rows, written to a database and read
// back through "another user's" connection, and the rule a run applies to
// them: for the runs through drivers of every kind.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "database.h"
#include "repair/index_list.h"

namespace kri_test {

// A value as the driver spells it; nullopt is null.
using Cell = std::optional<std::string>;
struct KeyRow {
  Cell source, key;
  bool operator==(const KeyRow&) const = default;
};
// Table name -> its rows, in insertion order.
using KeyTables = std::map<std::string, std::vector<KeyRow>>;

inline std::string Sql(const Cell& cell) { return cell ? *cell : "NULL"; }

inline const IndexDefinition& IndexOf(const std::string& table) {
  for (const IndexDefinition& index : IndexList) {
    if (index.TableName == table) return index;
  }
  throw std::runtime_error("no table " + table + " in the index list");
}

// Creates the eleven tables afresh (source and key of type, and Seq for
// the order of insertion) and inserts tables' rows.
inline void WriteKeyTables(odbc::Connection& connection, const KeyTables& tables,
                           const std::string& type = "INTEGER") {
  CreateIndexTables(connection, type, ", Seq INTEGER NOT NULL");
  for (const auto& [table, rows] : tables) {
    const IndexDefinition& index = IndexOf(table);
    int seq = 0;
    for (const KeyRow& row : rows) {
      Execute(connection, "INSERT INTO " + table + " (" + std::string(index.SourceColumn) + ", " +
                              std::string(index.KeyColumn) + ", Seq) VALUES (" + Sql(row.source) + ", " +
                              Sql(row.key) + ", " + std::to_string(++seq) + ")");
    }
  }
}

// A table's rows in insertion order.
inline std::vector<KeyRow> KeyTableContents(odbc::Connection& connection, const std::string& table) {
  const IndexDefinition& index = IndexOf(table);
  std::vector<KeyRow> rows;
  for (const Row& row : Query(connection, "SELECT " + std::string(index.SourceColumn) + ", " +
                                              std::string(index.KeyColumn) + " FROM " + table + " ORDER BY Seq")) {
    rows.push_back({row[0], row[1]});
  }
  return rows;
}

// A table's rows as one run leaves them: its zero keys take their source,
// or where it has none its null keys do.
inline std::vector<KeyRow> RepairedOnce(std::vector<KeyRow> rows) {
  bool zeros = false;
  for (const KeyRow& row : rows) zeros = zeros || row.key == Cell("0");
  for (KeyRow& row : rows) {
    if (zeros ? row.key == Cell("0") : !row.key) row.key = row.source;
  }
  return rows;
}

}  // namespace kri_test

#endif  // KRI_TESTS_REPAIR_KEY_ROWS_H_
