#ifndef KRI_CLI_COMMAND_LINE_H_
#define KRI_CLI_COMMAND_LINE_H_

#include <iosfwd>
#include <string>
#include <vector>

#include "repair/connection_settings.h"

namespace ui {

// What the program was asked to do. Without arguments it opens its window
// and touches nothing before the click; every other action runs without a
// window and ends with an exit status.
struct CommandLine {
  enum class Action {
    kWindow,      // no arguments
    kCheck,       // --check: counts, writes nothing
    kRun,         // --run: one complete unattended repair
    kUndo,        // --undo JOURNAL
    kUndoCheck,   // --undo --check JOURNAL: counts what an undo would do
    kHelp,        // --help
    kVersion,     // --version
    kUsageError,  // anything else; error says what was wrong
  };
  Action action = Action::kWindow;
  std::string journal;  // the JOURNAL of kUndo and kUndoCheck
  std::string error;    // kUsageError only
};

// The exit statuses, shared by window runs and unattended ones (--help
// says them). Besides: 4 no display for the window (program/qt/main.cpp),
// 5 a window run stopped by a close (RepairWindow::kStatusStopped), and
// 128 + N a stop by signal N (StopExitStatus, shared/stop_signals.h).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;       // a usage error only; nothing touched
inline constexpr int kExitRowsLeft = 3;    // --undo: rows changed since the run were left alone (listed)
inline constexpr int kExitNeedsRepair = 10;  // --check found keys to repair

// arguments without the program's name, as UTF-8.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Carries out every action but kWindow: output to out, progress and error
// reports to err. Returns the exit status. width: the columns of the
// terminal out goes to, for --help; 0 where it is no terminal (80).
int RunCommand(const CommandLine& command, const ConnectionSettings& settings, std::ostream& out,
               std::ostream& err, int width = 0);

// The actions, each in a file of its own.
int RunCheck(const ConnectionSettings& settings, std::ostream& out, std::ostream& err);
int RunUnattended(const ConnectionSettings& settings, std::ostream& err);
int RunUndo(const std::string& journal, bool count_only, const ConnectionSettings& settings, std::ostream& out,
            std::ostream& err);

}  // namespace ui

#endif  // KRI_CLI_COMMAND_LINE_H_
