#ifndef KRI_TESTS_UI_WINDOW_TEST_SUPPORT_H_
#define KRI_TESTS_UI_WINDOW_TEST_SUPPORT_H_

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "frm_repair_indexes.h"
#include "progress_bar.h"

// A QString in a failed expectation reads as its text. Qt's classes live in
// the global namespace, where GoogleTest's lookup finds this.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// The controls of a window, found by their names in the form.
struct Controls {
  explicit Controls(FrmRepairIndexes& window)
      : cmdStart(window.findChild<QPushButton*>("cmdStart")),
        prgBar(window.findChild<ProgressBar*>("prgBar")),
        lblIndexName(window.findChild<QLabel*>("lblIndexName")),
        lblText(window.findChild<QLabel*>("lblText")) {}
  QPushButton* cmdStart;
  ProgressBar* prgBar;
  QLabel* lblIndexName;
  QLabel* lblText;
};

// Every report a window made, in order.
struct Report {
  QString title;
  QString text;
};

// Counts the paints a widget gets while it lives.
class PaintCounter : public QObject {
 public:
  PaintCounter(QWidget* widget, int& paints) : paints_(paints) { widget->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints_;
    return QObject::eventFilter(watched, event);
  }

 private:
  int& paints_;
};

// A run that does nothing.
inline void IdleRun(ProgressView&) {}

// A reporter that records instead of showing a box; during can stand in for
// what happens while the box would be up.
inline FailureReporter RecordingReporter(std::vector<Report>& reports,
                                         std::function<void()> during = {}) {
  return [&reports, during = std::move(during)](QWidget*, const QString& title,
                                                const QString& text) {
    reports.push_back({title, text});
    if (during) during();
  };
}

// Runs the application's main loop until something ends it, as main() does,
// and returns its exit status; 99 when nothing did within the limit.
inline int ExecMainLoop(int limit_ms = 10000) {
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  watchdog.start(limit_ms);
  return QApplication::exec();
}

#endif  // KRI_TESTS_UI_WINDOW_TEST_SUPPORT_H_
