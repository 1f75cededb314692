// Undo's rules without a database: which rows of a journal are put back
// against the rows a table holds now, which journals are refused before
// anything is written, and which databases a journal may be undone on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "repair/index_list.h"
#include "repair/journal.h"
#include "repair/undo.h"

namespace {

using odbc::Value;
using Kind = UndoVerdict::Kind;
using State = JournalContents::Row::State;

// Filled by position in the cases below: identity, old key, new key, then a state that is spelled
// out only where it is not kWritten. For example {{Value(3)}, zero, Value(3)} is the row with
// identity 3 whose key went from 0 to 3.
struct JournalRow {
  std::vector<Value> identity;
  Value old_key, new_key;
  State state = State::kWritten;
};

// The three flags stand side by side and are filled by position, so two of them swapped still
// compile and quietly test another rule. Keep the order values, proves, repairs_again.
struct MatchCase {
  const char* name;
  bool values = false;         // the identity is the selected values
  // Holds for the whole case, not per row: it is handed to JudgeUndoRows next to the table. Where
  // it is false, even a row whose identity, key and source all agree is expected to be left.
  bool proves = true;          // Recordset::IdentityProvesRow
  bool repairs_again = false;  // an undo's journal
  std::vector<JournalRow> journal;
  // Each entry gives identity, the key held now, and the source value now. {{Value(3)}, Value(99),
  // Value(3)} is row 3 with key 99 while its source still says 3.
  std::vector<UndoRowNow> now;
  // In journal order. Rows passed over need an entry too, since the verdicts must be as many as
  // these.
  std::vector<Kind> expected;  // one per journal row
};

// A null key is distinct from Value(0), yet both are old keys a run may have replaced, so the
// cases use both.
const Value kNull;

std::vector<MatchCase> MatchCases() {
  const Value zero(0);
  // Rows with equal identities are settled by number. Two written and two there: both are
  // restored, as it does not matter which is which. One written and two there, or two written and
  // one there: all are left, because nothing tells which row the run wrote. Otherwise rows are
  // judged one by one: in the second case row 3 is left for its key 99 while row 5 is still
  // restored.
  return {
      {"a keyed row that holds the key the run wrote", false, true, false,
       {{{Value(3)}, zero, Value(3)}},
       {{{Value(3)}, Value(3), Value(3)}, {{Value(4)}, Value(4), Value(4)}},
       {Kind::kRestore}},
      {"changed since: its key is another now", false, true, false,
       {{{Value(3)}, zero, Value(3)}, {{Value(5)}, kNull, Value(5)}},
       {{{Value(3)}, Value(99), Value(3)}, {{Value(5)}, Value(5), Value(5)}},
       {Kind::kLeft, Kind::kRestore}},
      {"gone: no row has its identity", false, true, false,
       {{{Value(3)}, zero, Value(3)}},
       {{{Value(4)}, Value(3), Value(3)}},
       {Kind::kLeft}},
      {"a bare locator proves nothing: another row may stand in its place", false, false, false,
       {{{Value(7)}, zero, Value(5)}},
       {{{Value(7)}, Value(5), Value(5)}},
       {Kind::kLeft}},
      {"moved: the locator now holds a row of another digest", false, true, false,
       {{{Value(7), Value::FromText("aaaa")}, zero, Value(5)}},
       {{{Value(7), Value::FromText("bbbb")}, Value(5), Value(5)}, {{Value(2), Value::FromText("aaaa")}, Value(5), Value(5)}},
       {Kind::kLeft}},
      {"two rows equal in every column, both written, both there: two rows", true, true, false,
       {{{Value(5), Value(5), Value::FromText("d")}, zero, Value(5)}, {{Value(5), Value(5), Value::FromText("d")}, zero, Value(5)}},
       {{{Value(5), Value(5), Value::FromText("d")}, Value(5), Value(5)}, {{Value(5), Value(5), Value::FromText("d")}, Value(5), Value(5)}},
       {Kind::kRestore, Kind::kRestore}},
      {"one written, a healthy one alike beside it: neither can be told", true, true, false,
       {{{Value(5), Value(5), Value::FromText("d")}, zero, Value(5)}},
       {{{Value(5), Value(5), Value::FromText("d")}, Value(5), Value(5)}, {{Value(5), Value(5), Value::FromText("d")}, Value(5), Value(5)}},
       {Kind::kLeft}},
      {"two written, one of them gone", true, true, false,
       {{{Value(5), Value(5), Value::FromText("d")}, zero, Value(5)}, {{Value(5), Value(5), Value::FromText("d")}, zero, Value(5)}},
       {{{Value(5), Value(5), Value::FromText("d")}, Value(5), Value(5)}},
       {Kind::kLeft, Kind::kLeft}},
      {"values that spell alike: 1 and 111 are not 11 and 11", true, true, false,
       {{{Value(1), Value(111)}, zero, Value(111)}},
       {{{Value(11), Value(11)}, Value(11), Value(11)}},
       {Kind::kLeft}},
      {"values that spell alike: an integer, its text and its real differ", false, true, false,
       {{{Value(1)}, zero, Value(1)}, {{Value::FromText("abc")}, zero, Value(2)}},
       {{{Value::FromText("1")}, Value(1), Value(1)}, {{Value(1.0)}, Value(1), Value(1)},
        {{Value::FromText("ABC")}, Value(2), Value(2)}, {{Value::FromText("abc ")}, Value(2), Value(2)}},
       {Kind::kLeft, Kind::kLeft}},
      {"the journal names one keyed row twice", false, true, false,
       {{{Value(3)}, zero, Value(3)}, {{Value(3)}, kNull, Value(3)}},
       {{{Value(3)}, Value(3), Value(3)}},
       {Kind::kLeft, Kind::kLeft}},
      {"already held: never put back, and not left", false, true, false,
       {{{Value(3)}, Value(3), Value(3), State::kAlreadyHeld}},
       {{{Value(3)}, Value(3), Value(3)}},
       {Kind::kPassedOver}},
      {"intended only: passed over where never written, put back where proven, listed where not found", false, true,
       false,
       {{{Value(1)}, zero, Value(1), State::kIntended}, {{Value(2)}, zero, Value(2), State::kIntended},
        {{Value(3)}, zero, Value(3), State::kIntended}},
       {{{Value(1)}, zero, Value(1)}, {{Value(2)}, Value(2), Value(2)}},
       {Kind::kPassedOver, Kind::kRestore, Kind::kLeft}},
      {"intended only, written, but by a bare locator: left", false, false, false,
       {{{Value(2)}, zero, Value(2), State::kIntended}},
       {{{Value(2)}, Value(2), Value(2)}},
       {Kind::kLeft}},
      {"an undo's journal repairs again only where the source holds its old key", false, true, true,
       {{{Value(1)}, Value(1), zero}, {{Value(2)}, Value(2), zero}},
       {{{Value(1)}, zero, Value(1)}, {{Value(2)}, zero, Value(20)}},
       {Kind::kRestore, Kind::kLeft}},
  };
}

JournalContents::Table TableOf(const MatchCase& c) {
  JournalContents::Table table;
  table.name = "tblDocument";
  table.key_column = "DocId";
  table.identity_is_values = c.values;
  // The width comes from the first journal row alone, so the rows of a case need identities of
  // equal length. A case without journal rows gets no identity columns.
  const std::size_t columns = c.journal.empty() ? 0 : c.journal[0].identity.size();
  for (std::size_t k = 0; k < columns; ++k) table.identity_columns.push_back("c" + std::to_string(k));
  int line = 10;
  for (const JournalRow& r : c.journal) {
    JournalContents::Row row;
    row.line = ++line;
    row.identity = r.identity;
    row.old_key = r.old_key;
    row.new_key = r.new_key;
    row.state = r.state;
    table.rows.push_back(row);
  }
  return table;
}

TEST(UndoRulesTest, EachJournalRowIsPutBackOnlyWhereProven) {
  for (const MatchCase& c : MatchCases()) {
    const JournalContents::Table table = TableOf(c);
    const std::vector<UndoVerdict> verdicts = JudgeUndoRows(table, c.now, c.proves, c.repairs_again);
    // Must stop the test on a mismatch, as the loop below indexes expected by the verdict's
    // position.
    ASSERT_EQ(verdicts.size(), c.expected.size()) << c.name;
    for (std::size_t r = 0; r < verdicts.size(); ++r) {
      EXPECT_EQ(verdicts[r].kind, c.expected[r]) << c.name << ", journal row " << r << ": " << verdicts[r].why;
      // A row left is reported with its reason, so an empty one would tell the reader nothing. The
      // other kinds are not held to this.
      if (verdicts[r].kind == Kind::kLeft) {
        EXPECT_FALSE(verdicts[r].why.empty()) << c.name;
      }
    }
  }
}

TEST(UndoRulesTest, IdentityKeysOfSeveralValuesNeverCoincide) {
  // Values joined without a boundary would both give 1111.
  EXPECT_NE(UndoIdentityKey({Value(1), Value(111)}), UndoIdentityKey({Value(11), Value(11)}));
  // A comma as separator is not enough: both pairs would join to "a,,b". The boundary has to hold
  // even when a value contains the separator.
  EXPECT_NE(UndoIdentityKey({Value::FromText("a,"), Value::FromText("b")}),
            UndoIdentityKey({Value::FromText("a"), Value::FromText(",b")}));
  // The type has to be part of the key, or the integer 1 and the text 1 would pass for the same
  // row.
  EXPECT_NE(UndoIdentityKey({Value(1)}), UndoIdentityKey({Value::FromText("1")}));
  EXPECT_NE(UndoIdentityKey({kNull}), UndoIdentityKey({Value::FromText("null")}));
}

JournalContents JournalWithOldKey(const Value& old_key, const std::string& action = "run",
                                  const Value& new_key = Value(1)) {
  JournalContents journal;
  journal.action = action;
  JournalContents::Table table;
  table.name = "tblDocument";
  table.key_column = "DocId";
  table.identity_columns = {"Id"};
  JournalContents::Row first;
  first.line = 11;
  first.old_key = Value(0);
  first.new_key = Value(1);
  first.identity = {Value(1)};
  JournalContents::Row row = first;
  row.line = 12;
  row.old_key = old_key;
  row.new_key = new_key;
  table.rows = {first, row};
  journal.tables.push_back(table);
  return journal;
}

// A run only ever replaces 0 or null: any other old key refuses the whole
// journal, naming its line, before anything is read or written.
TEST(UndoRulesTest, AnOldKeyNoRunCanHaveReplacedRefusesTheJournal) {
  // The new key here is the integer 1, so the column counts as one of integers. That is why even a
  // real 0.0 and the text "0" are refused: they equal zero but are not of the key's type.
  const std::vector<std::pair<const char*, Value>> refused = {
      {"12345", Value(12345)},
      {"-5", Value(-5)},
      {"r:1.5", Value(1.5)},
      {"r:0", Value(0.0)},
      {"x:deadbeef", Value(Value::Binary{"\xde\xad\xbe\xef"})},
      {"t:0", Value::FromText("0")},
      {"t:ab\\0cd", Value::FromText(std::string("ab\0cd", 5))},
      {"a 5 MB text", Value::FromText(std::string(5 << 20, 'x'))},
  };
  for (const auto& [name, value] : refused) {
    try {
      CheckUndoJournal(JournalWithOldKey(value));
      ADD_FAILURE() << name << " was taken";
    } catch (const JournalError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("line 12"), std::string::npos) << name << ": " << what.substr(0, 300);
      EXPECT_NE(what.find("Nothing was changed"), std::string::npos) << name;
      // The 5 MB text is 5242880 characters; quoted in full it would swamp the message.
      EXPECT_LT(what.size(), 1000u) << name << ": the value is not repeated whole";
    }
  }
  // Read as the key column's own type: a column that keeps text (its new key a text) holds its 0 as a text.
  for (const char* zero : {"0", "0.00"}) {
    // The 1 fits the journal's one table, not its two rows.
    EXPECT_EQ(CheckUndoJournal(JournalWithOldKey(Value::FromText(zero), "run", Value::FromText("5"))).size(), 1u) << zero;
  }
  // Being zero as a number is not enough: "00", "-0" and "0e0" are refused for their spelling.
  for (const char* other : {"00", "-0", "0.", "0.01", " 0", "0e0", ""}) {
    EXPECT_THROW(CheckUndoJournal(JournalWithOldKey(Value::FromText(other), "run", Value::FromText("5"))), JournalError)
        << other;
  }
  // With a null new key nothing shows that the column keeps text, so the text "0" is not taken as
  // its zero.
  EXPECT_THROW(CheckUndoJournal(JournalWithOldKey(Value::FromText("0"), "run", kNull)), JournalError);
  EXPECT_EQ(CheckUndoJournal(JournalWithOldKey(Value(0))).size(), 1u);
  EXPECT_EQ(CheckUndoJournal(JournalWithOldKey(kNull)).size(), 1u);
  // An undo's journal gives back keys a repair wrote: integers, never anything else.
  EXPECT_EQ(CheckUndoJournal(JournalWithOldKey(Value(12345), "undo")).size(), 1u);
  EXPECT_THROW(CheckUndoJournal(JournalWithOldKey(Value::FromText("7"), "undo")), JournalError);
  // Rows found already holding their value are never written back.
  JournalContents held = JournalWithOldKey(Value(7));
  // Row 1 is the one with old key 7, which a written row could not have in a run's journal. The
  // state alone makes it acceptable.
  held.tables[0].rows[1].state = State::kAlreadyHeld;
  EXPECT_EQ(CheckUndoJournal(held).size(), 1u);
}

