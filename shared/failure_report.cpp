#include "shared/failure_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "language/language.h"
#include "odbc/error.h"
#include "shared/error_kinds.h"
#include "shared/stop_signals.h"
#include "repair/index_list.h"
#include "repair/repair_run.h"

namespace ui {
namespace {

using Kind = odbc::Error::Kind;
using language::Say;
using language::Text;

// The report's texts. {N}: what each is given, in the order its caller says.
constexpr Text kUnknownError{"an unknown error", "een onbekende fout"};
constexpr Text kRepairFailed{"The repair was stopped by an error.", "Het repareren is afgebroken door een fout."};
constexpr Text kCheckFailed{"The check was stopped by an error.", "De controle is afgebroken door een fout."};
constexpr Text kUndoFailed{"The undo was stopped by an error.", "Het terugzetten is afgebroken door een fout."};
constexpr Text kUndoCheckFailed{"The undo's check (--undo --check) was stopped by an error.",
                                "De controle van het terugzetten (--undo --check) is afgebroken door een fout."};
constexpr Text kUnquotedNamesOnPostgresql{
    " On PostgreSQL the program finds only tables and columns that were created without quotation marks.",
    " Op PostgreSQL vindt het programma alleen tabellen en kolommen die zonder aanhalingstekens zijn aangemaakt."};
constexpr Text kCheckAtConnect{
    "This happened while connecting to the database, before the check had counted a table.",
    "Dit gebeurde bij het verbinden met de database, voordat de controle een tabel had geteld."};
constexpr Text kRepairAtConnect{
    "This happened while connecting to the database, before this repair had touched a table.",
    "Dit gebeurde bij het verbinden met de database, voordat deze reparatie een tabel had aangeraakt."};
// {1} the table's place, {2} the number of tables, {3} its name; {4} and {5} the row and the rows; {6} the row's identity.
constexpr Text kCountingTable{"This happened in table {1} of {2} ({3}), while counting the keys.",
                              "Dit gebeurde in tabel {1} van {2} ({3}), bij het tellen van de sleutels."};
constexpr Text kAtRow{"This happened in table {1} of {2} ({3}), at row {4} of {5}.",
                      "Dit gebeurde in tabel {1} van {2} ({3}), bij rij {4} van {5}."};
constexpr Text kAtNamedRow{"This happened in table {1} of {2} ({3}), at row {4} of {5}, the row with {6}.",
                           "Dit gebeurde in tabel {1} van {2} ({3}), bij rij {4} van {5}, de rij met {6}."};
constexpr Text kBeforeTheFirstRow{
    "This happened in table {1} of {2} ({3}), before any row of that table had been repaired.",
    "Dit gebeurde in tabel {1} van {2} ({3}), voordat er een rij van die tabel was gerepareerd."};
constexpr Text kBeforeTheFirstTable{"This happened before the first table was reached.",
                                    "Dit gebeurde voordat de eerste tabel aan de beurt was."};
constexpr Text kAfterAFinish{"This happened after a repair had finished ({1}).",
                             "Dit gebeurde nadat een reparatie klaar was ({1})."};
constexpr Text kAtText{"This happened at {1}.", "Dit gebeurde bij {1}."};
constexpr Text kNoTables{"none", "geen"};
constexpr Text kTablesDone{"Done: {1}.\nNot touched: {2}.\n", "Klaar: {1}.\nNiet aangeraakt: {2}.\n"};
constexpr Text kTablesCounted{"Counted: {1}.\nNot counted: {2}.\n", "Geteld: {1}.\nNiet geteld: {2}.\n"};
constexpr Text kWhatToDo{"What to do: ", "Wat te doen: "};
constexpr Text kTheError{"The error: ", "De fout: "};
constexpr Text kDriverAndDatabase{"Driver and database: ", "Stuurprogramma en database: "};
constexpr Text kCheckWritesNothing{"The check writes nothing: nothing was changed in the database.",
                                   "De controle schrijft niets: er is niets in de database gewijzigd."};
constexpr Text kNothingChanged{"Nothing was changed in the database.", "Er is niets in de database gewijzigd."};
constexpr Text kThisRunChangedNothing{
    "This repair changed nothing in the database; what was repaired before stays saved.",
    "Deze reparatie heeft niets in de database gewijzigd; wat eerder is gerepareerd, blijft opgeslagen."};
constexpr Text kRowsStaySaved{"The rows repaired before the error stay saved.",
                              "De rijen die voor de fout gerepareerd zijn, blijven opgeslagen."};
constexpr Text kProgramEnds{" The program ends now.", " Het programma wordt nu afgesloten."};
constexpr Text kStoppedByClose{
    "The window was closed: the repair stopped before it was done. The rows repaired until then stay saved.",
    "Het venster is gesloten: het repareren is gestopt voordat het klaar was. "
    "De rijen die tot dan toe gerepareerd zijn, blijven opgeslagen."};
// {1}: StopSignalName's.
constexpr Text kStoppedBySignal{
    "Stopped by {1} before the next row; the rows repaired until then stay saved.",
    "Gestopt door {1} voor de volgende rij; de rijen die tot dan toe gerepareerd zijn, blijven opgeslagen."};

// An undo's. {1}: the table.
constexpr Text kUndoAtStart{"This happened before the program connected to the database.",
                            "Dit gebeurde voordat het programma verbinding had met de database."};
constexpr Text kUndoAtConnect{"This happened while connecting to the database, before anything was put back.",
                              "Dit gebeurde bij het verbinden met de database, voordat er iets was teruggezet."};
constexpr Text kUndoConnected{
    "This happened after connecting, while comparing the database with the journal's, before anything was put "
    "back.",
    "Dit gebeurde na het verbinden, bij het vergelijken van de database met die van het journaal, voordat er iets "
    "was teruggezet."};
constexpr Text kUndoReading{
    "This happened while reading table {1}, before anything was put back (every table is read before anything is "
    "written).",
    "Dit gebeurde bij het lezen van tabel {1}, voordat er iets was teruggezet (elke tabel wordt gelezen voordat er "
    "iets wordt geschreven)."};
constexpr Text kUndoCounting{"This happened while reading table {1}.", "Dit gebeurde bij het lezen van tabel {1}."};
constexpr Text kUndoPuttingBack{"This happened in table {1}, while putting its keys back.",
                                "Dit gebeurde in tabel {1}, bij het terugzetten van de sleutels."};
constexpr Text kUndoCheckWritesNothing{
    "Nothing was changed in the database: an --undo --check writes nothing.",
    "Er is niets in de database gewijzigd: een --undo --check schrijft niets."};
constexpr Text kPutBackStay{
    "The rows put back before the error stay put back; the undo's journal lists them.",
    "De rijen die voor de fout zijn teruggezet, blijven teruggezet; het journaal van deze --undo somt ze op."};
constexpr Text kWrittenMayBePutBackToo{
    "The row being written when the error came may have been put back too; an --undo --check of the same journal "
    "shows it.",
    "De rij die werd geschreven toen de fout kwam, is misschien ook teruggezet; een --undo --check van hetzelfde "
    "journaal toont het."};
constexpr Text kWrittenMayBePutBack{
    "Nothing else was changed in the database, but the row being written when the error came may have been put "
    "back; an --undo --check of the same journal shows it.",
    "Verder is er niets in de database gewijzigd, maar de rij die werd geschreven toen de fout kwam, is misschien "
    "teruggezet; een --undo --check van hetzelfde journaal toont het."};

// What the report knows of the error beyond its text.
struct Cause {
  std::string text = Say(kUnknownError);
  bool odbc = false;
  Kind kind = Kind::kOther;
  std::string sqlstate;
  bool at_connect = false;  // the run's connection never opened
  std::string driver;       // the driver and DBMS with their versions, where the connection opened
  std::string row;          // the row in hand by its identity ("Id = 7"), where the layer knew it
};

Cause CauseOf(std::exception_ptr error) {
  Cause cause;
  try {
    if (error) std::rethrow_exception(error);
  } catch (const odbc::Error& e) {
    cause.text = e.what();
    cause.odbc = true;
    cause.kind = e.kind();
    cause.sqlstate = e.sqlstate();
    cause.at_connect = e.at_connect();
    cause.driver = e.driver();
    cause.row = e.row();
  } catch (const std::exception& e) {
    cause.text = e.what();
  } catch (...) {
  }
  return cause;
}

std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted += text;
  return quoted + '"';
}

// What to do next, where the kind of error tells (error_kinds.h); empty
// where it does not, rather than a guess.
std::string AdviceFor(const Cause& cause, FailedAction action, const Platform& platform) {
  if (!cause.odbc) return {};
  std::string advice = KindAdvice(cause.kind, cause.at_connect, action, platform);
  // PostgreSQL folds the unquoted names of the statements to lower case.
  if (cause.kind == Kind::kNotFound && (cause.sqlstate == "42P01" || cause.sqlstate == "42703")) {
    advice += Say(kUnquotedNamesOnPostgresql);
  }
  return advice;
}

// The table's place in the run, 1 to 11, or 0 for a text that is no table
// of the list.
std::size_t TableNumber(const std::string& name) {
  for (std::size_t i = 0; i < IndexList.size(); ++i) {
    if (IndexList[i].TableName == name) return i + 1;
  }
  return 0;
}

std::string Count(float value) {
  if (!std::isfinite(value)) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
  return text;
}

// The bar advances just before its row is written, so its position is the
// row in hand, and 0 means no row of the table was touched.
std::string PositionLine(const RunPosition& position, const Cause& cause, FailedAction action) {
  const bool check = action == FailedAction::kCheck;
  if (cause.at_connect) return Say(check ? kCheckAtConnect : kRepairAtConnect);
  const std::size_t table = TableNumber(position.index_name);
  if (table != 0) {
    const std::string place = std::to_string(table), tables = std::to_string(IndexList.size());
    const std::string& name = position.index_name;
    if (check) return Say(kCountingTable, {place, tables, name});
    if (position.value > 0.0f) {
      const std::string row = Count(position.value), rows = Count(position.max);
      if (cause.row.empty()) return Say(kAtRow, {place, tables, name, row, rows});
      return Say(kAtNamedRow, {place, tables, name, row, rows, cause.row});
    }
    return Say(kBeforeTheFirstRow, {place, tables, name});
  }
  if (position.index_name.empty()) return Say(kBeforeTheFirstTable);
  if (position.index_name == kFinishText) {
    // An outer run carrying on after a nested one had finished.
    return Say(kAfterAFinish, {Quoted(kFinishText)});
  }
  return Say(kAtText, {Quoted(position.index_name)});
}

std::string TableNames(std::size_t first, std::size_t last) {
  std::string names;
  for (std::size_t i = first; i < last; ++i) {
    if (!names.empty()) names += ", ";
    names += IndexList[i].TableName;
  }
  return names.empty() ? Say(kNoTables) : names;
}

// Which tables the run finished and which it never reached, where the run
// was in a table of the list; empty otherwise.
std::string TablesLines(const RunPosition& position, const Cause& cause, FailedAction action) {
  const std::size_t table = TableNumber(position.index_name);
  if (cause.at_connect || table == 0) return {};
  return Say(action == FailedAction::kCheck ? kTablesCounted : kTablesDone,
             {TableNames(0, table - 1), TableNames(table, IndexList.size())});
}

// text's lines, split at each '\n': one more than it has '\n's (an empty
// text is one empty line).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// Lines of the driver's text that mean nothing to an operator: PostgreSQL's
// CONTEXT (where in the server's own code it happened, "tuple (8,64)") with
// the indented lines that continue it, and lines of bare punctuation (a
// lone ";" between two of psqlODBC's records).
std::string WithoutNoise(const std::string& text) {
  std::string out;
  bool in_context = false;
  for (const std::string& line : Lines(text)) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    const bool indented = first != 0 && first != std::string::npos;
    const bool continues_context = in_context && indented;
    in_context = continues_context || (first != std::string::npos && line.compare(first, 8, "CONTEXT:") == 0);
    if (in_context) {
      // The layer ends its text with the statement, on the driver's last
      // line: that stays, on the line before.
      // (" (opdracht: " where the run is in Dutch: odbc/detail/texts.h)
      std::size_t statement = line.rfind(" (statement: ");
      if (statement == std::string::npos) statement = line.rfind(" (opdracht: ");
      if (statement != std::string::npos) out += line.substr(statement);
      continue;
    }
    if (first != std::string::npos && line.find_first_not_of(" \t\r;.,:") == std::string::npos) continue;
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

std::string OutcomeLine(const RunPosition& position, const Cause& cause, FailedAction action) {
  if (action == FailedAction::kCheck) return Say(kCheckWritesNothing);
  // Rows are written only once a table is shown: before any, nothing was.
  if (position.index_name.empty()) return Say(kNothingChanged);
  if (cause.at_connect) return Say(kThisRunChangedNothing);
  return Say(kRowsStaySaved);
}

std::string UndoPositionLine(const UndoPosition& position, const Cause& cause, FailedAction action) {
  if (cause.at_connect) return Say(kUndoAtConnect);
  switch (position.stage) {
    case UndoPosition::Stage::kStart:
      return Say(kUndoAtStart);
    case UndoPosition::Stage::kConnected:
      return Say(kUndoConnected);
    case UndoPosition::Stage::kReading:
      return Say(action == FailedAction::kUndoCheck ? kUndoCounting : kUndoReading, {position.table});
    case UndoPosition::Stage::kPuttingBack:
      break;
  }
  return Say(kUndoPuttingBack, {position.table});
}

std::string UndoOutcomeLine(const UndoPosition& position, FailedAction action) {
  if (action == FailedAction::kUndoCheck) return Say(kUndoCheckWritesNothing);
  if (position.put_back == 0) return Say(position.writing ? kWrittenMayBePutBack : kNothingChanged);
  std::string line = Say(kPutBackStay);
  if (position.writing) line += std::string(" ") + Say(kWrittenMayBePutBackToo);
  return line;
}

// The paragraphs a run's report and an undo's share: what to do, the error,
// the driver.
std::string AdviceAndError(const Cause& cause, FailedAction action, const Platform& platform,
                           const std::string& driver) {
  std::string text;
  const std::string advice = AdviceFor(cause, action, platform);
  if (!advice.empty()) text.append("\n").append(Say(kWhatToDo)).append(advice).append("\n");
  text.append("\n").append(Say(kTheError)).append(TidyText(WithoutNoise(cause.text))).append("\n");
  // Whoever is asked for help needs both, with their versions.
  if (!driver.empty()) text.append(Say(kDriverAndDatabase)).append(driver).append("\n");
  return text.append("\n");
}

}  // namespace

std::string TidyText(const std::string& text) {
  std::string out;
  bool blank_pending = false;
  for (std::string line : Lines(text)) {
    std::replace(line.begin(), line.end(), '\t', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    const std::size_t first = line.find_first_not_of(' ');
    line.erase(0, first == std::string::npos ? line.size() : first);
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) {
      blank_pending = !out.empty();
    } else {
      if (!out.empty()) out += blank_pending ? "\n\n" : "\n";
      out += line;
      blank_pending = false;
    }
  }
  return out;
}

std::string FailureReport(std::exception_ptr error, const RunPosition& position, FailedAction action,
                          const Platform& platform) {
  const Cause cause = CauseOf(error);
  std::string text = std::string(Say(action == FailedAction::kCheck ? kCheckFailed : kRepairFailed)) + "\n\n";
  text += PositionLine(position, cause, action) + "\n";
  text += TablesLines(position, cause, action);
  text += AdviceAndError(cause, action, platform, cause.driver);
  return text + OutcomeLine(position, cause, action) + Say(kProgramEnds);
}

std::string UndoFailureReport(std::exception_ptr error, const UndoPosition& position, FailedAction action,
                              const Platform& platform) {
  if (action != FailedAction::kUndoCheck) action = FailedAction::kUndo;
  const Cause cause = CauseOf(error);
  std::string text = std::string(Say(action == FailedAction::kUndoCheck ? kUndoCheckFailed : kUndoFailed)) + "\n\n";
  text += UndoPositionLine(position, cause, action) + "\n";
  // The undo's refusals after connecting are its own, not the data layer's: the connection tells the driver.
  text += AdviceAndError(cause, action, platform, cause.driver.empty() ? position.driver : cause.driver);
  return text + UndoOutcomeLine(position, action) + Say(kProgramEnds);
}

std::string DriverText(const odbc::Connection::DriverInfo& driver) {
  auto named = [](const std::string& name, const std::string& version) {
    if (name.empty()) return std::string("(not told)");
    return version.empty() ? name : name + " " + version;
  };
  return "driver " + named(driver.driver_name, driver.driver_version) + ", DBMS " +
         named(driver.dbms_name, driver.dbms_version);
}

std::string StoppedByCloseText() { return Say(kStoppedByClose); }

std::string StoppedBySignalText(int signal) { return Say(kStoppedBySignal, {StopSignalName(signal)}); }

}  // namespace ui
