#ifndef KRI_UI_QT_FRM_REPAIR_INDEXES_H_
#define KRI_UI_QT_FRM_REPAIR_INDEXES_H_

#include <QWidget>

#include <memory>

#include "error_box.h"
#include "ui/repair_window.h"

namespace Ui {
class frmRepairIndexes;
}

// The program's only window on Qt, "Repair indexes", built from
// frm_repair_indexes.ui: a fixed-size frame with a close box and no
// minimize or maximize box. What it does is ui::RepairWindow's; this class
// maps that onto the form's controls and Qt's event loop: lblIndexName, the
// ProgressBar prgBar, QCoreApplication::processEvents for PumpEvents, the
// reporter for the error box, and QCoreApplication::exit to end.
class FrmRepairIndexes : public QWidget, public ui::RepairWindow {
  Q_OBJECT

 public:
  // clock times the keep-alive passes during a table (ui/repair_window.h).
  explicit FrmRepairIndexes(Run run, FailureReporter reporter = &ShowFailureBox, QWidget* parent = nullptr,
                            ui::Clock clock = {});
  ~FrmRepairIndexes() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  void SetIndexNameText(const std::string& text) override;
  std::string IndexNameText() const override;
  ui::FloatProgressBar& Bar() override;
  void ProcessPendingEvents() override;
  void ShowErrorBox(const std::string& title, const std::string& text) override;
  void EndProgram(int status) override;
  void KeepAlive() override;

 private:
  std::unique_ptr<Ui::frmRepairIndexes> ui_;
  FailureReporter reporter_;
};

#endif  // KRI_UI_QT_FRM_REPAIR_INDEXES_H_
