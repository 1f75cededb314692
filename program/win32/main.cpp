// The Windows program's entry point: the window "Repair indexes", bound to
// the default connection settings, and its message loop.
#include <windows.h>
#include <commctrl.h>

#include <shellapi.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/console_output.h"
#include "frm_repair_indexes.h"
#include "language/language.h"
#include "repair/repair_run.h"
#include "cli/command_line.h"
#include "shared/program_identity.h"
#include "shared/wide_text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show_command) {
  // Every text the program writes is in the user's interface language.
  language::Set(language::FromPlatform());
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // The only settings the program has: the defaults, with the credentials
  // stored with the data source.
  const ConnectionSettings settings;

  // An option runs without a window.
  std::vector<std::string> arguments;
  int count = 0;
  if (LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) arguments.push_back(win32::Utf8FromWide(words[i]));
    LocalFree(words);
  }
  const ui::CommandLine command = ui::ParseCommandLine(arguments);
  if (command.action != ui::CommandLine::Action::kWindow) {
    // Only here: the window never takes a console.
    const win32::ConsoleOutput console;
    return ui::RunCommand(command, settings, std::cout, std::cerr, console.OutputWidth());
  }

  try {
    win32::FrmRepairIndexes window([settings](ProgressView& view) { RunRepair(settings, view); });
    // Every click is journalled; the benchmark measures the program without.
    if (!std::getenv("KRI_BENCH_WITHOUT_JOURNAL")) window.JournalRuns(JournalFolder(), settings);
    return window.Exec(show_command);
  } catch (const std::exception& e) {
    // Only the window's creation can throw here: a run's errors end inside
    // the window, reported.
    win32::ShowFailureBox(nullptr, win32::WideFromUtf8(ui::kProgramTitle), win32::WideFromUtf8(e.what()));
    return 1;
  }
}
