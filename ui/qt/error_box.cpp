#include "error_box.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "ui/error_box_layout.h"

namespace {

// A line of the text area this many average characters wide reads well.
constexpr int kReadingChars = 80;
constexpr int kMinChars = 40;

ui::BoxRect ToBoxRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// The window manager's frame around a window, as it framed the owner; none
// where the owner has none yet (or there is no window manager).
QMargins FrameOf(const QWidget* window) {
  if (window == nullptr || !window->isVisible()) return {};
  const QRect frame = window->frameGeometry();
  const QRect inner = window->geometry();
  return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
          frame.bottom() - inner.bottom()};
}

}  // namespace

FailureBox::FailureBox(QWidget* parent, const QString& title, const QString& text)
    : QDialog(parent), icon_(new QLabel(this)), text_(new QTextEdit(this)), ok_(nullptr) {
  setWindowTitle(title);
  setModal(true);

  const int icon_size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(icon_size, icon_size));
  icon_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  // Reads like a message box's label, but selects, copies and scrolls.
  text_->setObjectName("txtReport");
  text_->setReadOnly(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text_->setFrameShape(QFrame::NoFrame);
  text_->viewport()->setAutoFillBackground(false);
  text_->setLineWrapMode(QTextEdit::WidgetWidth);
  text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_->setPlainText(text);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Horizontal, this);
  buttons->setCenterButtons(true);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setObjectName("cmdOk");
  ok_->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QGridLayout(this);
  layout->addWidget(icon_, 0, 0);
  layout->addWidget(text_, 0, 1);
  layout->addWidget(buttons, 1, 0, 1, 2);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  FitToScreen(parent);
  ok_->setFocus();
}

void FailureBox::FitToScreen(QWidget* parent) {
  const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  const QRect work = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  // The box's frame is taken to be the owner's; the gap to the screen's
  // edges leaves room for a window manager that frames a dialog more.
  const QMargins frame = FrameOf(parent != nullptr ? parent->window() : nullptr);
  const int gap = style()->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, this);

  // What the box needs besides the text area.
  text_->setFixedSize(100, 100);
  const QSize chrome = layout()->totalSizeHint() - QSize(100, 100);

  // Measured on a copy: the text area's own document is laid out to its
  // viewport's width, whatever width is asked of it here.
  const std::unique_ptr<QTextDocument> document(text_->document()->clone());
  document->setDefaultFont(text_->document()->defaultFont());
  document->setDefaultTextOption(text_->document()->defaultTextOption());
  document->setDocumentMargin(text_->document()->documentMargin());
  document->setTextWidth(-1);
  const int natural = static_cast<int>(std::ceil(document->size().width()));
  const int average = text_->fontMetrics().averageCharWidth();
  ui::TextAreaLimits limits;
  limits.natural_width = natural;
  limits.reading_width = average * kReadingChars;
  limits.min_width = average * kMinChars;
  limits.max_width = work.width() - frame.left() - frame.right() - 2 * gap - chrome.width();
  limits.max_height = work.height() - frame.top() - frame.bottom() - 2 * gap - chrome.height();
  limits.scroll_bar_width = text_->verticalScrollBar()->sizeHint().width();
  const ui::TextArea area = ui::FitTextArea(limits, [&document](int width) {
    document->setTextWidth(width);
    return static_cast<int>(std::ceil(document->size().height()));
  });
  text_->setVerticalScrollBarPolicy(area.scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  text_->setFixedSize(area.width, area.height);
  layout()->activate();

  // move() places the frame; Qt keeps the place (no centring of its own).
  const QSize box = size().grownBy(frame);
  const ui::BoxRect owner = parent != nullptr ? ToBoxRect(parent->window()->frameGeometry()) : ui::BoxRect{};
  const ui::BoxRect place =
      ui::PlaceBox(box.width(), box.height(), owner, ToBoxRect(work.marginsRemoved(QMargins(gap, gap, gap, gap))));
  move(place.x, place.y);
}

void FailureBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (qEnvironmentVariable("KRI_WINDOW_TRACE") == QLatin1String("1")) {
    const QPoint ok = ok_->mapTo(this, ok_->rect().center());
    std::fprintf(stderr, "trace: box ok %d,%d\n", ok.x(), ok.y());
    std::fflush(stderr);
  }
}

void ShowFailureBox(QWidget* parent, const QString& title, const QString& text) {
  FailureBox box(parent, title, text);
  box.exec();
}
