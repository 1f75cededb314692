#include "repair/undo.h"

namespace {

std::string Describe(const odbc::Connection::DatabaseIdentity& database) {
  std::string text;
  for (const auto& [name, value] : database) text += (text.empty() ? "" : ", ") + name + " " + value;
  return text.empty() ? std::string("(nothing)") : text;
}

// A key column that keeps text or exact decimals (its new key, as the run
// read it back, is a text) holds its 0 as a text: "0", or "0." and zeros.
bool SpellsZero(const odbc::Value& value) {
  if (!value.IsText()) return false;
  const std::string& text = value.AsText();
  if (text.empty() || text[0] != '0') return false;
  if (text.size() == 1) return true;
  if (text[1] != '.' || text.size() == 2) return false;
  return text.find_first_not_of('0', 2) == std::string::npos;
}

[[noreturn]] void Refuse(const std::string& why) {
  throw JournalError("The journal cannot be undone" + why + " Nothing was changed in the database.");
}

}  // namespace

bool SameUndoColumnName(const std::string& a, const std::string& b);

void CheckUndoIdentity(const std::vector<std::string>& columns, bool values, const JournalContents::Table& table,
                       bool again) {
  bool same = columns.size() == table.identity_columns.size() && values == table.identity_is_values;
  for (std::size_t k = 0; same && k < columns.size(); ++k) same = SameUndoColumnName(columns[k], table.identity_columns[k]);
  if (same) return;
  std::string now, then;
  for (const std::string& c : columns) now += (now.empty() ? "" : ", ") + c;
  for (const std::string& c : table.identity_columns) then += (then.empty() ? "" : ", ") + c;
  if (again) {
    throw JournalError("The undo stopped before " + table.name + ": the rows of that table were told apart by " + then +
                       " when the undo read it, and by " + now + " when it read it again (the driver's catalog "
                       "answered otherwise, or the table was changed meanwhile). Nothing was written to that table; "
                       "run the undo again.");
  }
  throw JournalError("The journal cannot be undone: it tells the rows of " + table.name + " apart by " + then +
                     ", but the rows of that table are told apart by " + now +
                     " now (a journal of an older version of this program, or the table was changed). Nothing "
                     "was changed in the database.");
}

bool SameUndoColumnName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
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
    key += std::to_string(text.size()) + ":" + text;
  }
  return key;
}

std::string UndoSelection(const IndexDefinition& index) {
  return "select " + std::string(index.SourceColumn) + "," + std::string(index.KeyColumn) + " from " +
         std::string(index.TableName);
}

bool UndoRepairsAgain(const JournalContents& journal) { return journal.action == "undo"; }

std::vector<UndoVerdict> JudgeUndoRows(const JournalContents::Table& table, const std::vector<UndoRowNow>& rows,
                                       bool identity_proves, bool repairs_again) {
  using Kind = UndoVerdict::Kind;
  using State = JournalContents::Row::State;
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
    if (wanted.count(key) == 0) continue;
    Found& f = found[key];
    if (f.rows++ == 0) {
      f.key = row.key;
      f.source = row.source;
    } else if (!(f.key == row.key) || !(f.source == row.source)) {
      f.keys_differ = true;
    }
  }
  std::string identity_names;
  for (const std::string& c : table.identity_columns) identity_names += (identity_names.empty() ? "" : ", ") + c;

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
        v.why = intended ? "the run was stopped as it wrote this row, and no row has its identity now: it was "
                           "written (which changed what tells it apart), or deleted since"
                         : "no row has this identity now: it was deleted, moved, or changed in a column since";
        continue;
      }
      const Found& f = at->second;
      v.key_now = f.key;
      if (!table.identity_is_values && n > 1) {
        v.why = "the journal names this row " + std::to_string(n) + " times; it cannot be told which to put back";
      } else if (f.keys_differ || (!table.identity_is_values && f.rows != 1)) {
        v.why = std::to_string(f.rows) + " rows have this identity now; they cannot be told apart";
      } else if (!(f.key == row.new_key)) {
        if (intended) {
          v.kind = Kind::kPassedOver;  // its UPDATE never happened
        } else {
          v.why = "changed since: its key is now " + f.key.ToString() + ", not the " + row.new_key.ToString() +
                  " the run wrote";
        }
      } else if (repairs_again && !(f.source == row.old_key)) {
        v.why = "its source column holds " + f.source.ToString() + " now, not the " + row.old_key.ToString() +
                " the undo replaced: putting that back would be no repair";
      } else if (!identity_proves) {
        v.why = "it cannot be proven to be the row the run wrote: the rows of this table are told apart by " +
                identity_names + " alone, which another row can take (a table rewritten, rows renumbered)";
      } else if (table.identity_is_values && f.rows != n) {
        v.why = "the journal names " + std::to_string(n) + (n == 1 ? " row" : " rows") +
                " equal in every column, and " + std::to_string(f.rows) +
                " such rows are in the table now; it cannot be told which the run wrote";
      } else {
        v.kind = Kind::kRestore;
      }
    }
  }
  return verdicts;
}

