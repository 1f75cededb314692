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

#include "language/language.h"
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

// Names a row by its identity for the list of rows left alone, as "A = 1, B = 2" for two columns.
// identity must not be longer than table.identity_columns, because the same index reads both.
std::string DescribeIdentity(const JournalContents::Table& table, const std::vector<odbc::Value>& identity) {
  std::string text;
  for (std::size_t k = 0; k < identity.size(); ++k) {
    if (!text.empty()) text += ", ";
    text += table.identity_columns[k] + " = " + identity[k].ToString();
  }
  return text;
}

// Handed to PlanUndoTable and RestoreUndoTable as their question whether to stop, which keeps the
// signal handling out of the repair code.
bool Signalled() { return StopSignal() != 0; }

// {1} the program, {2} the journal's path, {3} its time, {4} its action, {5}
// its data source; then its outcome, or that it has none.
constexpr language::Text kJournalRead{"{1}: the journal {2} of {3} ({4} on {5})",
                                      "{1}: het journaal {2} van {3} ({4} op {5})"};
// Completes the line that kJournalRead begins without a line end; kNoEndRecord is its alternative
// for a journal that is not complete.
constexpr language::Text kOutcome{", outcome {1}\n", ", uitkomst {1}\n"};
constexpr language::Text kNoEndRecord{", which has no end record: that run was cut short\n",
                                      ", dat geen eindrecord heeft: die run is voortijdig afgebroken\n"};
constexpr language::Text kUndoJournal{"{1}: journal of this undo {2}\n", "{1}: journaal van deze --undo {2}\n"};
// A table's line: {1} the table, {2} its rows in the journal, {3} those put
// back, {4} those left alone.
constexpr language::Text kTableUndone{"{1}: {2} in the journal, {3} put back, {4} left alone",
                                      "{1}: {2} in het journaal, waarvan {3} teruggezet en {4} ongemoeid gelaten"};
// Takes the same placeholders in the same order as kTableUndone, so one call serves both modes and
// only the text is chosen. kCounted and kUndone form such a pair as well.
constexpr language::Text kTableCounted{
    "{1}: {2} in the journal, {3} would be put back, {4} would be left alone",
    "{1}: {2} in het journaal, waarvan {3} terug te zetten en {4} ongemoeid te laten"};
constexpr language::Text kRow{"{1} row", "{1} rij"}, kRows{"{1} rows", "{1} rijen"};
// Appended to a table's line before its line end, and only where the count is above 0.
constexpr language::Text kPassedOver{
    "; {1} the run did not write (found holding their value, or stopped before the write), passed over",
    "; {1} die de run niet schreef (al met hun waarde gevonden, of gestopt voor het schrijven), overgeslagen"};
// {1} is the row's identity, {2} its line in the journal being undone, {3} the reason its verdict
// gives.
constexpr language::Text kLeftAlone{"  left alone: the row with {1} (journal line {2}): {3}\n",
                                    "  ongemoeid gelaten: de rij met {1} (journaalregel {2}): {3}\n"};
// {2} leaves out the rows passed over, so {1} and {3} add up to it. There is no line end, because
// the same summary also goes into the undo's own journal.
constexpr language::Text kUndone{"{1} of {2} rows put back, {3} left alone",
                                 "{1} van {2} rijen teruggezet, {3} ongemoeid gelaten"};
constexpr language::Text kCounted{"{1} of {2} rows would be put back, {3} left alone",
                                  "{1} van {2} rijen zouden worden teruggezet, {3} ongemoeid gelaten"};
constexpr language::Text kPassedOverTotal{", {1} the run did not write passed over",
                                          ", {1} die de run niet schreef overgeslagen"};
// Always followed by kPutBackStay or kNothingPutBack, which bring the punctuation that joins them.
constexpr language::Text kUndoStopped{"--undo stopped by {1} before its next row",
                                      "--undo gestopt door {1} voor de volgende rij"};
constexpr language::Text kPutBackStay{
    ": the {1} put back until then stay put back; the undo's journal lists them.",
    ": de {1} die tot dan toe zijn teruggezet, blijven teruggezet; het journaal van deze --undo somt ze op."};
