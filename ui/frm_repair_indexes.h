#ifndef KRI_UI_FRM_REPAIR_INDEXES_H_
#define KRI_UI_FRM_REPAIR_INDEXES_H_

#include <QWidget>

#include <functional>
#include <memory>

#include "repair/connection_settings.h"
#include "ui/failure_report.h"
#include "ui/progress_view.h"

namespace Ui {
class frmRepairIndexes;
}

// A complete repair run as the button starts it: RunRepair, or a stand-in in
// tests. Whatever it throws is the run's failure.
using RepairRun = std::function<void(const ConnectionSettings&, ProgressView&)>;

// The program's only window, "Repair indexes", built from
// frm_repair_indexes.ui: a fixed-size frame with a close box and no
// minimize or maximize box.
//
// It is the ProgressView of every run: ShowIndexName sets lblIndexName, the
// bar operations write and read Min, Max and Value of prgBar (each assignment
// a separate write, in order), and PumpEvents processes the pending events.
//
// A click on cmdStart runs the repair to its end inside the click, on this
// thread; a click that waits at a PumpEvents point runs a complete nested run
// there. Nothing else of the program runs before the first click.
//
// Ending: an error that leaves a run is reported once (to standard error and
// through the reporter), then the program exits with status 1. Closing the
// window while a run waits at PumpEvents stops the run there, unless that is
// the run's last PumpEvents, after its finish text. In both cases
// every run still on the stack unwinds from its PumpEvents point, releasing
// what it holds, and no click runs anything afterwards.
class FrmRepairIndexes : public QWidget, public ProgressView {
  Q_OBJECT

 public:
  // The window as the program uses it: RunRepair with the default settings,
  // failures shown in a message box.
  explicit FrmRepairIndexes(QWidget* parent = nullptr);
  FrmRepairIndexes(RepairRun run, ConnectionSettings settings,
                   FailureReporter reporter, QWidget* parent = nullptr);
  ~FrmRepairIndexes() override;

  void ShowIndexName(const std::string& text) override;
  void ResetProgress() override;
  void SetProgressRange(std::int32_t n) override;
  // Throws std::range_error when the addition signals an invalid operation,
  // a division by zero or an overflow; the position is then not written.
  void AdvanceProgress() override;
  void PumpEvents() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void StartRun();
  void ReportFailure(const QString& what);

  std::unique_ptr<Ui::frmRepairIndexes> ui_;
  RepairRun run_;
  ConnectionSettings settings_;
  FailureReporter reporter_;
  bool failed_ = false;        // a run failed: the program is ending
  bool closed_ = false;        // the operator closed the window
  bool stop_noted_ = false;    // the stop by closing is on standard error
};

#endif  // KRI_UI_FRM_REPAIR_INDEXES_H_
