/*
 * Decides which keys of an earlier run may be put back from its journal, and gives a reason for
 * the rows it leaves alone. CheckUndoDatabase and CheckUndoJournal refuse a journal as a whole by
 * throwing, and CheckUndoIdentity does so for one table whose identifying columns are no longer
 * the recorded ones. JudgeUndoRows compares a table's journal rows with its rows as they are now
 * and gives each journal row a verdict. The UndoLeft functions build the same kind of verdict for
 * a single row. The functions work on values handed to them and send no statement to the database.
 */
#include "repair/undo.h"

#include <initializer_list>
#include <string_view>

#include "repair_texts.h"

namespace {

std::string Describe(const odbc::Connection::DatabaseIdentity& database) {
  std::string text;
  for (const auto& [name, value] : database) text += (text.empty() ? "" : ", ") + name + " " + value;
  return text.empty() ? std::string(language::Say(repair_texts::kNothing)) : text;
}

// A key column that keeps text or exact decimals (its new key, as the run
// read it back, is a text) holds its 0 as a text: "0", or "0." and zeros.
bool SpellsZero(const odbc::Value& value) {
  // Integers are turned away here too; CheckUndoJournal tests those for 0 by itself.
  if (!value.IsText()) return false;
  const std::string& text = value.AsText();
  if (text.empty() || text[0] != '0') return false;
  if (text.size() == 1) return true;
  // "00" fails for want of a point and a bare "0." for want of a digit after it. "0.00" passes the
  // last test because nothing but zeros follows position 2, while "0.05" is stopped by its 5.
  if (text[1] != '.' || text.size() == 2) return false;
  return text.find_first_not_of('0', 2) == std::string::npos;
}

// text: why, one of the refusals of repair_texts.h.
[[noreturn]] void Refuse(const std::string& text) {
  throw JournalError(language::Say(repair_texts::kNothingChanged, {text}));
}

// The verdict's reason, in this run's language for the operator and in
// English for the journal's left record, whose bytes are the same in every
// language.
void Because(UndoVerdict& verdict, const language::Text& text, std::initializer_list<std::string_view> args = {}) {
  verdict.why = language::Say(text, args);
  // Filled from the English text directly, without Say, so that the run's language cannot reach
  // the journal.
  verdict.recorded_why = language::Fill(text.en, args);
}

}  // namespace

bool SameUndoColumnName(const std::string& a, const std::string& b);

namespace {

UndoVerdict Left(const language::Text& text, std::initializer_list<std::string_view> args, odbc::Value now) {
  UndoVerdict verdict{UndoVerdict::Kind::kLeft, {}, {}, std::move(now)};
  // The views in args may point to temporary strings made in the caller's argument list. They live
  // until Left returns, so they must be turned into text here and not kept.
  Because(verdict, text, args);
  return verdict;
}

}  // namespace

UndoVerdict UndoLeftKeyChanged(const odbc::Value& now, const odbc::Value& written) {
  return Left(repair_texts::kKeyChanged, {now.ToString(), written.ToString()}, now);
}

UndoVerdict UndoLeftSourceChanged(const odbc::Value& old_key, const odbc::Value& now) {
  return Left(repair_texts::kSourceNoLonger, {old_key.ToString()}, now);
}

UndoVerdict UndoLeftRefused(const odbc::Error& e, const odbc::Value& now) {
  // A conflict has a reason of its own; for other errors the driver's message is the reason, as
  // the driver worded it.
  if (e.kind() == odbc::Error::Kind::kConflict) return Left(repair_texts::kChangedDuringUndo, {}, now);
  return Left(repair_texts::kKeyCannotTakeOld, {e.driver_message()}, now);
}

UndoVerdict UndoLeftGone() { return Left(repair_texts::kGoneMeanwhile, {}, {}); }

void CheckUndoIdentity(const std::vector<std::string>& columns, bool values, const JournalContents::Table& table,
                       bool again) {
  // The order of the columns counts as well as their names. Comparing the sizes first also keeps
  // the loop from indexing past the end of the recorded list.
  bool same = columns.size() == table.identity_columns.size() && values == table.identity_is_values;
  for (std::size_t k = 0; same && k < columns.size(); ++k) same = SameUndoColumnName(columns[k], table.identity_columns[k]);
  if (same) return;
  std::string now, then;
  for (const std::string& c : columns) now += (now.empty() ? "" : ", ") + c;
  for (const std::string& c : table.identity_columns) then += (then.empty() ? "" : ", ") + c;
  // Both branches throw; the flag only chooses the wording, for a difference noticed when the
  // columns are looked at once more during the undo.
  if (again) {
    throw JournalError(language::Say(repair_texts::kIdentityChangedDuringUndo, {table.name, then, now}));
  }
  throw JournalError(language::Say(repair_texts::kIdentityChanged, {table.name, then, now}));
}

