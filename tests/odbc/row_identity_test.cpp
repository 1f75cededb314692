// Which unique index tells the rows of a table apart, chosen from the rows
// SQLStatistics and SQLColumns answered.

#include "detail/row_identity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using odbc::detail::StatisticsRow;

// Builds one catalog row as the driver would report it: one column of one index, with its place in
// that index counted from 1. The defaults describe a unique index, so a case spells out only what
// departs from that.
StatisticsRow Row(const char* index, long position, const char* column, long non_unique = SQL_FALSE,
                  long type = SQL_INDEX_OTHER) {
  return {non_unique, index, type, position, column};
}

TEST(RowIdentityTest, AUniqueIndexIsTakenOnlyWhereNoneOfItsColumnsHoldsNull) {
  StatisticsRow table_statistics;
  table_statistics.type = SQL_TABLE_STAT;  // the table's own row: no index, no column
  StatisticsRow no_answer = Row("ux_odd", 1, "lngIndex");
  no_answer.non_unique.reset();  // NON_UNIQUE did not read as a number
  // The list not_null names the columns that cannot hold null, and an empty chosen means that no
  // index is fit to identify a row.
  struct Case {
    const char* what;
    std::vector<StatisticsRow> rows;
    std::vector<std::string> not_null;
    std::vector<std::string> chosen;
  };
  // A unique index commonly admits several rows with null in it, so one nullable column rules out
  // the whole index. In the fifth case ux_a fails on b and the choice moves on to ux_c. Names are
  // matched without regard to case or quotes, but returned as the catalog wrote them.
  const Case cases[] = {
      {"a one-column index", {table_statistics, Row("ux_id", 1, "lngIndex")}, {"lngIndex"}, {"lngIndex"}},
      {"columns in index order", {Row("ux", 2, "b"), Row("ux", 1, "a")}, {"a", "b"}, {"a", "b"}},
      {"a nullable second column", {Row("ux", 1, "a"), Row("ux", 2, "b")}, {"a"}, {}},
      {"a nullable first column", {Row("ux", 1, "b"), Row("ux", 2, "a")}, {"a"}, {}},
      {"the next index where the first has a nullable column",
       {Row("ux_a", 1, "a"), Row("ux_a", 2, "b"), Row("ux_c", 1, "c")}, {"a", "c"}, {"c"}},
      {"an expression index (no column)", {Row("ux", 1, "")}, {"a"}, {}},
      {"a non-unique index", {Row("ix", 1, "a", SQL_TRUE)}, {"a"}, {}},
      {"NON_UNIQUE not told", {no_answer}, {"lngIndex"}, {}},
      {"the catalog's case and quotes", {Row("ux", 1, "\"LNGINDEX\"")}, {"lngIndex"}, {"\"LNGINDEX\""}},
      {"no column never null", {Row("ux", 1, "a")}, {}, {}},
      {"no index", {}, {"a"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(odbc::detail::ChooseUniqueIndex(c.rows, c.not_null), c.chosen);
  }
}

TEST(RowIdentityTest, IdentityColumnsAreUsedWhereSelectedAndAddedQuotedElse) {
  // The numbers in result_columns count from 0 and follow the order of the key, not that of the
  // select list.
  struct Case {
    const char* what;
    std::vector<std::string> selected;
    std::vector<std::string> key;
    const char* quote;
    std::vector<std::size_t> result_columns;
    std::vector<std::string> added, where_names;
  };
  // Added columns come after the selected ones: two selected and two added give positions 2 and 3.
  // With Rev selected and the key Id, Rev, the added Id lands at 1 and Rev is found at 0, hence
  // {1, 0}.
  const Case cases[] = {
      {"selected", {"Id", "lngIndex"}, {"lngIndex"}, "\"", {1}, {}, {"lngIndex"}},
      {"selected in another case, named as the statement writes it", {"LNGINDEX"}, {"lngIndex"}, "\"", {0}, {},
       {"LNGINDEX"}},
      {"selected quoted", {"`Id`"}, {"Id"}, "`", {0}, {}, {"`Id`"}},
      {"not selected: added after the select list", {"lngIndex", "lngSource"}, {"Id", "Rev"}, "\"", {2, 3},
       {"\"Id\"", "\"Rev\""}, {"\"Id\"", "\"Rev\""}},
      {"one selected, one added", {"Rev"}, {"Id", "Rev"}, "`", {1, 0}, {"`Id`"}, {"`Id`", "Rev"}},
      {"a quote in the name doubled", {"x"}, {"a\"b"}, "\"", {1}, {"\"a\"\"b\""}, {"\"a\"\"b\""}},
      {"no identifier quote", {"x"}, {"Id"}, "", {1}, {"Id"}, {"Id"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The quote character is the one connection setting this test fills in; an empty one leaves
    // added names bare.
    odbc::detail::ConnectionState connection;
    connection.identifier_quote = c.quote;
    odbc::detail::SelectStatement statement;
    statement.columns = c.selected;
    statement.table = "tblDocument";
    const odbc::detail::RowIdentity identity = odbc::detail::IdentityOfColumns(
        connection, statement, odbc::detail::RowIdentity::Kind::kPrimaryKey, c.key);
    EXPECT_EQ(identity.kind, odbc::detail::RowIdentity::Kind::kPrimaryKey);
    EXPECT_EQ(identity.result_columns, c.result_columns);
    EXPECT_EQ(identity.added_columns, c.added);
    EXPECT_EQ(identity.where_names, c.where_names);
  }
}

}  // namespace
