// The Qt window's share of a run's time (bench/window_share.h).
//
//   window_share_bench [--rows N]      (default 100000)
//
// Needs the test data sources (scripts/servers.sh: KriSqliteWal) and a Qt
// platform (QT_QPA_PLATFORM=offscreen or xcb).

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstdlib>

#include "frm_repair_indexes.h"
#include "window_share.h"

int main(int argc, char** argv) {
  const long rows = bench::RowsArgument(argc, argv);
  if (!std::getenv("ODBCINI") || rows < 1) {
    std::fprintf(stderr, "usage: window_share_bench [--rows N], with the env of scripts/servers.sh sourced\n");
    return 2;
  }
  QApplication app(argc, argv);
  FrmRepairIndexes window([](ProgressView&) {}, {});
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    std::fprintf(stderr, "window_share_bench: the window was not exposed\n");
    return 1;
  }
  return bench::MeasureWindowShare(window, qPrintable(QGuiApplication::platformName()), rows);
}
