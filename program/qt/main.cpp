#include <QApplication>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app_icon.h"
#include "frm_repair_indexes.h"
#include "kri/version.h"
#include "repair/repair_run.h"
#include "cli/command_line.h"
#include "shared/program_identity.h"

namespace {

// The columns of the terminal standard output goes to; 0 when it is none.
int StandardOutputWidth() {
  winsize size{};
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) return size.ws_col;
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  // The only settings the program has: the defaults, with the credentials
  // stored with the data source.
  const ConnectionSettings settings;
  // An option runs without a window, so without a display.
  const ui::CommandLine command = ui::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (command.action != ui::CommandLine::Action::kWindow) {
    return ui::RunCommand(command, settings, std::cout, std::cerr, StandardOutputWidth());
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(ui::kProgramTitle));
  QApplication::setApplicationVersion(QString::fromLatin1(kri::kVersion));
  QApplication::setWindowIcon(kri::resources::appIcon());

  FrmRepairIndexes window([settings](ProgressView& view) { RunRepair(settings, view); });
  // Every click is journalled; the benchmark measures the program without.
  if (!std::getenv("KRI_BENCH_WITHOUT_JOURNAL")) window.JournalRuns(JournalFolder(), settings);
  window.show();
  return app.exec();
}