bool SameUndoColumnName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // Folds A to Z only, whatever the locale. Bytes of other letters must match exactly, so names
  // that differ in the case of an accented letter count as different.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string UndoIdentityKey(const std::vector<odbc::Value>& identity) {
  std::string key;
  for (const odbc::Value& value : identity) {
    const std::string text = JournalValueText(value);
    // The length in front keeps the borders between values apart: "a", "bc" gives "1:a2:bc" and
    // "ab", "c" gives "2:ab1:c", where plain joining would make both "abc".
    key += std::to_string(text.size()) + ":" + text;
  }
  return key;
}

std::string UndoSelection(const IndexDefinition& index) {
  // The source column comes first and the key second, and there is no where clause, so the whole
  // table is selected. The names go into the statement as they stand, without quoting.
  return "select " + std::string(index.SourceColumn) + "," + std::string(index.KeyColumn) + " from " +
         std::string(index.TableName);
}

// The journal of an undo can itself be undone, which puts the repaired keys in place again. That
// changes which old keys are acceptable (CheckUndoJournal) and adds a test of the source column
// (JudgeUndoRows).
bool UndoRepairsAgain(const JournalContents& journal) { return journal.action == "undo"; }

std::vector<UndoVerdict> JudgeUndoRows(const JournalContents::Table& table, const std::vector<UndoRowNow>& rows,
                                       bool identity_proves, bool repairs_again) {
  using Kind = UndoVerdict::Kind;
  using State = JournalContents::Row::State;
  // Runs parallel to table.rows: verdict r belongs to journal row r, whatever order the maps below
  // are walked in.
  std::vector<UndoVerdict> verdicts(table.rows.size());
  // Identity -> the journal rows that name it, but those found already holding their value.
  std::map<std::string, std::vector<std::size_t>> wanted;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    if (table.rows[r].state == State::kAlreadyHeld) {
      verdicts[r].kind = Kind::kPassedOver;
    } else {
      wanted[UndoIdentityKey(table.rows[r].identity)].push_back(r);
    }
  }
  struct Found {
    std::size_t rows = 0;
    odbc::Value key, source;
    bool keys_differ = false;
  };
  std::map<std::string, Found> found;
  for (const UndoRowNow& row : rows) {
    const std::string key = UndoIdentityKey(row.identity);
    // Rows the journal does not name are dropped at once, so found grows with the journal and not
    // with the table.
    if (wanted.count(key) == 0) continue;
    Found& f = found[key];
    // The first row of an identity sets the key and source; later ones are only compared with it.
    // Three rows with keys 5, 5 and 6 give rows = 3 and keys_differ = true, and the flag is never
    // reset.
    if (f.rows++ == 0) {
      f.key = row.key;
      f.source = row.source;
    } else if (!(f.key == row.key) || !(f.source == row.source)) {
      f.keys_differ = true;
    }
  }
  std::string identity_names;
  for (const std::string& c : table.identity_columns) identity_names += (identity_names.empty() ? "" : ", ") + c;

  // The tests below run in a fixed order and the first that applies gives the reason. Restoring is
  // what remains when none does, so a new condition for leaving a row must come before that last
  // branch.
  for (const auto& [key, named] : wanted) {
    const auto at = found.find(key);
    const std::size_t n = named.size();
    for (std::size_t r : named) {
      UndoVerdict& v = verdicts[r];
      const JournalContents::Row& row = table.rows[r];
      const bool intended = row.state == State::kIntended;
      v.kind = Kind::kLeft;
      if (at == found.end()) {
        // An intent names the row as read: where its write went through and
        // changed what tells the row apart (a place, a digest), it is not
        // found either; so it is listed, never passed over unsaid.
        Because(v, intended ? repair_texts::kStoppedAsWritten : repair_texts::kNoRowWithIdentity);
        continue;
      }
      const Found& f = at->second;
      v.key_now = f.key;
      // Where the identity should single out one row, two journal rows naming it make it unclear
      // which old key belongs there, so all of them are left.
      if (!table.identity_is_values && n > 1) {
        Because(v, repair_texts::kNamedTimes, {std::to_string(n)});
      } else if (f.keys_differ || (!table.identity_is_values && f.rows != 1)) {
        Because(v, repair_texts::kRowsWithIdentity, {std::to_string(f.rows)});
      } else if (!(f.key == row.new_key)) {
        if (intended) {
          v.kind = Kind::kPassedOver;  // its UPDATE never happened
        } else {
          Because(v, repair_texts::kKeyChanged, {f.key.ToString(), row.new_key.ToString()});
        }
      } else if (repairs_again && !(f.source == row.old_key)) {
        Because(v, repair_texts::kSourceHoldsNow, {f.source.ToString(), row.old_key.ToString()});
      } else if (!identity_proves) {
        Because(v, repair_texts::kNotProven, {identity_names});
      } else if (table.identity_is_values && f.rows != n) {
        // Rows told apart only by their values may be equal, and are restored only if the journal
        // names as many as there are. Two named and two found restores both; two named and three
        // found leaves both, since nothing tells which of the three was not repaired.
        Because(v, n == 1 ? repair_texts::kEqualRowsOne : repair_texts::kEqualRows,
                {std::to_string(n), std::to_string(f.rows)});
      } else {
        v.kind = Kind::kRestore;
      }
    }
  }
  return verdicts;
}

