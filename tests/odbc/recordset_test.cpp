// The record-set layer on the three real drivers: SQLite, PostgreSQL and
// MariaDB, each through unixODBC, with a second connection standing in for
// another user of the database.

#include "odbc/recordset.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database.h"
#include "detail/odbc_api.h"
#include "odbc/error.h"

namespace {

using kri_test::Execute;
using kri_test::ExecuteAll;
using kri_test::Query;
using kri_test::QueryValue;
using kri_test::Row;

using kri_test::S;

// Two sessions run against the engine given by the test parameter. The record set under test works
// on db_, while other_ builds the tables, plays the second user and reads the results back, so a
// value counts as saved once it shows outside the session that wrote it. Tables outlive a test,
// which is why the tests drop and create what they need before they open a selection.
class RecordsetTest : public testing::TestWithParam<kri_test::Engine> {
 protected:
  void SetUp() override {
    kri_test::OpenTestDatabase(db_, GetParam());
    kri_test::OpenTestDatabase(other_, GetParam());
  }

  // An entry of rows is a whole parenthesised tuple, spliced into the INSERT as it stands: "(3,
  // NULL, 'c')" stores a null DocId. An empty list leaves the table empty.
  void CreateDocuments(const std::vector<std::string>& rows) {
    kri_test::DropTable(other_, "tblDocument");
    Execute(other_, "CREATE TABLE tblDocument (Id BIGINT NOT NULL PRIMARY KEY, DocId BIGINT, Title VARCHAR(40))");
    for (const std::string& row : rows) Execute(other_, "INSERT INTO tblDocument (Id, DocId, Title) VALUES " + row);
  }

  // The keys of tblDocument by Id, as another user sees them now.
  std::vector<Row> Documents() { return Query(other_, "SELECT Id, DocId FROM tblDocument ORDER BY Id"); }

