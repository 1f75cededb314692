#include "frm_repair_indexes.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>

#include <utility>

#include "ui_frm_repair_indexes.h"
#include "x11_frame.h"

namespace {

// A fixed dialog frame: title bar with a close box, no minimize or maximize
// box. The system menu hint is what gives the close box on Windows.
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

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

}  // namespace

FrmRepairIndexes::FrmRepairIndexes(Run run, FailureReporter reporter, QWidget* parent, ui::Clock clock)
    : QWidget(parent, kWindowFlags),
      ui::RepairWindow(std::move(run), std::move(clock)),
      ui_(std::make_unique<Ui::frmRepairIndexes>()),
      reporter_(std::move(reporter)) {
  ui_->setupUi(this);
  RequestFixedDialogFrame(*this);
  // Measuring text loads the font database (fontconfig), which takes longer
  // than everything else before the window shows: the caption is fitted when
  // it is first painted (eventFilter), not here.
  ui_->lblText->installEventFilter(this);
  connect(ui_->cmdStart, &QPushButton::clicked, this, [this] {
    if (KeepingAlive()) {
      QMetaObject::invokeMethod(ui_->cmdStart, &QAbstractButton::click, Qt::QueuedConnection);
      return;
    }
    OnStartClicked();
  });
}

FrmRepairIndexes::~FrmRepairIndexes() = default;

void FrmRepairIndexes::SetIndexNameText(const std::string& text) {
  ui_->lblIndexName->setText(QString::fromStdString(text));
}

std::string FrmRepairIndexes::IndexNameText() const { return ui_->lblIndexName->text().toStdString(); }

ui::FloatProgressBar& FrmRepairIndexes::Bar() { return *ui_->prgBar; }

void FrmRepairIndexes::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void FrmRepairIndexes::ShowErrorBox(const std::string& title, const std::string& text) {
  if (reporter_) reporter_(this, QString::fromStdString(title), QString::fromStdString(text));
}

// Takes effect when control is back in the main event loop.
void FrmRepairIndexes::EndProgram(int status) { QCoreApplication::exit(status); }

// Repaints (exposed areas, pending updates) and the window manager's
// _NET_WM_PING are not user input; Qt's xcb layer holds back mouse, key and
// WM_DELETE_WINDOW events under ExcludeUserInputEvents until a later full
// processEvents, the next PumpEvents. Timers and socket notifiers wait too.
void FrmRepairIndexes::KeepAlive() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                  QEventLoop::X11ExcludeTimers);
}

// The label's first paint: its font is made to fit just before it draws,
// once, since the caption and the label's size never change.
bool FrmRepairIndexes::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->lblText && event->type() == QEvent::Paint) {
    ui_->lblText->removeEventFilter(this);
    FitCaptionToWidth(ui_->lblText);
  }
  return QWidget::eventFilter(watched, event);
}

void FrmRepairIndexes::closeEvent(QCloseEvent* event) {
  if (KeepingAlive()) {
    event->ignore();
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return;
  }
  OnClosed();
  QWidget::closeEvent(event);
}
