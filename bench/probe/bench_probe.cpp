// A measuring probe for the benchmarks that run a Qt program as it ships
// (program_bench, first_paint_bench), loaded into it with LD_PRELOAD. It does
// nothing unless KRI_PROBE_FD names a file descriptor, and the program itself
// holds none of this code.
//
// Through an event filter on the application it writes one line per event
// below to that descriptor, each with a CLOCK_MONOTONIC time in nanoseconds:
//
//   expose NS             the first expose of a window arrived (it is mapped
//                         and can be seen), before it is processed
//   paint NS WINID        the first paint of a top-level window has completed
//                         (every widget of it painted and the backing store
//                         flushed): the expose or update request that started
//                         it has been processed
//   click NS RSS_KB CPU   the mouse button was released on the button named
//                         cmdStart, before the button handles it; RSS_KB is
//                         the resident size just before, and the peak
//                         resident size is reset to it (/proc/self/clear_refs);
//                         CPU is the process's CPU time (user + system, all
//                         threads) so far, in nanoseconds
//   next NS HWM_KB CPU    after a click: the first paint of the label named
//                         lblIndexName with a table name past tblDocument,
//                         that is right after tblDocument's last row was
//                         saved; HWM_KB is the peak resident size since the
//                         click, CPU as above
//   finish NS             the label shows the finish text

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "../process_memory.h"

namespace {

long long Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

long long CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

class Probe : public QObject {
 public:
  Probe(int fd, QObject* parent) : QObject(parent), fd_(fd) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Paint:
        Painted(watched);
        break;
      case QEvent::Expose:
      case QEvent::UpdateRequest:
        // What starts a window's paint: process it here, so that the paint
        // is known to be complete when it returns.
        if (!window_painted_ && !in_trigger_) {
          if (event->type() == QEvent::Expose && !exposed_) {
            exposed_ = true;
            Line("expose %lld\n", Now());
          }
          in_trigger_ = true;
          const bool handled = watched->event(event);
          in_trigger_ = false;
          if (top_level_painted_ != nullptr) {
            window_painted_ = true;
            Line("paint %lld %llu\n", Now(), static_cast<unsigned long long>(top_level_painted_->winId()));
          }
          (void)handled;
          return true;
        }
        break;
      case QEvent::MouseButtonRelease:
        if (!clicked_ && watched->objectName() == QLatin1String("cmdStart") &&
            qobject_cast<QAbstractButton*>(watched) != nullptr) {
          clicked_ = true;
          const long rss = bench::StatusKiB("VmRSS:");
          bench::ResetPeakResident();
          Line("click %lld %ld %lld\n", Now(), rss, CpuNow());
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void Painted(QObject* watched) {
    if (!watched->isWidgetType()) return;
    auto* widget = static_cast<QWidget*>(watched);
    if (in_trigger_ && widget->isWindow() && top_level_painted_ == nullptr) top_level_painted_ = widget;
    if (!clicked_ || finished_ || widget->objectName() != QLatin1String("lblIndexName")) return;
    auto* label = qobject_cast<QLabel*>(widget);
    if (label == nullptr) return;
    const QString text = label->text();
    if (text.isEmpty() || text == QLatin1String("tblDocument")) return;
    if (!next_) {
      next_ = true;
      const long long now = Now();
      Line("next %lld %ld %lld\n", now, bench::StatusKiB("VmHWM:"), CpuNow());
    }
    if (text == QLatin1String("Alles afgehandeld")) {
      finished_ = true;
      Line("finish %lld\n", Now());
    }
  }

  template <typename... Args>
  void Line(const char* format, Args... args) {
    char line[128];
    const int n = std::snprintf(line, sizeof line, format, args...);
    if (n > 0 && write(fd_, line, static_cast<size_t>(n)) != n) {
    }
  }

  int fd_;
  bool in_trigger_ = false;
  bool exposed_ = false;
  bool window_painted_ = false;
  QWidget* top_level_painted_ = nullptr;
  bool clicked_ = false;
  bool next_ = false;
  bool finished_ = false;
};

void Install() {
  const char* fd_text = std::getenv("KRI_PROBE_FD");
  if (fd_text == nullptr || *fd_text == '\0') return;
  QCoreApplication* app = QCoreApplication::instance();
  app->installEventFilter(new Probe(std::atoi(fd_text), app));
  // Keeps the probe out of any process the program starts.
  unsetenv("LD_PRELOAD");
}

__attribute__((constructor)) void AtLoad() { qAddPreRoutine(Install); }

}  // namespace