std::vector<std::pair<const IndexDefinition*, const JournalContents::Table*>> CheckUndoJournal(
    const JournalContents& journal) {
  // The pairs point into IndexList and into the caller's journal, so the journal must outlive the
  // result and its tables must not be moved meanwhile.
  std::vector<std::pair<const IndexDefinition*, const JournalContents::Table*>> tables;
  for (const JournalContents::Table& table : journal.tables) {
    const IndexDefinition* index = nullptr;
    for (const IndexDefinition& i : IndexList) {
      if (i.TableName == table.name) index = &i;
    }
    if (!index) Refuse(language::Say(repair_texts::kNotATableRepaired, {table.name}));
    if (table.key_column != index->KeyColumn) {
      Refuse(language::Say(repair_texts::kWrongKeyColumn, {table.key_column, table.name, index->KeyColumn}));
    }
    for (const auto& seen : tables) {
      // Compares the definitions' addresses, which works because index points into IndexList
      // itself and not to a copy.
      if (seen.first == index) Refuse(language::Say(repair_texts::kTableTwice, {table.name}));
    }
    const bool repairs_again = UndoRepairsAgain(journal);
    for (const JournalContents::Row& row : table.rows) {
      if (row.state == JournalContents::Row::State::kAlreadyHeld) continue;  // never written back
      // An undo's old key goes back only where the source holds it (JudgeUndoRows).
      const bool replaceable = row.old_key.IsNull() ||
                               (row.old_key.IsInteger() && (repairs_again || row.old_key.AsInteger() == 0)) ||
                               (!repairs_again && row.new_key.IsText() && SpellsZero(row.old_key));
      // NULL is accepted from either kind of journal. An old key of 7 passes in an undo's journal
      // but not in a repair's, where an integer must be 0; a text such as "0.00" passes only in a
      // repair's journal whose new key is a text too.
      if (!replaceable) {
        const std::string text = JournalValueText(row.old_key);
        std::string shown;  // control characters (a NUL) spelt out, and not all of a long one
        for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
          // Without the cast, a byte from 0x80 up would be negative where char is signed, and the
          // test below would take it for a control character.
          const unsigned char c = static_cast<unsigned char>(text[i]);
          if (c < 0x20 || c == 0x7f) {
            static constexpr char kDigits[] = "0123456789abcdef";
            shown += std::string("\\x") + kDigits[c >> 4] + kDigits[c & 15];
          } else {
            shown += static_cast<char>(c);
          }
        }
        if (text.size() > 40) shown = language::Say(repair_texts::kCharacters, {shown, std::to_string(text.size())});
        Refuse(language::Say(repairs_again ? repair_texts::kOldKeyOfUndo : repair_texts::kOldKeyOfRun,
                             {std::to_string(row.line), shown, table.name}));
      }
    }
    tables.emplace_back(index, &table);
  }
  return tables;
}

void CheckUndoDatabase(const JournalContents& journal, const odbc::Connection::DriverInfo& driver,
                       const odbc::Connection::DatabaseIdentity& database, const std::string& data_source) {
  // The missing records are refused before anything is compared, so that a journal without them is
  // reported as such and not as one of another database.
  if (journal.dbms_name.empty()) {
    Refuse(language::Say(repair_texts::kNoDbmsRecord));
  }
  if (!journal.has_database || journal.database.empty()) {
    Refuse(language::Say(repair_texts::kNoDatabaseRecord, {data_source}));
  }
  if (journal.dbms_name != driver.dbms_name) {
    Refuse(language::Say(repair_texts::kOtherDbms, {journal.dbms_name, data_source, driver.dbms_name}));
  }
  if (journal.database != database) {
    Refuse(language::Say(repair_texts::kOtherDatabase, {Describe(journal.database), data_source, Describe(database)}));
  }
}
