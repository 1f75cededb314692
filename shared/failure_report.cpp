#include "shared/failure_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "odbc/error.h"
#include "shared/error_kinds.h"
#include "repair/index_list.h"
#include "repair/repair_run.h"

namespace ui {
namespace {

using Kind = odbc::Error::Kind;

// What the report knows of the error beyond its text.
struct Cause {
  std::string text = "een onbekende fout";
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
std::string AdviceFor(const Cause& cause, FailedAction action) {
  if (!cause.odbc) return {};
  std::string advice = KindAdvice(cause.kind, cause.at_connect, action == FailedAction::kCheck);
  // PostgreSQL folds the unquoted names of the statements to lower case.
  if (cause.kind == Kind::kNotFound && (cause.sqlstate == "42P01" || cause.sqlstate == "42703")) {
    advice += " Op PostgreSQL vindt het programma alleen tabellen en kolommen die zonder aanhalingstekens zijn "
              "aangemaakt.";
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
  if (cause.at_connect) {
    return check ? "Dit gebeurde bij het verbinden met de database, voordat de controle een tabel had geteld."
                 : "Dit gebeurde bij het verbinden met de database, voordat deze reparatie een tabel had aangeraakt.";
  }
  const std::size_t table = TableNumber(position.index_name);
  if (table != 0) {
    std::string line = "Dit gebeurde in tabel " + std::to_string(table) + " van " + std::to_string(IndexList.size()) +
                       " (" + position.index_name + ")";
    if (check) return line + ", bij het tellen van de sleutels.";
    line += ", ";
    if (position.value > 0.0f) {
      line += "bij rij " + Count(position.value) + " van " + Count(position.max);
      if (!cause.row.empty()) line += ", de rij met " + cause.row;
      return line + ".";
    }
    return line + "voordat er een rij van die tabel was gerepareerd.";
  }
  if (position.index_name.empty()) return "Dit gebeurde voordat de eerste tabel aan de beurt was.";
  if (position.index_name == kFinishText) {
    // An outer run carrying on after a nested one had finished.
    return "Dit gebeurde nadat een reparatie klaar was (" + Quoted(kFinishText) + ").";
  }
  return "Dit gebeurde bij " + Quoted(position.index_name) + ".";
}

std::string TableNames(std::size_t first, std::size_t last) {
  std::string names;
  for (std::size_t i = first; i < last; ++i) {
    if (!names.empty()) names += ", ";
    names += IndexList[i].TableName;
  }
  return names.empty() ? "geen" : names;
}

// Which tables the run finished and which it never reached, where the run
// was in a table of the list; empty otherwise.
std::string TablesLines(const RunPosition& position, const Cause& cause, FailedAction action) {
  const std::size_t table = TableNumber(position.index_name);
  if (cause.at_connect || table == 0) return {};
  const bool check = action == FailedAction::kCheck;
  return (check ? "Geteld: " : "Klaar: ") + TableNames(0, table - 1) +
         (check ? ".\nNiet geteld: " : ".\nNiet aangeraakt: ") + TableNames(table, IndexList.size()) + ".\n";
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
  if (action == FailedAction::kCheck) return "De controle schrijft niets: er is niets in de database gewijzigd.";
  // Rows are written only once a table is shown: before any, nothing was.
  if (position.index_name.empty()) return "Er is niets in de database gewijzigd.";
  if (cause.at_connect) {
    return "Deze reparatie heeft niets in de database gewijzigd; wat eerder is gerepareerd, blijft opgeslagen.";
  }
  return "De rijen die voor de fout gerepareerd zijn, blijven opgeslagen.";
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

std::string FailureReport(std::exception_ptr error, const RunPosition& position, FailedAction action) {
  const Cause cause = CauseOf(error);
  std::string text = action == FailedAction::kCheck ? "De controle is afgebroken door een fout.\n\n"
                                                    : "Het repareren is afgebroken door een fout.\n\n";
  text += PositionLine(position, cause, action) + "\n";
  text += TablesLines(position, cause, action);
  const std::string advice = AdviceFor(cause, action);
  if (!advice.empty()) text += "\nWat te doen: " + advice + "\n";
  text += "\nDe fout: " + TidyText(WithoutNoise(cause.text)) + "\n";
  // Whoever is asked for help needs both, with their versions.
  if (!cause.driver.empty()) text += "Stuurprogramma en database: " + cause.driver + "\n";
  text += "\n";
  text += OutcomeLine(position, cause, action) + " Het programma wordt nu afgesloten.";
  return text;
}

std::string StoppedByCloseText() {
  return "Het venster is gesloten: het repareren is gestopt voordat het klaar was. "
         "De rijen die tot dan toe gerepareerd zijn, blijven opgeslagen.";
}

}  // namespace ui
