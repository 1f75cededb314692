#include <QApplication>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app_icon.h"
#include "frm_repair_indexes.h"
#include "kri/version.h"
#include "language/language.h"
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

// The window cannot be shown: no display. Not a status of a run.
constexpr int kStatusNoDisplay = 4;

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

// A Wayland compositor's socket that Qt could use: WAYLAND_DISPLAY, a path
// or a name in XDG_RUNTIME_DIR.
bool WaylandSocketExists() {
  const std::string_view name = Environment("WAYLAND_DISPLAY");
  if (name.empty()) return false;
  std::string path(name);
  if (!name.starts_with('/')) path = std::string(Environment("XDG_RUNTIME_DIR")) + "/" + path;
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Whether the window needs an X server: Qt's platform is xcb, named alone
// (or as the only one of a list, "xcb;xcb") in QT_QPA_PLATFORM, or Qt's
// default where no Wayland compositor is there. Any other platform
// (offscreen, minimal, wayland, a fallback list) is left to Qt.
bool NeedsXServer() {
  std::string_view platforms = Environment("QT_QPA_PLATFORM");
  if (platforms.empty()) return !WaylandSocketExists();
  while (!platforms.empty()) {
    const std::size_t end = platforms.find(';');
    const std::string_view entry = platforms.substr(0, end);
    if (entry.substr(0, entry.find(':')) != "xcb") return false;
    platforms = end == std::string_view::npos ? std::string_view() : platforms.substr(end + 1);
  }
  return true;
}

// Decided before Qt starts: without a display Qt aborts (SIGABRT, a core)
// with advice that does not apply here.
bool XServerReachable() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool reachable = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return reachable;
}

constexpr language::Text kNoDisplay{
    "{1}: there is no display to open the window on ({2}). Without a window, --check counts what a run would "
    "repair and --run repairs; or start the program where it reaches a display (a desktop session, ssh -X).\n",
    "{1}: er is geen beeldscherm om het venster op te openen ({2}). Zonder venster telt --check wat een reparatie "
    "zou repareren en repareert --run; of start het programma waar het een beeldscherm bereikt (een "
    "bureaubladsessie, ssh -X).\n"};
constexpr language::Text kDisplayUnset{"DISPLAY is not set", "DISPLAY is niet gezet"};
constexpr language::Text kDisplayUnreachable{"the X server of DISPLAY={1} cannot be reached",
                                             "de X-server van DISPLAY={1} is niet bereikbaar"};

int NoDisplay() {
  const std::string_view display = Environment("DISPLAY");
  std::cerr << language::Say(kNoDisplay, {ui::kProgramTitle, display.empty() ? language::Say(kDisplayUnset)
                                                                              : language::Say(kDisplayUnreachable,
                                                                                              {display})});
  return kStatusNoDisplay;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Every text the program writes is in the language of its locale.
  language::Set(language::FromPlatform());
  // The only settings the program has: the defaults, with the credentials
  // stored with the data source.
  const ConnectionSettings settings;
  // An option runs without a window, so without a display.
  const ui::CommandLine command = ui::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (command.action != ui::CommandLine::Action::kWindow) {
    return ui::RunCommand(command, settings, std::cout, std::cerr, StandardOutputWidth());
  }

  if (NeedsXServer() && !XServerReachable()) return NoDisplay();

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
