#ifndef KRI_SHARED_FAILURE_REPORT_H_
#define KRI_SHARED_FAILURE_REPORT_H_

#include <exception>
#include <string>

namespace ui {

// Where a run stood when it failed, read from the window's own controls at
// that moment: the text of lblIndexName and the bar's Value and Max.
struct RunPosition {
  std::string index_name;
  float value = 0.0f;
  float max = 0.0f;
};

// The report of a failed run, in the window's language (Dutch), as the
// message box and standard error show it. Its paragraphs, in order:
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
//     lines of bare punctuation;
//   what became of the database: "Er is niets in de database gewijzigd."
//     when no table was ever shown (the first run never got past its
//     connect), that this run changed nothing when its connection never
//     opened, and otherwise that the rows repaired before the error stay
//     saved; then that the program ends.
//
// A failed --check (kCheck) gets the same report, told of a count: "De
// controle is afgebroken door een fout.", the table it was counting, the
// tables counted and those not reached, and that nothing was written.
enum class FailedAction { kRepair, kCheck };
std::string FailureReport(std::exception_ptr error, const RunPosition& position,
                          FailedAction action = FailedAction::kRepair);

// The error's own text made fit for a message box: tabs become spaces, no
// line starts or ends with blanks, runs of blank lines become one, and no
// blank line leads or trails. Nothing else changes.
std::string TidyText(const std::string& text);

// The line written to standard error when closing the window stopped a run.
std::string StoppedByCloseText();

}  // namespace ui

#endif  // KRI_SHARED_FAILURE_REPORT_H_
