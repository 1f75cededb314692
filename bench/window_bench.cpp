// What one row costs the window: N calls of AdvanceProgress over a range of
// N on the real, shown progress bar, with no events processed in between, as
// during a table walk; also the bare bar write and the cost of a change that
// the fill does not show. Prints nanoseconds per call and the bar's paints.
//
//   window_bench [--rows N]      (default 1000000)
//
// Runs on whatever Qt platform is chosen (QT_QPA_PLATFORM=offscreen or xcb).

#include <QApplication>
#include <QEvent>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "frm_repair_indexes.h"
#include "progress_bar.h"

namespace {

class PaintCounter : public QObject {
 public:
  long paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

double NanosecondsPerCall(long calls, const std::function<void()>& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / static_cast<double>(calls);
}

}  // namespace

int main(int argc, char** argv) {
  long rows = 1000000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::atol(argv[i + 1]);
  }
  QApplication app(argc, argv);
  FrmRepairIndexes window([](ProgressView&) {}, {});
  ProgressBar* bar = window.findChild<ProgressBar*>("prgBar");
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    std::fprintf(stderr, "window_bench: the window was not exposed\n");
    return 1;
  }
  PaintCounter counter;
  bar->DrawingWidget()->installEventFilter(&counter);
  ProgressView& view = window;
  const auto rows32 = static_cast<std::int32_t>(rows);

  view.SetProgressRange(rows32);
  const double advance = NanosecondsPerCall(rows, [&] {
    for (long i = 0; i < rows; ++i) view.AdvanceProgress();
  });
  const long advance_paints = counter.paints;

  // The same walk as bare writes: what the flag checks and read-back add.
  view.SetProgressRange(rows32);
  counter.paints = 0;
  const double write = NanosecondsPerCall(rows, [&] {
    for (long i = 1; i <= rows; ++i) bar->SetValue(static_cast<float>(i));
  });

  // A range so large that no advance moves the fill: the floor of the cost.
  view.SetProgressRange(2000000000);
  const double unseen = NanosecondsPerCall(rows, [&] {
    for (long i = 0; i < rows; ++i) view.AdvanceProgress();
  });

  std::printf("platform %s, %ld rows, bar %d x %d at device pixel ratio %.2f\n",
              qPrintable(QGuiApplication::platformName()), rows, bar->width(), bar->height(),
              bar->devicePixelRatioF());
  std::printf("AdvanceProgress           %8.1f ns/call  (%ld paints of the bar)\n", advance,
              advance_paints);
  std::printf("ProgressBar::SetValue     %8.1f ns/call  (%ld paints)\n", write, counter.paints);
  std::printf("AdvanceProgress, no paint %8.1f ns/call\n", unseen);
  return 0;
}
