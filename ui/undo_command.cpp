// --undo JOURNAL: puts back the old key of every row a journal records,
// where the row still holds the key that run wrote; --undo --check counts.
//
// The journal is input from outside: its table and column names are taken
// only where they are those of the fixed index list, its identity columns
// only where they are the ones the data layer finds for that table now, and
// none of its values reaches a statement's text. Each table is read whole by
// a selection made from the index list alone, its rows matched in memory by
// their identity, and each row to put back is written by the record set's
// own optimistic UPDATE (its identity and the key as read, which is the key
// the run wrote), one at a time in autocommit. SIGINT and SIGTERM stop it
// before its next row, with its journal ended.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "odbc/connection.h"
#include "odbc/error.h"
#include "odbc/recordset.h"
#include "repair/index_list.h"
#include "repair/journal.h"
#include "ui/command_line.h"
#include "journal_end.h"
#include "stop_signals.h"
#include "ui/program_identity.h"

namespace ui {
namespace {

const IndexDefinition* IndexNamed(const std::string& table) {
  for (const IndexDefinition& index : IndexList) {
    if (index.TableName == table) return &index;
  }
  return nullptr;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The identity values as one exact key: each value's journal text with its length.
std::string IdentityKey(const std::vector<odbc::Value>& identity) {
  std::string key;
  for (const odbc::Value& value : identity) {
    const std::string text = JournalValueText(value);
    key += std::to_string(text.size()) + ":" + text;
  }
  return key;
}

std::vector<odbc::Value> CurrentIdentity(const odbc::Recordset& records) {
  std::vector<odbc::Value> identity(records.IdentityColumns().size());
  for (std::size_t k = 0; k < identity.size(); ++k) identity[k] = records.IdentityValue(k);
  return identity;
}

std::string DescribeIdentity(const JournalContents::Table& table, const std::vector<odbc::Value>& identity) {
  std::string text;
  for (std::size_t k = 0; k < identity.size(); ++k) {
    if (!text.empty()) text += ", ";
    text += table.identity_columns[k] + " = " + identity[k].ToString();
  }
  return text;
}

// What became, or would become, of one row of the journal.
struct Verdict {
  bool restore = false;
  std::string why;  // where left alone
  odbc::Value key_now;
};

// The rows of one table of the journal, matched against the table as it is now.
struct TablePlan {
  const IndexDefinition* index = nullptr;
  const JournalContents::Table* journal = nullptr;
  std::vector<Verdict> verdicts;           // one per journal row
  std::map<std::string, std::size_t> restorable;  // identity key -> journal row
};

std::string WholeTable(const IndexDefinition& index) {
  return "select " + std::string(index.SourceColumn) + "," + std::string(index.KeyColumn) + " from " +
         std::string(index.TableName);
}

void OpenWhole(odbc::Recordset& records, const IndexDefinition& index, odbc::Connection& connection) {
  records.Open(WholeTable(index), connection, odbc::kOpenKeyset, odbc::kLockOptimistic, odbc::kCmdUnspecified);
}

[[noreturn]] void Refuse(const std::string& why) { throw JournalError(why); }

// A signal caught (StopOnSignals): the undo stops before its next row.
struct Stopped {};
void StopIfSignalled() {
  if (StopSignal() != 0) throw Stopped{};
}

// Reads the table and decides, for each row of the journal, whether it can be put back.
TablePlan Plan(const IndexDefinition& index, const JournalContents::Table& table, odbc::Connection& connection) {
  TablePlan plan;
  plan.index = &index;
  plan.journal = &table;
  odbc::Recordset records;
  OpenWhole(records, index, connection);
  const std::vector<std::string>& columns = records.IdentityColumns();
  bool same = columns.size() == table.identity_columns.size() && records.IdentityIsValues() == table.identity_is_values;
  for (std::size_t k = 0; same && k < columns.size(); ++k) same = SameName(columns[k], table.identity_columns[k]);
  if (!same) {
    std::string now;
    for (const std::string& c : columns) now += (now.empty() ? "" : ", ") + c;
    std::string then;
    for (const std::string& c : table.identity_columns) then += (then.empty() ? "" : ", ") + c;
    Refuse("The journal cannot be undone: it tells the rows of " + table.name + " apart by " + then +
           ", but that table's rows are told apart by " + now + " now. Nothing was changed in the database.");
  }
  // Identity -> journal rows holding it; and how many rows of the table hold each.
  std::map<std::string, std::vector<std::size_t>> wanted;
  for (std::size_t r = 0; r < table.rows.size(); ++r) wanted[IdentityKey(table.rows[r].identity)].push_back(r);
  struct Found {
    std::size_t rows = 0;
    odbc::Value key;
  };
  std::map<std::string, Found> found;
  for (; !records.Eof(); records.MoveNext()) {
    StopIfSignalled();
    const std::string key = IdentityKey(CurrentIdentity(records));
    if (wanted.count(key) == 0) continue;
    Found& f = found[key];
    if (f.rows++ == 0) f.key = records.Fields().Item(index.KeyColumn).Value();
  }
  records.Close();

  plan.verdicts.resize(table.rows.size());
  for (const auto& [key, rows] : wanted) {
    const auto at = found.find(key);
    for (std::size_t r : rows) {
      Verdict& v = plan.verdicts[r];
      const JournalContents::Row& row = table.rows[r];
      if (rows.size() > 1) {
        v.why = "the journal names this row " + std::to_string(rows.size()) + " times; it cannot be told which to put back";
      } else if (at == found.end()) {
        v.why = "no row has this identity now: it was deleted, or changed so that it is no longer found";
      } else if (at->second.rows != 1) {
        v.why = std::to_string(at->second.rows) + " rows hold these values now; they cannot be told apart";
      } else if (!(at->second.key == row.new_key)) {
        v.key_now = at->second.key;
        v.why = "changed since: its key is now " + at->second.key.ToString() + ", not the " + row.new_key.ToString() +
                " the run wrote";
      } else {
        v.restore = true;
        v.key_now = row.new_key;
        plan.restorable[key] = r;
      }
      if (!v.restore && at != found.end()) v.key_now = at->second.key;
    }
  }
  return plan;
}

// Puts back the rows the plan allows, reading the table again; returns how
// many, and counts each in put_back as it is written.
std::size_t Restore(TablePlan& plan, odbc::Connection& connection, Journal& journal, std::size_t& put_back) {
  const IndexDefinition& index = *plan.index;
  const JournalContents::Table& table = *plan.journal;
  odbc::Recordset records;
  OpenWhole(records, index, connection);
  journal.BeginTable(index, WholeTable(index), records);
  std::size_t restored = 0;
  std::vector<bool> done(table.rows.size(), false);
  for (; !records.Eof(); records.MoveNext()) {
    if (plan.restorable.empty()) break;
    StopIfSignalled();
    const auto at = plan.restorable.find(IdentityKey(CurrentIdentity(records)));
    if (at == plan.restorable.end()) continue;
    const std::size_t r = at->second;
    plan.restorable.erase(at);
    done[r] = true;
    const JournalContents::Row& row = table.rows[r];
    Verdict& v = plan.verdicts[r];
    odbc::Field& key = records.Fields().Item(index.KeyColumn);
    const odbc::Value now = key.Value();
    if (!(now == row.new_key)) {
      v = Verdict{false, "changed since: its key is now " + now.ToString() + ", not the " + row.new_key.ToString() +
                             " the run wrote", now};
      continue;
    }
    try {
      key.SetValue(row.old_key);
      records.Update();
    } catch (const odbc::Error& e) {
      if (e.kind() != odbc::Error::Kind::kConflict && e.kind() != odbc::Error::Kind::kInexactValue) throw;
      records.CancelUpdate();
      v = Verdict{false, e.kind() == odbc::Error::Kind::kConflict ? "changed by another user while the undo ran"
                                                                   : std::string("the key cannot take the old value: ") + e.driver_message(),
                  now};
      continue;
    }
    journal.Row(records, row.new_key, row.old_key);
    ++restored;
    ++put_back;
  }
  records.Close();
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    Verdict& v = plan.verdicts[r];
    if (v.restore && !done[r]) v = Verdict{false, "no row has this identity now: it was deleted meanwhile", {}};
    if (!v.restore || !done[r]) journal.Left(v.why, v.key_now, table.rows[r].new_key, table.rows[r].identity);
  }
  journal.EndTable(static_cast<std::int64_t>(restored));
  return restored;
}

}  // namespace

int RunUndo(const std::string& journal_path, bool count_only, const ConnectionSettings& settings, std::ostream& out,
            std::ostream& err) {
  std::unique_ptr<Journal> journal;
  std::optional<StopOnSignals> signals;
  bool changed = false;
  std::size_t put_back = 0;
  try {
    const JournalContents contents = ReadJournal(journal_path);
    // Only names of the index list, each table once.
    std::vector<std::pair<const IndexDefinition*, const JournalContents::Table*>> tables;
    for (const JournalContents::Table& table : contents.tables) {
      const IndexDefinition* index = IndexNamed(table.name);
      if (!index) Refuse("The journal cannot be undone: it names the table " + table.name + ", which is not one this program repairs. Nothing was changed in the database.");
      if (table.key_column != index->KeyColumn) {
        Refuse("The journal cannot be undone: it names " + table.key_column + " as the key of " + table.name +
               ", which is " + std::string(index->KeyColumn) + ". Nothing was changed in the database.");
      }
      for (const auto& seen : tables) {
        if (seen.first == index) Refuse("The journal cannot be undone: it names the table " + table.name + " twice. Nothing was changed in the database.");
      }
      tables.emplace_back(index, &table);
    }
    out << kProgramTitle << ": the journal " << journal_path << " of " << contents.time << " ("
        << (contents.action.empty() ? "?" : contents.action) << " on " << contents.data_source << ")";
    out << (contents.complete ? ", outcome " + contents.outcome : std::string(", which has no end record: that run was cut short")) << '\n';

    if (!count_only) {
      // The journal undone, by a name that finds it from anywhere.
      std::error_code error;
      const std::filesystem::path absolute =
          std::filesystem::absolute(std::filesystem::path(std::u8string(journal_path.begin(), journal_path.end())), error);
      const std::u8string undone = error ? std::u8string(journal_path.begin(), journal_path.end()) : absolute.u8string();
      journal = std::make_unique<Journal>(JournalFolder(), Journal::Action::kUndo, settings.DataSource,
                                          settings.UserName, std::string(undone.begin(), undone.end()));
      out << kProgramTitle << ": journal of this undo " << journal->path() << '\n';
      signals.emplace();
    }
    odbc::Connection connection;
    connection.Open(settings.DataSource, settings.UserName, settings.Password, odbc::kConnectUnspecified);
    const odbc::Connection::DriverInfo driver = connection.Driver();
    if (!contents.dbms_name.empty() && contents.dbms_name != driver.dbms_name) {
      Refuse("The journal cannot be undone here: it was written on " + contents.dbms_name + ", and the data source " +
             settings.DataSource + " reaches " + driver.dbms_name + ". Nothing was changed in the database.");
    }
    if (journal) journal->Connected(driver);

    // Every table is read and matched before anything is written.
    std::vector<TablePlan> plans;
    for (const auto& [index, table] : tables) {
      if (!table->rows.empty()) plans.push_back(Plan(*index, *table, connection));
    }
    std::size_t total = 0, restored_total = 0, left_total = 0;
    for (TablePlan& plan : plans) {
      std::size_t restored = 0;
      if (count_only) {
        for (const Verdict& v : plan.verdicts) restored += v.restore ? 1 : 0;
      } else {
        changed = true;
        restored = Restore(plan, connection, *journal, put_back);
      }
      const std::size_t rows = plan.journal->rows.size();
      total += rows;
      restored_total += restored;
      left_total += rows - restored;
      out << plan.journal->name << ": " << rows << (rows == 1 ? " row" : " rows") << " in the journal, " << restored
          << (count_only ? " would be put back, " : " put back, ") << rows - restored
          << (count_only ? " would be left alone\n" : " left alone\n");
      for (std::size_t r = 0; r < rows; ++r) {
        const Verdict& v = plan.verdicts[r];
        if (v.restore) continue;
        out << "  left alone: the row with " << DescribeIdentity(*plan.journal, plan.journal->rows[r].identity)
            << " (journal line " << plan.journal->rows[r].line << "): " << v.why << '\n';
      }
    }
    connection.Close();
    const std::string summary = std::to_string(restored_total) + " of " + std::to_string(total) +
                                (count_only ? " rows would be put back, " : " rows put back, ") +
                                std::to_string(left_total) + " left alone";
    out << kProgramTitle << ": " << summary << '\n';
    EndJournal(journal.get(), Journal::Outcome::kFinished, summary, err);
    return left_total == 0 ? kExitOk : kExitRowsLeft;
  } catch (const Stopped&) {
    std::string text = std::string("--undo stopped by ") + StopSignalName(StopSignal()) + " before its next row";
    text += put_back > 0 ? ": the " + std::to_string(put_back) + (put_back == 1 ? " row" : " rows") +
                               " put back until then stay put back; the undo's journal lists them."
                         : ", before it changed anything in the database.";
    EndJournal(journal.get(), Journal::Outcome::kStopped, text, err);
    err << kProgramTitle << ": " << text << '\n';
    if (journal) err << kProgramTitle << ": journal of this undo " << journal->path() << '\n';
    return kExitStopped;
  } catch (const std::exception& e) {
    std::string text = std::string(count_only ? "--undo --check" : "--undo") + " stopped: " + e.what();
    if (changed) text += "\nThe rows put back before the error stay put back; the undo's journal lists them.";
    EndJournal(journal.get(), Journal::Outcome::kFailed, text, err);
    err << kProgramTitle << ": " << text << '\n';
    if (journal) err << kProgramTitle << ": journal of this undo " << journal->path() << '\n';
    return kExitFailed;
  }
}

}  // namespace ui