TEST(UndoRulesTest, AJournalIsUndoneOnlyOnTheDatabaseItNames) {
  // The cases below change these pairs by position: 0 is the system identifier, 2 the oid.
  const odbc::Connection::DatabaseIdentity here = {{"system identifier", "7312"}, {"database", "kri"}, {"oid", "16384"}};
  const odbc::Connection::DriverInfo driver{"psqlodbcw.so", "16", "PostgreSQL", "15"};
  JournalContents journal;
  journal.dbms_name = "PostgreSQL";
  journal.has_database = true;
  journal.database = here;
  // The unchanged journal has to pass first, otherwise the refusals below could come from
  // something all of them share.
  EXPECT_NO_THROW(CheckUndoDatabase(journal, driver, here, "Rodorivero"));

  struct Refused {
    const char* name;
    JournalContents journal;
    const char* says;
  };
  std::vector<Refused> refused;
  // Each case starts again from the accepted journal, so exactly one difference explains its
  // refusal. Without the reset the changes would pile up.
  JournalContents other = journal;
  other.database[2].second = "16385";
  refused.push_back({"another database behind the same name", other, "reaches the database"});
  other = journal;
  other.database[0].second = "9999";
  refused.push_back({"another server", other, "reaches the database"});
  other = journal;
  // The two pairs that remain still match, so comparing only those the journal has would wrongly
  // accept it.
  other.database.pop_back();
  refused.push_back({"a field fewer", other, "reaches the database"});
  other = journal;
  other.dbms_name.clear();
  refused.push_back({"no dbms record", other, "no dbms record"});
  other = journal;
  // The database pairs are still equal here, so the refusal has to come from the engine's name,
  // and the message expected says so.
  other.dbms_name = "MariaDB";
  refused.push_back({"another engine", other, "written on MariaDB"});
  other = journal;
  other.has_database = false;
  other.database.clear();
  refused.push_back({"no database record (an older journal)", other, "no database record"});
  other = journal;
  // has_database stays true: a record that is there but empty has to be refused like one that is
  // absent.
  other.database.clear();
  refused.push_back({"an empty database record", other, "no database record"});
  for (const Refused& r : refused) {
    try {
      CheckUndoDatabase(r.journal, driver, here, "Rodorivero");
      ADD_FAILURE() << r.name << " was taken";
    } catch (const JournalError& e) {
      EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << r.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("Nothing was changed"), std::string::npos) << r.name;
    }
  }
  // Nothing to compare is no proof either.
  JournalContents empty = journal;
  // Both sides are empty now and would compare equal, so a plain comparison would let this journal
  // through.
  empty.database.clear();
  EXPECT_THROW(CheckUndoDatabase(empty, driver, {}, "Rodorivero"), JournalError);
}

}  // namespace
