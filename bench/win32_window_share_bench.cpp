// The Win32 window's share of a run's time (bench/window_share.h), under
// wine or on Windows.
//
//   win32_window_share_bench [--rows N]      (default 100000)
//
// Needs the test data sources (scripts/servers.sh: KriSqliteWal; under wine
// ODBCINI and ODBCSYSINI in wine's environment) and a display.

#include <windows.h>
#include <commctrl.h>

#include <cstdio>

#include "frm_repair_indexes.h"
#include "window_share.h"

int main(int argc, char** argv) {
  const long rows = bench::RowsArgument(argc, argv);
  if (rows < 1) {
    std::fprintf(stderr, "usage: win32_window_share_bench [--rows N]\n");
    return 2;
  }
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  win32::FrmRepairIndexes window([](ProgressView&) {}, {});
  ShowWindow(window.Handle(), SW_SHOWNORMAL);
  UpdateWindow(window.Handle());
  window.PumpEvents();
  return bench::MeasureWindowShare(window, "Win32", rows);
}
