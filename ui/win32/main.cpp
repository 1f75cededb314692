// The Windows program's entry point: the window "Repair indexes", bound to
// the default connection settings, and its message loop.
#include <windows.h>
#include <commctrl.h>

#include <exception>

#include "frm_repair_indexes.h"
#include "repair/repair_run.h"
#include "ui/program_identity.h"
#include "wide_text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show_command) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // The only settings the program has: the defaults, with the credentials
  // stored with the data source.
  const ConnectionSettings settings;
  try {
    win32::FrmRepairIndexes window([settings](ProgressView& view) { RunRepair(settings, view); });
    return window.Exec(show_command);
  } catch (const std::exception& e) {
    // Only the window's creation can throw here: a run's errors end inside
    // the window, reported.
    win32::ShowFailureBox(nullptr, win32::WideFromUtf8(ui::kProgramTitle), win32::WideFromUtf8(e.what()));
    return 1;
  }
}
