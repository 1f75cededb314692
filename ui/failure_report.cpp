/*
 * Builds the Dutch texts that tell the operator why a run ended; it only returns strings and
 * writes nothing itself. FailureReport rethrows the stored exception to learn its message and
 * kind, then looks up the position's name in IndexList to tell whether a table was being repaired.
 * That table number decides both the sentence on where it happened and the one on what stays
 * saved, while the kind decides whether an advice is added. The error's own message goes through
 * TidyText before it is placed in the report.
 */
#include "ui/failure_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "odbc/error.h"
#include "repair/connection_settings.h"
#include "repair/index_list.h"

namespace ui {
namespace {

using Kind = odbc::Error::Kind;

std::string DataSourceName() { return ConnectionSettings{}.DataSource; }

std::string WhereToDefineDataSources() {
#ifdef _WIN32
  return "Definieer hem in ODBC-gegevensbronnen (64-bits), het ODBC Data Source Administrator-venster van Windows, "
         "als gebruikers- of systeem-DSN.";
#else
  return "Definieer hem in ~/.odbc.ini (voor uzelf) of /etc/odbc.ini (voor iedereen); 'odbcinst -j' toont welke "
         "bestanden worden gelezen.";
#endif
}

// What to do next, where the kind of error tells; empty where it does not,
// rather than a guess.
std::string AdviceFor(Kind kind) {
  const std::string source = DataSourceName();
  switch (kind) {
    case Kind::kDataSourceNotFound:
      return "De ODBC-gegevensbron \"" + source + "\" is op deze computer niet gedefinieerd. " +
             WhereToDefineDataSources();
    case Kind::kDriverNotFound:
      return "Het ODBC-stuurprogramma van de gegevensbron \"" + source +
             "\" kan niet worden geladen: het is niet geïnstalleerd, of de regel Driver= van de gegevensbron wijst "
             "naar een stuurprogramma of bestand dat er niet is.";
    case Kind::kLoginRejected:
      return "De database weigert de aanmelding. Het programma meldt zich aan met de gebruikersnaam en het "
             "wachtwoord die bij de gegevensbron \"" + source + "\" zijn opgeslagen: controleer die.";
    case Kind::kServerUnreachable:
      return "De databaseserver is niet bereikbaar of antwoordt niet. Controleer of de server draait en of de "
             "servernaam en de poort in de gegevensbron \"" + source + "\" kloppen.";
    case Kind::kNotFound:
      return "Een tabel of kolom die het programma repareert, bestaat niet in deze database. Controleer of de "
             "gegevensbron \"" + source + "\" naar de Kelvarin-database wijst.";
    case Kind::kConflict:
      return "Een andere gebruiker heeft deze rij gewijzigd of verwijderd nadat het programma hem las; het "
             "programma heeft die wijziging niet overschreven. Start de reparatie opnieuw wanneer niemand anders "
             "deze tabellen wijzigt.";
    case Kind::kTimeout:
      return "Het wachten op de database duurde te lang: een andere gebruiker of een back-up houdt de tabel "
             "vergrendeld. Start de reparatie opnieuw wanneer die klaar is.";
    case Kind::kInexactValue:
      return "De sleutelkolom kan de waarde van de bronkolom niet precies bevatten (een ander type of bereik); het "
             "programma heeft die rij niet gewijzigd. Controleer de kolomtypen van deze tabel.";
    case Kind::kDatabaseNotFound:
      return "De database die de gegevensbron \"" + source +
             "\" noemt, bestaat niet of kan niet worden geopend. Controleer de database (bij SQLite het bestand) "
             "in de definitie van de gegevensbron.";
    case Kind::kConnect:
    case Kind::kConstraint:
    case Kind::kOther:
      break;
  }
  // Reached by the three kinds above and by a kind that has no case; the caller then leaves out
  // the whole advice paragraph.
  return {};
}

// The table's place in the run, 1 to 11, or 0 for a text that is no table
// of the list (empty, or the finish text of an earlier run).
std::size_t TableNumber(const std::string& name) {
  for (std::size_t i = 0; i < IndexList.size(); ++i) {
    if (IndexList[i].TableName == name) return i + 1;
  }
  return 0;
}

// Prints a row count kept as a float without decimals, so 3.0f gives "3". An infinite or NaN value
// gives "?", as printf would otherwise put "inf" or "nan" in the sentence.
std::string Count(float value) {
  if (!std::isfinite(value)) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
  return text;
}

// "in tabel 5 van 11 (tblDossierRelations), bij rij 3 van 4".
std::string PositionLine(const RunPosition& position, std::size_t table) {
  std::string line = "Dit gebeurde in tabel " + std::to_string(table) + " van " + std::to_string(IndexList.size()) +
                     " (" + position.index_name + "), ";
  // A NaN position fails this comparison and is reported as no row repaired yet. The maximum is
  // not tested here, so Count may still show it as "?".
  if (position.value > 0.0f) {
    line += "bij rij " + Count(position.value) + " van " + Count(position.max) + ".";
  } else {
    line += "voordat er een rij van die tabel was gerepareerd.";
  }
  return line;
}

}  // namespace

// Trims each line, turns tabs and carriage returns into spaces and reduces a run of blank lines to
// one. For " a\r\n\n\n b\n" the lines become "a", two blanks, "b" and a blank, and the result is
// "a\n\nb". Spaces inside a line keep their number.
std::string TidyText(const std::string& text) {
  std::string out;
  bool blank_pending = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    std::replace(line.begin(), line.end(), '\t', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
    // On a line without other characters than spaces, find_last_not_of gives npos, and npos + 1
    // wraps to 0, which erases from the start and is also valid on an empty line.
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) {
      // A blank line is only remembered, and written once text follows it; this drops blank lines
      // at the end, and the test on out drops those at the start.
      blank_pending = !out.empty();
    } else {
      if (!out.empty()) out += blank_pending ? "\n\n" : "\n";
      out += line;
      blank_pending = false;
    }
    // After the last line end equals text.size(), so start becomes one more than that and the loop
    // ends; empty text takes a single pass.
    start = end + 1;
  }
  return out;
}