std::vector<std::pair<const IndexDefinition*, const JournalContents::Table*>> CheckUndoJournal(
    const JournalContents& journal) {
  std::vector<std::pair<const IndexDefinition*, const JournalContents::Table*>> tables;
  for (const JournalContents::Table& table : journal.tables) {
    const IndexDefinition* index = nullptr;
    for (const IndexDefinition& i : IndexList) {
      if (i.TableName == table.name) index = &i;
    }
    if (!index) Refuse(": it names the table " + table.name + ", which is not one this program repairs.");
    if (table.key_column != index->KeyColumn) {
      Refuse(": it names " + table.key_column + " as the key of " + table.name + ", which is " +
             std::string(index->KeyColumn) + ".");
    }
    for (const auto& seen : tables) {
      if (seen.first == index) Refuse(": it names the table " + table.name + " twice.");
    }
    const bool repairs_again = UndoRepairsAgain(journal);
    for (const JournalContents::Row& row : table.rows) {
      if (row.state == JournalContents::Row::State::kAlreadyHeld) continue;  // never written back
      // An undo's old key goes back only where the source holds it (JudgeUndoRows).
      const bool replaceable = row.old_key.IsNull() ||
                               (row.old_key.IsInteger() && (repairs_again || row.old_key.AsInteger() == 0)) ||
                               (!repairs_again && row.new_key.IsText() && SpellsZero(row.old_key));
      if (!replaceable) {
        const std::string text = JournalValueText(row.old_key);
        std::string shown;  // control characters (a NUL) spelt out, and not all of a long one
        for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
          const unsigned char c = static_cast<unsigned char>(text[i]);
          if (c < 0x20 || c == 0x7f) {
            static constexpr char kDigits[] = "0123456789abcdef";
            shown += std::string("\\x") + kDigits[c >> 4] + kDigits[c & 15];
          } else {
            shown += static_cast<char>(c);
          }
        }
        if (text.size() > 40) shown += "... (" + std::to_string(text.size()) + " characters)";
        Refuse(": line " + std::to_string(row.line) + " gives " + shown + " as the old key of a row of " +
               table.name + (repairs_again ? std::string(", and an undo only ever replaces an integer or null.")
                              : std::string(", and a run only ever replaces a key of 0 or null.")) +
               " The journal was edited or damaged.");
      }
    }
    tables.emplace_back(index, &table);
  }
  return tables;
}

void CheckUndoDatabase(const JournalContents& journal, const odbc::Connection::DriverInfo& driver,
                       const odbc::Connection::DatabaseIdentity& database, const std::string& data_source) {
  if (journal.dbms_name.empty()) {
    Refuse(": it has no dbms record, so it cannot be told which engine it was written on.");
  }
  if (!journal.has_database || journal.database.empty()) {
    Refuse(": it has no database record (a journal of an older version of this program, or cut short before it "
           "connected), so it cannot be proven to belong to the database the data source " + data_source +
           " reaches. Its rows can be put back by hand, after checking that it is the database the run repaired.");
  }
  if (journal.dbms_name != driver.dbms_name) {
    Refuse(" here: it was written on " + journal.dbms_name + ", and the data source " + data_source + " reaches " +
           driver.dbms_name + ".");
  }
  if (journal.database != database) {
    Refuse(" here: it was written on the database " + Describe(journal.database) + ", and the data source " +
           data_source + " reaches the database " + Describe(database) + ". Undo a journal on the database its run "
           "repaired.");
  }
}
