// --undo JOURNAL: puts back the old key of every row a journal proves its
// run wrote; --undo --check counts. The rules, and what proves a row, are
// the repair's (repair/undo.h); here are the command's report and its exit
// status. SIGINT and SIGTERM stop it before its next row, with its journal
// ended.
#include <cstdint>
#include <filesystem>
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
#include "repair/undo.h"
#include "cli/command_line.h"
#include "shared/failure_report.h"
#include "shared/journal_end.h"
#include "shared/stop_signals.h"
#include "shared/program_identity.h"

namespace ui {
namespace {

std::string DescribeIdentity(const JournalContents::Table& table, const std::vector<odbc::Value>& identity) {
  std::string text;
  for (std::size_t k = 0; k < identity.size(); ++k) {
    if (!text.empty()) text += ", ";
    text += table.identity_columns[k] + " = " + identity[k].ToString();
  }
  return text;
}

bool Signalled() { return StopSignal() != 0; }

}  // namespace

int RunUndo(const std::string& journal_path, bool count_only, const ConnectionSettings& settings, std::ostream& out,
            std::ostream& err) {
  std::unique_ptr<Journal> journal;
  std::optional<StopOnSignals> signals;
  UndoProgress progress;
  const std::size_t& put_back = progress.put_back;
  UndoPosition where;  // for the report of a failure
  try {
    const JournalContents contents = ReadJournal(journal_path);
    // Refused before anything is read from the database: tables of the
    // index list only, each once, and only old keys a run can have replaced.
    const auto tables = CheckUndoJournal(contents);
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
    where.stage = UndoPosition::Stage::kConnected;
    where.driver = DriverText(driver);
    const odbc::Connection::DatabaseIdentity& database = connection.Database();
    CheckUndoDatabase(contents, driver, database, settings.DataSource);
    if (journal) journal->Connected(driver, database);

    // Every table is read and matched before anything is written.
    std::vector<UndoTablePlan> plans;
    for (const auto& [index, table] : tables) {
      where = {UndoPosition::Stage::kReading, table->name, 0, false, where.driver};
      if (!table->rows.empty()) plans.push_back(PlanUndoTable<odbc::Recordset>(*index, *table, connection, UndoRepairsAgain(contents), Signalled));
    }
    std::size_t total = 0, restored_total = 0, left_total = 0, passed_total = 0;
    for (UndoTablePlan& plan : plans) {
      where.stage = UndoPosition::Stage::kPuttingBack;
      where.table = plan.journal->name;
      std::size_t restored = 0;
      if (count_only) {
        for (const UndoVerdict& v : plan.verdicts) restored += v.restore() ? 1 : 0;
      } else {
        restored = RestoreUndoTable<odbc::Recordset>(plan, connection, *journal, progress, UndoRepairsAgain(contents), Signalled);
      }
      std::size_t passed = 0;
      for (const UndoVerdict& v : plan.verdicts) passed += v.kind == UndoVerdict::Kind::kPassedOver ? 1 : 0;
      const std::size_t rows = plan.journal->rows.size() - passed;
      total += rows;
      restored_total += restored;
      left_total += rows - restored;
      passed_total += passed;
      out << plan.journal->name << ": " << rows << (rows == 1 ? " row" : " rows") << " in the journal, " << restored
          << (count_only ? " would be put back, " : " put back, ") << rows - restored
          << (count_only ? " would be left alone" : " left alone");
      if (passed > 0) out << "; " << passed << " the run did not write (found holding their value, or stopped before the write), passed over";
      out << '\n';
      for (std::size_t r = 0; r < plan.verdicts.size(); ++r) {
        const UndoVerdict& v = plan.verdicts[r];
        if (v.kind != UndoVerdict::Kind::kLeft) continue;
        out << "  left alone: the row with " << DescribeIdentity(*plan.journal, plan.journal->rows[r].identity)
            << " (journal line " << plan.journal->rows[r].line << "): " << v.why << '\n';
      }
    }
    connection.Close();
    std::string summary = std::to_string(restored_total) + " of " + std::to_string(total) +
                          (count_only ? " rows would be put back, " : " rows put back, ") +
                          std::to_string(left_total) + " left alone";
    if (passed_total > 0) summary += ", " + std::to_string(passed_total) + " the run did not write passed over";
    out << kProgramTitle << ": " << summary << '\n';
    EndJournal(journal.get(), Journal::Outcome::kFinished, summary, err);
    return left_total == 0 ? kExitOk : kExitRowsLeft;
  } catch (const UndoStopped&) {
    std::string text = std::string("--undo stopped by ") + StopSignalName(StopSignal()) + " before its next row";
    text += put_back > 0 ? ": the " + std::to_string(put_back) + (put_back == 1 ? " row" : " rows") +
                               " put back until then stay put back; the undo's journal lists them."
                         : ", before it changed anything in the database.";
    EndJournal(journal.get(), Journal::Outcome::kStopped, text, err);
    err << kProgramTitle << ": " << text << '\n';
    if (journal) err << kProgramTitle << ": journal of this undo " << journal->path() << '\n';
    return kExitStopped;
  } catch (const std::exception&) {
    where.put_back = put_back;
    where.writing = progress.writing;
    const std::string text = UndoFailureReport(std::current_exception(), where,
                                               count_only ? FailedAction::kUndoCheck : FailedAction::kUndo);
    EndJournal(journal.get(), Journal::Outcome::kFailed, text, err);
    err << kProgramTitle << ": " << text << '\n';
    if (journal) err << kProgramTitle << ": journal of this undo " << journal->path() << '\n';
    return kExitFailed;
  }
}

}  // namespace ui