std::string FailureReport(std::exception_ptr error, const RunPosition& position) {
  std::string what = "een onbekende fout";
  Kind kind = Kind::kOther;
  try {
    // Rethrowing is how the type behind an exception_ptr is recovered. With a null pointer nothing
    // is thrown, and the initial text and kOther remain. Only odbc::Error brings a kind of its
    // own, so other exceptions get no advice.
    if (error) std::rethrow_exception(error);
  } catch (const odbc::Error& e) {
    what = e.what();
    kind = e.kind();
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }

  // The value 0 stands for a run that has not shown a table yet, so the sentences below depend on
  // index_name holding the exact TableName while a table is being repaired.
  const std::size_t table = TableNumber(position.index_name);
  std::string text = "Het repareren is afgebroken door een fout.\n\n";
  text += table != 0 ? PositionLine(position, table) : std::string("Dit gebeurde voordat de eerste tabel aan de beurt was.");
  text += "\n";
  const std::string advice = AdviceFor(kind);
  if (!advice.empty()) text += "\nWat te doen: " + advice + "\n";
  // Tidied because this text comes from outside and its own blank lines or indents would disturb
  // the paragraphs built here.
  text += "\nDe fout: " + TidyText(what) + "\n\n";
  // A run changes rows only once it shows a table: before that it changed nothing.
  text += table != 0 ? "De rijen die voor de fout gerepareerd zijn, blijven opgeslagen. "
                     : "Er is niets in de database gewijzigd. ";
  text += "Het programma wordt nu afgesloten.";
  return text;
}

// Takes no position or error, since closing the window is a stop and not a failure.
std::string StoppedByCloseText() {
  return "Het venster is gesloten: het repareren is gestopt voordat het klaar was. "
         "De rijen die tot dan toe gerepareerd zijn, blijven opgeslagen.";
}

}  // namespace ui
