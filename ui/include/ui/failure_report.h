#ifndef KRI_UI_FAILURE_REPORT_H_
#define KRI_UI_FAILURE_REPORT_H_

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
// message box and standard error show it: how far the run got, what to do
// next where the error tells (a missing data source, a rejected login, a
// server out of reach, a missing table, another user's change, a lock wait),
// the error itself with the driver's text tidied for reading (SQLSTATE,
// native code and statement kept), and whether rows were saved before it.
std::string FailureReport(std::exception_ptr error, const RunPosition& position);

// The error's own text made fit for a message box: no tab indents, no
// trailing blanks, no runs of blank lines.
std::string TidyText(const std::string& text);

// The line written to standard error when closing the window stopped a run.
std::string StoppedByCloseText();

}  // namespace ui

#endif  // KRI_UI_FAILURE_REPORT_H_