constexpr language::Text kNothingPutBack{", before it changed anything in the database.",
                                         ", voordat het iets in de database had gewijzigd."};

// Only 1 takes the singular, so 0 reads "0 rows".
std::string Rows(std::size_t n) { return language::Say(n == 1 ? kRow : kRows, {std::to_string(n)}); }

}  // namespace

// Works in a fixed order: read and check the journal, open the undo's own journal, connect and
// check the database, plan every table, and only then write. A refusal or failure in an earlier
// step therefore leaves the rows as they were. With count_only the same path runs without a
// journal of its own and without a write. A normal end, a stop and a failure each give their own
// report and exit status.
int RunUndo(const std::string& journal_path, bool count_only, const ConnectionSettings& settings, std::ostream& out,
            std::ostream& err) {
  // Stays null when count_only is set. It is declared outside the try block, like signals and
  // progress, because the handlers below still need them.
  std::unique_ptr<Journal> journal;
  std::optional<StopOnSignals> signals;
  UndoProgress progress;
  // A reference into progress, so the handlers see how many rows had been put back at the moment
  // an exception left RestoreUndoTable, which then returns no count.
  const std::size_t& put_back = progress.put_back;
  UndoPosition where;  // for the report of a failure
  try {
    const JournalContents contents = ReadJournal(journal_path);
    // Refused before anything is read from the database: tables of the
    // index list only, each once, and only old keys a run can have replaced.
    const auto tables = CheckUndoJournal(contents);
    // Printed before the connection is opened, so the user sees which journal was read even if the
    // connection fails. A journal without an action shows "?" in its place.
    out << language::Say(kJournalRead, {kProgramTitle, journal_path, contents.time,
                                        contents.action.empty() ? "?" : contents.action, contents.data_source})
        << (contents.complete ? language::Say(kOutcome, {contents.outcome}) : language::Say(kNoEndRecord));

    if (!count_only) {
      // The journal undone, by a name that finds it from anywhere.
      std::error_code error;
      // The path is built from char8_t because the argument is UTF-8; from plain char, Windows
      // would read it in its own code page. The overload with an error code does not throw, and on
      // an error the path is recorded as it was given.
      const std::filesystem::path absolute =
          std::filesystem::absolute(std::filesystem::path(std::u8string(journal_path.begin(), journal_path.end())), error);
      const std::u8string undone = error ? std::u8string(journal_path.begin(), journal_path.end()) : absolute.u8string();
      journal = std::make_unique<Journal>(JournalFolder(), Journal::Action::kUndo, settings.DataSource,
                                          settings.UserName, std::string(undone.begin(), undone.end()));
      out << language::Say(kUndoJournal, {kProgramTitle, journal->path()});
      // Watching for signals starts only in the mode that writes, and once the journal exists in
      // which a stop can be recorded.
      signals.emplace();
    }
    odbc::Connection connection;
    connection.Open(settings.DataSource, settings.UserName, settings.Password, odbc::kConnectUnspecified);
    const odbc::Connection::DriverInfo driver = connection.Driver();
    where.stage = UndoPosition::Stage::kConnected;
    where.driver = DriverText(driver);
    const odbc::Connection::DatabaseIdentity& database = connection.Database();
    // Stands before the first table is read, so a journal that does not belong to this database is
    // refused before its rows are looked up.
    CheckUndoDatabase(contents, driver, database, settings.DataSource);
    if (journal) journal->Connected(driver, database);

    // Every table is read and matched before anything is written.
    std::vector<UndoTablePlan> plans;
    // A failure or a stop in any table's plan leaves this loop before the first write. The
    // position is replaced as a whole for each table, so the driver's text has to be carried over
    // into the new one.
    for (const auto& [index, table] : tables) {
      where = {UndoPosition::Stage::kReading, table->name, 0, false, where.driver};
      // A table without rows in the journal gets no plan, and so no line in the report.
      if (!table->rows.empty()) plans.push_back(PlanUndoTable<odbc::Recordset>(*index, *table, connection, UndoRepairsAgain(contents), Signalled));
    }
    std::size_t total = 0, restored_total = 0, left_total = 0, passed_total = 0;
    for (UndoTablePlan& plan : plans) {
      where.stage = UndoPosition::Stage::kPuttingBack;
      where.table = plan.journal->name;
      std::size_t restored = 0;
      // Counting takes the number from the verdicts alone, while a real undo uses what
      // RestoreUndoTable reports.
      if (count_only) {
        for (const UndoVerdict& v : plan.verdicts) restored += v.restore() ? 1 : 0;
      } else {
        restored = RestoreUndoTable<odbc::Recordset>(plan, connection, *journal, progress, UndoRepairsAgain(contents), Signalled);
      }
      std::size_t passed = 0;
      for (const UndoVerdict& v : plan.verdicts) passed += v.kind == UndoVerdict::Kind::kPassedOver ? 1 : 0;
      // Rows passed over are taken out first, so they count neither as put back nor as left alone.
      // With 10 rows in the journal, 2 passed over and 7 put back, rows is 8 and 1 is left.
      // restored must not exceed rows, since the subtraction is unsigned.
      const std::size_t rows = plan.journal->rows.size() - passed;
      total += rows;
      restored_total += restored;
      left_total += rows - restored;
      passed_total += passed;
      out << language::Say(count_only ? kTableCounted : kTableUndone,
                           {plan.journal->name, Rows(rows), std::to_string(restored), std::to_string(rows - restored)});
      if (passed > 0) out << language::Say(kPassedOver, {std::to_string(passed)});
      out << '\n';
      // verdicts and the journal's rows run in parallel: verdict r belongs to row r. Only rows
      // left alone are listed one by one; those passed over appear just as a number.
      for (std::size_t r = 0; r < plan.verdicts.size(); ++r) {
        const UndoVerdict& v = plan.verdicts[r];
        if (v.kind != UndoVerdict::Kind::kLeft) continue;
        out << language::Say(kLeftAlone, {DescribeIdentity(*plan.journal, plan.journal->rows[r].identity),
                                          std::to_string(plan.journal->rows[r].line), v.why});
      }
    }
    // Closed before the summary, so that an exception from here is reported as a failure and the
    // journal has not yet been ended as finished.
    connection.Close();
    std::string summary = language::Say(count_only ? kCounted : kUndone, {std::to_string(restored_total),
                                                                         std::to_string(total),
                                                                         std::to_string(left_total)});
    if (passed_total > 0) summary += language::Say(kPassedOverTotal, {std::to_string(passed_total)});
    out << kProgramTitle << ": " << summary << '\n';
    EndJournal(journal.get(), Journal::Outcome::kFinished, summary, err);
    ReportTotals(journal.get(), err);
    // The status follows the rows left alone in both modes, so a count can return kExitRowsLeft
    // too. Rows passed over do not affect it.
    return left_total == 0 ? kExitOk : kExitRowsLeft;
  } catch (const UndoStopped&) {
    std::string text = language::Say(kUndoStopped, {StopSignalName(StopSignal())});
    // put_back covers all tables up to the stop, and decides between saying what stays put back
    // and saying that nothing was changed. The std::string gives both branches of the choice one
    // type.
    text += put_back > 0 ? language::Say(kPutBackStay, {Rows(put_back)}) : std::string(language::Say(kNothingPutBack));
    EndJournal(journal.get(), Journal::Outcome::kStopped, text, err);
    err << kProgramTitle << ": " << text << '\n';
    ReportTotals(journal.get(), err);
    return StopExitStatus(StopSignal());
  } catch (const std::exception&) {
    where.put_back = put_back;
    where.writing = progress.writing;
    // The exception is passed on as std::current_exception, which keeps its actual type for the
    // report. where supplies the stage, table and driver reached, completed just above with the
    // progress of the writing.
    const std::string text = UndoFailureReport(std::current_exception(), where,
                                               count_only ? FailedAction::kUndoCheck : FailedAction::kUndo);
    EndJournal(journal.get(), Journal::Outcome::kFailed, text, err);
    err << kProgramTitle << ": " << text << '\n';
    ReportTotals(journal.get(), err);
    return kExitFailed;
  }
}

}  // namespace ui