  // GoogleTest builds a new fixture for each test, so a session that one test makes read-only is
  // not handed on to the next.
  odbc::Connection db_;
  odbc::Connection other_;
};

using kri_test::OpenSelection;
using kri_test::RepairAll;

// Ids 0, 1 and 4 have DocId 0 and make up the walk. Id 2 holds 5, and Id 3 holds null, which SQL
// does not count as equal to 0.
TEST_P(RecordsetTest, ZeroSelectionWalksFixedRowsAndSavesEachAtOnce) {
  CreateDocuments({"(0, 0, 'zero source')", "(1, 0, 'a')", "(2, 5, 'b')", "(3, NULL, 'c')", "(4, 0, 'd')"});
  odbc::Recordset records;
  OpenSelection(records, "select Id,DocId from tblDocument Where DocId = 0  ", db_);
  ASSERT_EQ(records.RecordCount(), 3);

  // Rows that another user adds after the open are not part of the walk.
  Execute(other_, "INSERT INTO tblDocument (Id, DocId, Title) VALUES (9, 0, 'late')");
  // Collects the Ids visited. A walk that took in the late row 9 would give four entries instead
  // of three.
  std::vector<std::string> seen;
  while (!records.Eof()) {
    odbc::Field& key = records.Fields().Item("DocId");
    odbc::Field& source = records.Fields().Item("Id");
    const std::string id = std::to_string(source.Value().AsInteger());
    seen.push_back(id);
    key.SetValue(source);
    // Read through other_, the row must still hold its old 0 while the new value is pending. For
    // Id 0 the old and new values are the same, so Ids 1 and 4 are the ones that can show a save
    // made too early.
    EXPECT_EQ(QueryValue(other_, "SELECT DocId FROM tblDocument WHERE Id = " + id), S("0")) << "saved before Update";
    records.Update();
    EXPECT_EQ(QueryValue(other_, "SELECT DocId FROM tblDocument WHERE Id = " + id), S(id.c_str()))
        << "not visible to another connection right after Update";
    records.MoveNext();
  }
  EXPECT_EQ(seen.size(), 3u);
  // By now Ids 1 and 4 no longer match the selection and Id 9 does, yet the count must not move.
  EXPECT_EQ(records.RecordCount(), 3) << "the count is fixed at Open";
  records.Close();
  // The row whose source is 0 is written as 0 again: that counts as written
  // (MariaDB reports no changed row for it).
  EXPECT_EQ(Documents(), (std::vector<Row>{{S("0"), S("0")},
                                           {S("1"), S("1")},
                                           {S("2"), S("5")},
                                           {S("3"), std::nullopt},
                                           {S("4"), S("4")},
                                           {S("9"), S("0")}}));
}

// In SQL a comparison with null is not true, so "DocId = 0" finds neither row 1 nor row 3, and row
// 2 holds 7. The first selection is therefore empty and stands at Eof from the start; "is null"
// then finds the two rows.
TEST_P(RecordsetTest, NullSelectionAndEmptySelection) {
  CreateDocuments({"(1, NULL, 'a')", "(2, 7, 'b')", "(3, NULL, 'c')"});
  odbc::Recordset records;
  OpenSelection(records, "select Id,DocId from tblDocument Where DocId = 0  ", db_);
  EXPECT_EQ(records.RecordCount(), 0);
  EXPECT_TRUE(records.Eof());
  records.Close();
  // The same object opens again.
  OpenSelection(records, "select Id,DocId from tblDocument Where DocId is null", db_);
  EXPECT_EQ(records.RecordCount(), 2);
  EXPECT_TRUE(records.Fields().Item("DocId").Value().IsNull());
  // The column to write comes first and the column to copy from second. The result is the number
  // of rows written, here rows 1 and 3.
  EXPECT_EQ(RepairAll(records, "DocId", "Id"), 2);
  records.Close();
  EXPECT_EQ(Documents(), (std::vector<Row>{{S("1"), S("1")}, {S("2"), S("7")}, {S("3"), S("3")}}));
}

// The first two rows are alike in both selected columns and differ in Note, which is not selected.
// Writing one of them must leave the other to be found and written in its own turn, giving three
// writes in all. The rows holding 1, null and 8 lie outside the selection and must come back
// unchanged.
TEST_P(RecordsetTest, TableWithoutKeyRepairsRepeatedRowsAndNothingElse) {
  kri_test::DropTable(other_, "tblDossierDbRelation");
  ExecuteAll(other_, {"CREATE TABLE tblDossierDbRelation (DossierId BIGINT, DbRelId BIGINT, Note VARCHAR(10))",
                      "INSERT INTO tblDossierDbRelation VALUES (5, 0, 'a'), (5, 0, 'b'), (0, 0, 'z'), "
                      "(6, 1, 'c'), (7, NULL, 'd'), (8, 8, 'e')"});
  odbc::Recordset records;
  OpenSelection(records, "select DossierId,DbRelId from tblDossierDbRelation Where DbRelId = 0  ", db_);
  ASSERT_EQ(records.RecordCount(), 3);
  EXPECT_EQ(RepairAll(records, "DbRelId", "DossierId"), 3);
  records.Close();
  EXPECT_EQ(Query(other_, "SELECT Note, DossierId, DbRelId FROM tblDossierDbRelation ORDER BY Note"),
            (std::vector<Row>{{S("a"), S("5"), S("5")},
                              {S("b"), S("5"), S("5")},
                              {S("c"), S("6"), S("1")},
                              {S("d"), S("7"), std::nullopt},
                              {S("e"), S("8"), S("8")},
                              {S("z"), S("0"), S("0")}}));
}

// A connection made read-only still reads, and the database refuses its
// writes: the driver's mode where it keeps one, else the session's.
TEST_P(RecordsetTest, AReadOnlyConnectionReadsAndIsRefusedEveryWrite) {
  CreateDocuments({"(1, 0, 'a')", "(2, 0, 'b')"});
  // Asked for before the selection opens, so reading is tried in the restricted mode too. The
  // assertion stops the test here, because a refused write would prove nothing if the mode had not
  // been set.
  ASSERT_TRUE(db_.RequestReadOnly()) << "no read-only mode on " << GetParam().name;
  odbc::Recordset records;
  OpenSelection(records, "select Id,DocId from tblDocument Where DocId = 0  ", db_);
  EXPECT_EQ(records.RecordCount(), 2);
  odbc::Field& key = records.Fields().Item("DocId");
  key.SetValue(records.Fields().Item("Id"));
  // The pending value 1 differs from the stored 0, so a write that slipped through would show in
  // the table check below.
  EXPECT_THROW(records.Update(), odbc::Error);
  records.Close();
  EXPECT_EQ(Documents(), (std::vector<Row>{{S("1"), S("0")}, {S("2"), S("0")}}));
}

// The selection is read first, then other_ changes row 1, then Update tries to write what is now a
// stale row. It must fail as a conflict and leave the table as the other user made it.
TEST_P(RecordsetTest, ChangeByAnotherUserAfterOpenIsNeverOverwritten) {
  // The member after holds the whole table ordered by Id, in the form Documents() returns it.
  struct Case {
    const char* what;
    const char* meanwhile;
    std::vector<Row> after;
  };
  // In the third case DocId is still 0 and the row still matches the selection, but its Id went
  // from 1 to 11. The write has to look for the Id it read, not merely for a row that still
  // qualifies.
  const Case cases[] = {
      {"key changed", "UPDATE tblDocument SET DocId = 77 WHERE Id = 1", {{S("1"), S("77")}, {S("2"), S("0")}}},
      {"row deleted", "DELETE FROM tblDocument WHERE Id = 1", {{S("2"), S("0")}}},
      {"other column changed", "UPDATE tblDocument SET Id = 11 WHERE Id = 1", {{S("2"), S("0")}, {S("11"), S("0")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CreateDocuments({"(1, 0, 'a')", "(2, 0, 'b')"});
    odbc::Recordset records;
    OpenSelection(records, "select Id,DocId from tblDocument Where DocId = 0  ", db_);
    Execute(other_, c.meanwhile);
    // The row in hand keeps the Id read at the open, even where the stored row has since been
    // deleted or renumbered.
    ASSERT_EQ(records.Fields().Item("Id").Value(), odbc::Value(1));
    records.Fields().Item("DocId").SetValue(records.Fields().Item("Id"));
    try {
      records.Update();
      // ADD_FAILURE records the failure and goes on, so the table is still compared and the
      // remaining cases still run; FAIL would leave the test here.
      ADD_FAILURE() << "Update overwrote another user's change";
    } catch (const odbc::Error& e) {
      EXPECT_EQ(e.kind(), odbc::Error::Kind::kConflict) << e.what();
      EXPECT_NE(std::string(e.what()).find("tblDocument"), std::string::npos) << e.what();
      // The identity is the one that was read. In the third case the table holds 11 by now, and
      // the error still names 1.
      EXPECT_EQ(e.row(), "Id = 1") << "the row in hand, by its identity";
    }
    EXPECT_EQ(Documents(), c.after);
  }
}

// The one UPDATE a row is written with, for each way the engine tells rows
// apart: a primary key; SQLite's rowid and PostgreSQL's ctid where there is
// none; on MariaDB then the values read, one row at most. Every value read
// is matched too (optimistic locking). The text is seen on the error of a
// write that another user's change made fail.
TEST_P(RecordsetTest, WritesARowByOneUpdateOnItsIdentityAndEveryValueItWasReadWith) {
  // The engine text is compared with the parameter's name to pick the cases to run, and update
  // must equal the failed statement character for character.
  struct Case {
    const char* engine;
    const char* identity;
    const char* create;
    const char* update;
  };
  // The first marker takes the new value and the rest take what was read. The ctid case has five:
  // new K, ctid, Id, old K and xmin. Where the primary key is itself selected, "Id = ?" stands
  // once and serves both as identity and as a value read.
  const Case cases[] = {
      {"sqlite", "primary key", "CREATE TABLE tblIdentity (Id BIGINT NOT NULL PRIMARY KEY, K BIGINT)",
       "UPDATE tblIdentity SET K=? WHERE Id = ? AND K = ?"},
      {"sqlite", "rowid", "CREATE TABLE tblIdentity (Id BIGINT, K BIGINT)",
       "UPDATE tblIdentity SET K=? WHERE rowid = ? AND Id = ? AND K = ?"},
      {"postgresql", "primary key", "CREATE TABLE tblIdentity (Id BIGINT NOT NULL PRIMARY KEY, K BIGINT)",
       "UPDATE tblIdentity SET K=? WHERE Id = ? AND K = ?"},
      {"postgresql", "ctid", "CREATE TABLE tblIdentity (Id BIGINT, K BIGINT)",
       "UPDATE tblIdentity SET K=? WHERE ctid = CAST(? AS tid) AND Id = ? AND K = ? AND CAST(xmin AS text) = ? "
       "RETURNING ctid,CAST(xmin AS text)"},
      {"mariadb", "primary key", "CREATE TABLE tblIdentity (Id BIGINT NOT NULL PRIMARY KEY, K BIGINT)",
       "UPDATE tblIdentity SET K=? WHERE Id = ? AND K = ?"},
      {"mariadb", "the values read", "CREATE TABLE tblIdentity (Id BIGINT, K BIGINT)",
       "UPDATE tblIdentity SET K=? WHERE Id = ? AND K = ? LIMIT 1"},
      // The columns not selected, as one text: the row is the row read in every column.
      {"sqlite", "rowid, and another column", "CREATE TABLE tblIdentity (Id BIGINT, K BIGINT, Note TEXT, R REAL)",
       "UPDATE tblIdentity SET K=? WHERE rowid = ? AND Id = ? AND K = ? AND quote(\"Note\")||','||quote(\"R\") = ?"},
      {"mariadb", "the values read, and another column",
       "CREATE TABLE tblIdentity (Id BIGINT, K BIGINT, Note VARCHAR(10), R DOUBLE)",
       "UPDATE tblIdentity SET K=? WHERE Id = ? AND K = ? AND CONCAT_WS(',',IFNULL(HEX(`Note`),'N'),"
       "IFNULL(HEX(CAST(`R` AS CHAR)),'N')) = ? LIMIT 1"},
  };
  // Counts the cases that ran for this engine. Without the check after the loop, an engine name
  // that matches no case would skip them all and the test would pass.
  int seen = 0;
  for (const Case& c : cases) {
    if (GetParam().name != c.engine) continue;
    SCOPED_TRACE(c.identity);
    ++seen;
    kri_test::DropTable(other_, "tblIdentity");
    // Naming Id and K lets one INSERT serve the tables that also have Note and R; those two
    // columns stay null.
    ExecuteAll(other_, {c.create, "INSERT INTO tblIdentity (Id, K) VALUES (1, 0)"});
    odbc::Recordset records;
    OpenSelection(records, "select Id,K from tblIdentity Where K = 0  ", db_);
    // K was read as 0 and is now 9, so "K = ?" no longer matches under any of the identities. That
    // forces the error whose statement is compared below.
    Execute(other_, "UPDATE tblIdentity SET K = 9 WHERE Id = 1");
    records.Fields().Item("K").SetValue(records.Fields().Item("Id"));
    try {
      records.Update();
      ADD_FAILURE() << "Update overwrote another user's change";
    } catch (const odbc::Error& e) {
      EXPECT_EQ(e.kind(), odbc::Error::Kind::kConflict) << e.what();
      EXPECT_EQ(e.statement(), c.update) << e.what();
    }
  }
  EXPECT_GE(seen, 2) << "no cases for " << GetParam().name;
  kri_test::DropTable(other_, "tblIdentity");
}

// A row written twice in one walk: the second write finds it by the identity
// the first one left (a PostgreSQL ctid changes with every write) and is not
// taken for another user's change.
TEST_P(RecordsetTest, WritingTheSameRowASecondTimeWritesIt) {
  // The first table has a primary key to find the row by; the second has none and needs the
  // engine's substitute.
  for (const char* create : {"CREATE TABLE tblIdentity (Id BIGINT NOT NULL PRIMARY KEY, K BIGINT)",
                             "CREATE TABLE tblIdentity (Id BIGINT, K BIGINT)"}) {
    SCOPED_TRACE(create);
    kri_test::DropTable(other_, "tblIdentity");
    ExecuteAll(other_, {create, "INSERT INTO tblIdentity (Id, K) VALUES (1, 0), (2, 0)"});
    odbc::Recordset records;
    OpenSelection(records, "select Id,K from tblIdentity Where K = 0  ", db_);
    records.Fields().Item("K").SetValue(odbc::Value(5));
    records.Update();
    // There is no MoveNext in between, so this is still row 1. It was read with K = 0 but now
    // stores 5, and the second write must match on 5; matching on 0 would find nothing and look
    // like a conflict.
    records.Fields().Item("K").SetValue(odbc::Value(6));
    EXPECT_NO_THROW(records.Update());
    records.Close();
    // Row 2 keeps its 0, which shows that neither write strayed to the neighbouring row.
    EXPECT_EQ(Query(other_, "SELECT Id, K FROM tblIdentity ORDER BY Id"),
              (std::vector<Row>{{S("1"), S("6")}, {S("2"), S("0")}}));
  }
  kri_test::DropTable(other_, "tblIdentity");
}

// Integers beyond a double's 53 bits, texts outside ASCII, exact decimals
// and nulls are copied as they are.
TEST_P(RecordsetTest, ValuesAreCopiedWithoutLoss) {
  kri_test::DropTable(other_, "tblValues");
  ExecuteAll(other_,
             {"CREATE TABLE tblValues (Id INTEGER NOT NULL PRIMARY KEY, SrcBig BIGINT, DstBig BIGINT, "
              "SrcText VARCHAR(40), DstText VARCHAR(40), SrcDec DECIMAL(20,6), DstDec DECIMAL(20,6))",
              "INSERT INTO tblValues VALUES (1, 9007199254740993, 0, 'Dossier \xC3\xA9\xE2\x82\xAC', '', "
              "1234567.123456, 0)",
              "INSERT INTO tblValues VALUES (2, -7, 0, '', 'x', -0.000001, 0)",
              "INSERT INTO tblValues VALUES (3, 2147483648, 0, NULL, 'x', NULL, 0)",
              "INSERT INTO tblValues VALUES (4, NULL, 0, 'plain', NULL, 1, NULL)"});
  odbc::Recordset records;
  // Id is the primary key but is not in the select list, so the row has to be identified by a
  // column the caller did not ask for. All four rows have DstBig = 0.
  OpenSelection(records, "select SrcBig,DstBig,SrcText,DstText,SrcDec,DstDec from tblValues Where DstBig = 0", db_);
  ASSERT_EQ(records.RecordCount(), 4);
  // This is 2^53 + 1. A trip through a double would turn it into 9007199254740992.
  EXPECT_EQ(records.Fields().Item("SrcBig").Value(), odbc::Value(std::int64_t{9007199254740993}));
  // The escapes are UTF-8: two bytes for an e with an acute accent and three for the euro sign.
  EXPECT_EQ(records.Fields().Item("SrcText").Value(), odbc::Value::FromText("Dossier \xC3\xA9\xE2\x82\xAC"));
  while (!records.Eof()) {
    // "Big" copies SrcBig to DstBig, and so on. Three changes are then pending on the row, and a
    // single Update saves them together.
    for (const char* pair : {"Big", "Text", "Dec"}) {
      records.Fields().Item(std::string("Dst") + pair).SetValue(records.Fields().Item(std::string("Src") + pair));
    }
    records.Update();
    records.MoveNext();
  }
  records.Close();
  for (const Row& row : Query(other_, "SELECT Id, SrcBig, DstBig, SrcText, DstText, SrcDec, DstDec FROM tblValues")) {
    SCOPED_TRACE("row " + row[0].value_or("?"));
    // Source and copy come from the same query and are compared as text, so the test need not know
    // how an engine prints a decimal. Two nulls compare equal as empty optionals.
    EXPECT_EQ(row[1], row[2]);
    EXPECT_EQ(row[3], row[4]);
    EXPECT_EQ(row[5], row[6]);
  }
  // The loop above would also pass if source and copy were damaged alike, so fixed values are
  // checked as well. The 2147483648 of row 3 is one more than a signed 32-bit integer can hold,
  // and row 4 must have its 0 replaced by null.
  EXPECT_EQ(QueryValue(other_, "SELECT DstBig FROM tblValues WHERE Id = 1"), S("9007199254740993"));
  EXPECT_EQ(QueryValue(other_, "SELECT DstBig FROM tblValues WHERE Id = 3"), S("2147483648"));
  EXPECT_EQ(QueryValue(other_, "SELECT DstBig FROM tblValues WHERE Id = 4"), std::nullopt);
}

TEST_P(RecordsetTest, ReleaseWithoutCloseMidWalkSavesNothingPending) {
  CreateDocuments({"(1, 0, 'a')", "(2, 0, 'b')", "(3, 0, 'c')"});
  {
    // A connection of its own, held by pointer, lets the test end both objects inside the block
    // and look at the table afterwards. The record set goes first, since it works on the
    // connection.
    auto connection = std::make_unique<odbc::Connection>();
    kri_test::OpenTestDatabase(*connection, GetParam());
    auto records = std::make_unique<odbc::Recordset>();
    OpenSelection(*records, "select Id,DocId from tblDocument Where DocId = 0  ", *connection);
    records->Fields().Item("DocId").SetValue(records->Fields().Item("Id"));
    records->Update();
    records->MoveNext();
    // Reading the field gives the pending 42 back although nothing has been saved. Row 1 was
    // written by its Update and must survive the release; the 42 must not reach row 2.
    records->Fields().Item("DocId").SetValue(odbc::Value(42));
    EXPECT_EQ(records->Fields().Item("DocId").Value(), odbc::Value(42));
    records.reset();  // released with a change pending, and without Close
    connection.reset();
  }
  EXPECT_EQ(Documents(), (std::vector<Row>{{S("1"), S("1")}, {S("2"), S("0")}, {S("3"), S("0")}}));
}

TEST_P(RecordsetTest, RefusesWhatItCannotDoFaithfully) {
  CreateDocuments({"(1, 0, 'a')"});
  // The cursor and lock numbers go to Open as they are, and says is a fragment that the error text
  // must contain.
  struct Case {
    const char* sql;
    int cursor, lock;
    const char* says;
  };
  // The first two cases differ from the others in the cursor or lock number. The rest keep 1 and 3
  // and vary the SQL, so a refusal can be traced to one cause.
  const Case cases[] = {
      {"select Id,DocId from tblDocument", 3, 3, "keyset"},
      {"select Id,DocId from tblDocument", 1, 1, "keyset"},
      {"select * from tblDocument", 1, 3, "plain column name"},
      {"select Id,DocId+1 from tblDocument", 1, 3, "plain column name"},
      {"select d.Id from tblDocument d, tblDocument e", 1, 3, "only a WHERE or ORDER BY"},
      {"select Id,DocId from tblDocument Where DocId = 0 union select Id,DocId from tblDocument", 1, 3, "union"},
      {"select Id,DocId from tblDocument Where DocId = 0; delete from tblDocument", 1, 3, "more than one statement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    odbc::Recordset records;
    try {
      records.Open(c.sql, db_, c.cursor, c.lock, odbc::kCmdUnspecified);
      ADD_FAILURE() << "opened";
    } catch (const odbc::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    // A refused Open must not leave the record set half open.
    EXPECT_FALSE(records.IsOpen());
  }
  // The row is still there, so the DELETE after the semicolon was not run.
  EXPECT_EQ(Documents(), (std::vector<Row>{{S("1"), S("0")}}));

  odbc::Recordset records;
  OpenSelection(records, "select Id,DocId from tblDocument Where DocId = 0  ", db_);
  EXPECT_THROW(records.Fields().Item("NoSuchColumn"), odbc::Error);
  // Fields are numbered from 0. With two fields selected, Count() is 2 and the last valid index is
  // 1.
  EXPECT_THROW(records.Fields().Item(records.Fields().Count()), odbc::Error) << "a field past the last one";
  // There is one row, so this step reaches Eof and is allowed. A further MoveNext throws, and so
  // does reading a value with no row in hand.
  records.MoveNext();
  EXPECT_TRUE(records.Eof());
  EXPECT_THROW(records.MoveNext(), odbc::Error);
  EXPECT_THROW(records.Fields().Item("Id").Value(), odbc::Error);
}

TEST_P(RecordsetTest, MissingTableFailsAtOpenWithItsSqlstate) {
  kri_test::DropTable(other_, "tblDossierRelations");
  odbc::Recordset records;
  try {
    OpenSelection(records, "select Id,RelId from tblDossierRelations Where RelId = 0  ", db_);
    FAIL() << "opened a missing table";
  } catch (const odbc::Error& e) {
    // Drivers may answer a missing table with different codes, so the test asks for the five
    // characters of an SQLSTATE and for that same code in brackets in the text. The error kind is
    // what must be equal on all engines.
    EXPECT_EQ(e.sqlstate().size(), 5u) << e.what();
    EXPECT_NE(std::string(e.what()).find("[" + e.sqlstate() + "]"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("tblDossierRelations"), std::string::npos) << e.what();
    EXPECT_FALSE(e.driver_message().empty());
    EXPECT_EQ(e.kind(), odbc::Error::Kind::kNotFound) << e.what();
  }
}

// MariaDB on Linux tells tables apart by letter case: a table without a key
// never takes the key of another table whose name differs only in case, and
// each write changes exactly one row.
TEST(RecordsetIdentityTest, ATableWithoutKeyNeverTakesTheKeyOfATableNamedAlike) {
  // A plain TEST without the fixture, as the case concerns a single engine; db and other play the
  // parts of db_ and other_.
  odbc::Connection db, other;
  kri_test::OpenTestDatabase(db, {"mariadb", "KriMaria"});
  kri_test::OpenTestDatabase(other, {"mariadb", "KriMaria"});
  for (const char* table : {"tblCase", "tblcase"}) kri_test::DropTable(other, table);
  // The second CREATE TABLE works only on a server that keeps the two names apart. If the key of
  // tblcase were taken for tblCase, "Id = 5" would be trusted to mean one row while rows a and b
  // both have it.
  ExecuteAll(other, {"CREATE TABLE tblcase (Id BIGINT NOT NULL PRIMARY KEY, CaseId BIGINT)",
                     "INSERT INTO tblcase VALUES (5, 0)",
                     "CREATE TABLE tblCase (Id BIGINT, CaseId BIGINT, Note VARCHAR(5))",
                     "INSERT INTO tblCase VALUES (5, 0, 'a'), (5, 0, 'b'), (6, 0, 'c')"});
  odbc::Recordset records;
  OpenSelection(records, "select Id,CaseId from tblCase Where CaseId = 0  ", db);
  EXPECT_EQ(RepairAll(records, "CaseId", "Id"), 3);
  records.Close();
  EXPECT_EQ(Query(other, "SELECT Note, CaseId FROM tblCase ORDER BY Note"),
            (std::vector<Row>{{S("a"), S("5")}, {S("b"), S("5")}, {S("c"), S("6")}}));
  // The 0 is still in place, so none of the three writes went to the table with the similar name.
  EXPECT_EQ(Query(other, "SELECT Id, CaseId FROM tblcase"), (std::vector<Row>{{S("5"), S("0")}}));
  for (const char* table : {"tblCase", "tblcase"}) kri_test::DropTable(other, table);
}

// The server's superuser through its socket, with plain ODBC calls: the
// test user may not turn MariaDB's general log on or read it.
class MariaDbRoot {
 public:
  // A failed connect does not throw. It leaves connected() false, so that a test can skip where
  // the socket does not admit root.
  MariaDbRoot() {
    const std::string socket = kri_test::RequiredEnvironment("KRI_TEST_MARIADB_SOCKET");
    const std::string text = "DRIVER={MariaDB Unicode};SOCKET=" + socket + ";UID=root;";
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    // ODBC wants the version set on the environment before a connection handle is allocated from
    // it.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    connected_ = SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                                                SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
  }
  // Released in the reverse order of creation: the session is ended if there is one, then the
  // connection handle goes, then the environment it belongs to.
  ~MariaDbRoot() {
    if (connected_) SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  bool connected() const { return connected_; }
  // The first column of every row, as text.
  std::vector<std::string> Query(const std::string& sql) {
    SQLHSTMT statement = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &statement);
    std::vector<std::string> rows;
    const SQLRETURN rc = SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    // SQL_NO_DATA is accepted too, since ODBC uses it for a statement that ran and affected no
    // rows.
    EXPECT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << sql;
    SQLSMALLINT columns = 0;
    SQLNumResultCols(statement, &columns);
    // A statement such as SET has no result columns, so the loop is not entered and the list stays
    // empty.
    while (columns > 0 && SQL_SUCCEEDED(SQLFetch(statement))) {
      // Room for 2047 bytes and the terminating zero; a longer value comes back cut to that
      // length.
      char text[2048] = {};
      SQLLEN length = 0;
      SQLGetData(statement, 1, SQL_C_CHAR, text, sizeof text, &length);
      // A null becomes an empty string, so callers cannot tell the two apart.
      rows.emplace_back(length == SQL_NULL_DATA ? "" : text);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return rows;
  }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
};

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 127 give where char is signed.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// MariaDB bounds the layer's queries by the session's max_statement_time and
// lock_wait_timeout, since no statement can carry them for a query: set for
// the span of each read, and put back as the session had them after, also
// where the read failed: the server's own (the data sources set none).
TEST_P(RecordsetTest, AMariadbSessionHoldsItsOwnBoundsAfterEveryRead) {
  if (GetParam().name != "mariadb") GTEST_SKIP() << "MariaDB's session bounds";
  // @@SESSION answers for the session that asks, so this query has to run on db_. Both bounds are
  // joined in one text and compared at once.
  const char* kBounds = "SELECT CONCAT(@@SESSION.max_statement_time, ' ', @@SESSION.lock_wait_timeout)";
  // The global values are what a new session starts with, and so what db_ must show again after
  // each read.
  const auto server = QueryValue(other_, "SELECT CONCAT(@@GLOBAL.max_statement_time, ' ', @@GLOBAL.lock_wait_timeout)");
  ASSERT_TRUE(server);
  ASSERT_NE(server, S("30.000000 30")) << "the server's own bounds are the program's: the test tells nothing";
  EXPECT_EQ(QueryValue(db_, kBounds), server) << "after the connect";
  kri_test::DropTable(other_, "tblDocument");
  ExecuteAll(other_, {"CREATE TABLE tblDocument (Id BIGINT NOT NULL PRIMARY KEY, DocId BIGINT)",
                      "INSERT INTO tblDocument VALUES (1, 0), (2, 0)"});
  odbc::Recordset records;
  OpenSelection(records, "select Id,DocId from tblDocument Where DocId = 0  ", db_);
  EXPECT_EQ(QueryValue(db_, kBounds), server) << "after the Open";
  // Another user's change: the row is read again by its key.
  Execute(other_, "UPDATE tblDocument SET DocId = 9 WHERE Id = 1");
  records.Fields().Item("DocId").SetValue(records.Fields().Item("Id"));
  EXPECT_THROW(records.Update(), odbc::Error);
  EXPECT_EQ(QueryValue(db_, kBounds), server) << "after the row's read";
  records.Close();
  odbc::Recordset missing;
  EXPECT_THROW(OpenSelection(missing, "select Id,DocId from tblNoSuchTable Where DocId = 0", db_), odbc::Error);
  EXPECT_EQ(QueryValue(db_, kBounds), server) << "after a failed Open";
  kri_test::DropTable(other_, "tblDocument");
}

// Each row's write is a transaction of its own, as the server sees it, also
// where the selection was read in several statements: more rows than
// psqlODBC's cursor fetches at a time, more than one of MariaDB's chunks.
// PostgreSQL: our session is idle, in no transaction, after the Open and
// after each write. MariaDB: its general log of our session holds no
// transaction begun after the selection's snapshot was committed, and no
// autocommit turned off; the selection was read in two chunks.
TEST_P(RecordsetTest, NoTransactionSpansTwoRowsWrites) {
  const std::string& engine = GetParam().name;
  if (engine != "postgresql" && engine != "mariadb") GTEST_SKIP() << "a server's view of its sessions";
  kri_test::DropTable(other_, "tblDocument");
  Execute(other_, "CREATE TABLE tblDocument (Id BIGINT NOT NULL PRIMARY KEY, DocId BIGINT, Title VARCHAR(40))");
  // 12,000 rows are more than one chunk of 10,000, so MariaDB needs a second one for the last
  // 2,000. The rows come from generate_series on PostgreSQL and from a table of the Sequence
  // engine on MariaDB.
  Execute(other_, engine == "postgresql"
                      ? "INSERT INTO tblDocument SELECT x, 0, 't' FROM generate_series(1, 12000) AS x"
                      : "INSERT INTO tblDocument SELECT seq, 0, 't' FROM seq_1_to_12000");
  // Asked on db_, so the number is that of the session whose transactions are watched.
  const std::string session =
      QueryValue(db_, engine == "postgresql" ? "SELECT pg_backend_pid()" : "SELECT CONNECTION_ID()").value_or("?");
  // Asked on other_, because a session that looks at itself is busy with that very query. "idle
  // true true" means idle, no transaction started and no transaction id; an open transaction would
  // read "idle in transaction".
  auto server_state = [&] {
    return QueryValue(other_, "SELECT state || ' ' || (xact_start IS NULL)::text || ' ' || (backend_xid IS NULL)::text "
                              "FROM pg_stat_activity WHERE pid = " + session);
  };
  // Filled in place and only for MariaDB, so the raw ODBC handles have a single owner and are
  // released when the test ends.
  std::optional<MariaDbRoot> root;
  std::string log_output;
  if (engine == "mariadb") {
    root.emplace();
    if (!root->connected()) GTEST_SKIP() << "MariaDB's root is not reachable through the servers' socket";
    // The current log target is remembered so that it can be put back. The skip above comes before
    // any global setting is touched.
    const std::vector<std::string> output = root->Query("SELECT @@log_output");
    log_output = output.empty() ? "FILE" : output.front();
    // The log has to go to a table to be read back with a query, and it is switched on before the
    // Open so that the selection's own statements are in it.
    root->Query("SET GLOBAL log_output = 'TABLE'");
    root->Query("SET GLOBAL general_log = 1");
  }

  odbc::Recordset records;
  OpenSelection(records, "select Id,DocId from tblDocument Where DocId = 0  ", db_);
  ASSERT_EQ(records.RecordCount(), 12000);
  if (engine == "postgresql") {
    EXPECT_EQ(server_state(), S("idle true true")) << "after the Open";
  }
  // Both references are taken once and used across MoveNext, so a field has to stand for the
  // current row, not for the row it was fetched on.
  odbc::Field& key = records.Fields().Item("DocId");
  odbc::Field& source = records.Fields().Item("Id");
  for (int row = 0; row < 3; ++row) {
    key.SetValue(source);
    records.Update();
    if (engine == "postgresql") {
      EXPECT_EQ(server_state(), S("idle true true")) << "after row " << row + 1;
    }
    records.MoveNext();
  }
  records.Close();
  EXPECT_EQ(QueryValue(other_, "SELECT COUNT(*) FROM tblDocument WHERE DocId <> 0"), S("3"));

  if (engine == "mariadb") {
    // Logging stops before the log is read; the entries already written stay in mysql.general_log.
    root->Query("SET GLOBAL general_log = 0");
    root->Query("SET GLOBAL log_output = '" + log_output + "'");
    std::vector<std::string> log = root->Query(
        "SELECT CONCAT(command_type, ' ', CONVERT(argument USING utf8mb4)) FROM mysql.general_log WHERE thread_id = " +
        session + " AND command_type IN ('Query', 'Execute') ORDER BY event_time");
    std::size_t updates = 0, chunks = 0;
    // True between a logged START TRANSACTION or BEGIN and the next COMMIT. An UPDATE met while it
    // is true would share the selection's transaction.
    bool snapshot_open = false;
    for (const std::string& entry : log) {
      // Cuts off the command type: "Query COMMIT" becomes "COMMIT". Upper case lets the tests
      // below ignore how the statement was written.
      std::string statement = Upper(entry.substr(entry.find(' ') + 1));
      SCOPED_TRACE(entry);
      // A write carries its bounds by SET STATEMENT ... FOR.
      if (statement.rfind("SET STATEMENT", 0) == 0) statement = statement.substr(statement.find(" FOR ") + 5);
      EXPECT_EQ(statement.find("AUTOCOMMIT=0"), std::string::npos);
      EXPECT_EQ(statement.find("AUTOCOMMIT = 0"), std::string::npos);
      if (statement.rfind("START TRANSACTION", 0) == 0 || statement.rfind("BEGIN", 0) == 0) {
        EXPECT_EQ(updates, 0u) << "a transaction begun after the first write";
        snapshot_open = true;
      }
      if (statement.rfind("COMMIT", 0) == 0) snapshot_open = false;
      // A chunk is known by how its statement begins, so this text must follow the select list and
      // table name used in the Open above.
      if (statement.rfind("SELECT ID,DOCID FROM TBLDOCUMENT", 0) == 0) ++chunks;
      if (statement.rfind("UPDATE", 0) == 0) {
        EXPECT_FALSE(snapshot_open) << "a write inside the selection's transaction";
        ++updates;
      }
    }
    EXPECT_EQ(updates, 3u);
    EXPECT_EQ(chunks, 2u) << "12,000 rows in chunks of 10,000";
  }
  kri_test::DropTable(other_, "tblDocument");
}

// Runs each TEST_P of this suite once per engine and puts the engine in the test's name.
// RecordsetIdentityTest is a suite of its own and is not multiplied.
INSTANTIATE_TEST_SUITE_P(Engines, RecordsetTest, testing::ValuesIn(kri_test::TestEngines()),
                         [](const auto& info) { return kri_test::EngineTestName(info.param); });

}  // namespace
