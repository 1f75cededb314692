#ifndef KRI_SHARED_FAILURE_REPORT_H_
#define KRI_SHARED_FAILURE_REPORT_H_

#include <cstddef>
#include <exception>
#include <string>

#include "odbc/connection.h"
#include "shared/error_kinds.h"

namespace ui {

// Where a run stood when it failed, read from the window's own controls at
// that moment: the text of lblIndexName and the bar's Value and Max.
struct RunPosition {
  std::string index_name;
  float value = 0.0f;
  float max = 0.0f;
};

// The report of a failed run, in this run's language (language::Current()),
// as the message box and standard error show it. Its paragraphs, in order
// (here in Dutch; the English ones say the same):
//
//   "Het repareren is afgebroken door een fout."
//   how far the run got, from the position: "Dit gebeurde in tabel 8 van 11
//     (tblScreens), voordat er een rij van die tabel was gerepareerd." (or
//     "bij rij 3 van 4, de rij met Id = 7." where the data layer named the
//     row in hand), or that it happened while connecting; in a table of the
//     list, then the tables done ("Klaar: ...") and those the run never
//     reached ("Niet aangeraakt: ..."), "geen" where there are none;
//   "Wat te doen: ..." where the error's kind tells what to do next: the data
//     source Rodorivero is not defined (and where to define it on this
//     platform), its driver cannot be loaded, the login was rejected, the
//     server cannot be reached or the connection to it was lost, a table or
//     column is missing, another user changed the row, a lock wait ran out.
//     Any other error gets no advice rather than a wrong one;
//   "De fout: " and the error's own text tidied by TidyText (operation,
//     table, SQLSTATE, native code, driver message and statement kept),
//     without the driver's lines that mean nothing to an operator:
//     PostgreSQL's CONTEXT lines with their indented continuations, and
//     lines of bare punctuation; then "Stuurprogramma en database: " with
//     the driver and the DBMS and their versions, where the connection opened;
//   what became of the database: "Er is niets in de database gewijzigd."
//     when no table was ever shown (the first run never got past its
//     connect), that this run changed nothing when its connection never
//     opened, and otherwise that the rows repaired before the error stay
//     saved; then that the program ends.
//
// A failed --check (kCheck) gets the same report, told of a count: "De
// controle is afgebroken door een fout.", the table it was counting, the
// tables counted and those not reached, and that nothing was written.
// platform: whose words the advice on data sources and drivers uses.
std::string FailureReport(std::exception_ptr error, const RunPosition& position,
                          FailedAction action = FailedAction::kRepair, const Platform& platform = ThisPlatform());

// Where an --undo stood when it failed.
struct UndoPosition {
  enum class Stage {
    kStart,      // before it connected: reading the journal, making its own
    kConnected,  // connected, comparing the database with the journal's
    kReading,    // reading table, before anything is written
    kPuttingBack,
  };
  Stage stage = Stage::kStart;
  std::string table;         // kReading, kPuttingBack
  std::size_t put_back = 0;  // rows put back before the error
  bool writing = false;      // a row's write was under way: it may have been done
  std::string driver;        // the connection's driver and DBMS (DriverText), once connected
};

// The report of a failed --undo (kUndo) or --undo --check (kUndoCheck), with
// the parts of a run's: what failed, where, what to do, the error, the
// driver and DBMS, and what was or was not changed, then that the program
// ends.
std::string UndoFailureReport(std::exception_ptr error, const UndoPosition& position, FailedAction action,
                              const Platform& platform = ThisPlatform());

// "driver NAME VERSION, DBMS NAME VERSION", as the data layer's errors name them.
std::string DriverText(const odbc::Connection::DriverInfo& driver);

// The error's own text made fit for a message box: tabs become spaces, no
// line starts or ends with blanks, runs of blank lines become one, and no
// blank line leads or trails. Nothing else changes.
std::string TidyText(const std::string& text);

// The line written to standard error when closing the window stopped a run.
std::string StoppedByCloseText();
// The same for a stop by a signal (StopSignalName's).
std::string StoppedBySignalText(int signal);

}  // namespace ui

#endif  // KRI_SHARED_FAILURE_REPORT_H_
