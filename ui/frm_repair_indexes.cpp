#include "ui/frm_repair_indexes.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <cfenv>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "repair/repair_run.h"
#include "ui/program_identity.h"
#include "ui_frm_repair_indexes.h"

namespace {

// Thrown from PumpEvents once the program is ending (a run failed or the
// window was closed), so that every run still on the stack unwinds from its
// PumpEvents point. Deliberately no std::exception: only StartRun catches it.
struct RunStopped {};

// A fixed dialog frame: title bar with a close box, no minimize or maximize
// box. The system menu hint is what gives the close box on Windows.
constexpr Qt::WindowFlags kWindowFlags =
    Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
    Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

constexpr int kSignalledExceptions = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The labels' widths suit the small default font the window was drawn with;
// many desktops default to a wider one. Rather than cut a fixed caption off,
// shrink its font just enough for the whole text to show.
void FitCaptionToWidth(QLabel* label) {
  QFont font = label->font();
  const int room = label->contentsRect().width();
  while (QFontMetrics(font).horizontalAdvance(label->text()) > room && font.pointSizeF() > 6.0) {
    font.setPointSizeF(font.pointSizeF() - 0.5);
  }
  if (font != label->font()) label->setFont(font);
}

void WriteToStandardError(const QString& text) {
  std::fprintf(stderr, "%s: %s\n", kProgramTitle, text.toLocal8Bit().constData());
  std::fflush(stderr);
}

}  // namespace

FrmRepairIndexes::FrmRepairIndexes(QWidget* parent)
    : FrmRepairIndexes(&RunRepair, ConnectionSettings{}, &ShowFailureBox, parent) {}

FrmRepairIndexes::FrmRepairIndexes(RepairRun run, ConnectionSettings settings,
                                   FailureReporter reporter, QWidget* parent)
    : QWidget(parent, kWindowFlags),
      ui_(std::make_unique<Ui::frmRepairIndexes>()),
      run_(std::move(run)),
      settings_(std::move(settings)),
      reporter_(std::move(reporter)) {
  ui_->setupUi(this);
  FitCaptionToWidth(ui_->lblText);
  connect(ui_->cmdStart, &QPushButton::clicked, this, &FrmRepairIndexes::StartRun);
}

FrmRepairIndexes::~FrmRepairIndexes() = default;

void FrmRepairIndexes::ShowIndexName(const std::string& text) {
  ui_->lblIndexName->setText(QString::fromStdString(text));
}

void FrmRepairIndexes::ResetProgress() {
  ui_->prgBar->SetMin(0.0f);
  ui_->prgBar->SetMax(1.0f);
  ui_->prgBar->SetValue(0.0f);
}

void FrmRepairIndexes::SetProgressRange(std::int32_t n) {
  ui_->prgBar->SetMin(0.0f);
  ui_->prgBar->SetValue(0.0f);
  // Round to nearest, ties to even: exact up to 2^24.
  ui_->prgBar->SetMax(static_cast<float>(n));
}

void FrmRepairIndexes::AdvanceProgress() {
  // Same as clearing the flags first, but feclearexcept rewrites the whole
  // x87 environment and costs more than the rest of the row's progress, so
  // clear only when a flag is already up.
  if (std::fetestexcept(kSignalledExceptions) != 0) std::feclearexcept(kSignalledExceptions);
  // volatile pins the read and the single-precision sum between the two flag
  // tests; without FENV_ACCESS support the compiler could move them.
  volatile float position = ui_->prgBar->Value();
  volatile float sum = position + 1.0f;
  if (std::fetestexcept(kSignalledExceptions) != 0) {
    throw std::range_error("AdvanceProgress: adding 1 to the progress position " +
                           std::to_string(position) +
                           " signalled a floating-point error (invalid operation, "
                           "division by zero or overflow)");
  }
  ui_->prgBar->SetValue(sum);
}

void FrmRepairIndexes::PumpEvents() {
  QCoreApplication::processEvents();
  if (failed_) throw RunStopped{};
  // A close at a run's last PumpEvents, after its finish text, stops nothing:
  // that run is done, and only a run it was nested in is cut short.
  if (closed_ && ui_->lblIndexName->text() != QLatin1String(kFinishText)) throw RunStopped{};
}

void FrmRepairIndexes::closeEvent(QCloseEvent* event) {
  closed_ = true;
  QWidget::closeEvent(event);
}

void FrmRepairIndexes::StartRun() {
  // Once the program is ending, a click still delivered runs nothing.
  if (failed_ || closed_) return;
  // Nothing may leave this handler: exceptions must not cross the event loop.
  try {
    run_(settings_, *this);
  } catch (const RunStopped&) {
    // The failure that stopped it has been reported already; a stop by
    // closing is noted once, however many runs were nested.
    if (!failed_ && !stop_noted_) {
      stop_noted_ = true;
      WriteToStandardError(StoppedByCloseText());
    }
  } catch (const std::exception& error) {
    ReportFailure(QString::fromUtf8(error.what()));
  } catch (...) {
    ReportFailure(tr("een onbekende fout"));
  }
}

void FrmRepairIndexes::ReportFailure(const QString& what) {
  // Set before the report: its event loop may deliver clicks, and any run
  // this one was nested in must unwind rather than carry on.
  failed_ = true;
  const QString text = FailureText(what);
  WriteToStandardError(text);
  reporter_(this, QString::fromLatin1(kProgramTitle), text);
  // Takes effect when control is back in the main event loop.
  QCoreApplication::exit(1);
}
