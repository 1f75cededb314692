/*
 * Turns the presence of any argument into a usage error naming the first one, and runs a command
 * by its action, returning that run's result or kExitUsage.
 */
#include "ui/command_line.h"

#include <ostream>

namespace ui {

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine command;
  if (!arguments.empty()) {
    command.action = CommandLine::Action::kUsageError;
    command.error = "unknown option: " + arguments.front();
  }
  return command;
}

int RunCommand(const CommandLine& command, const ConnectionSettings& settings, std::ostream& out,
               std::ostream& err) {
  switch (command.action) {
    case CommandLine::Action::kCheck:
      return RunCheck(settings, out, err);
    case CommandLine::Action::kRun:
      return RunUnattended(settings, err);
    case CommandLine::Action::kUndo:
    case CommandLine::Action::kUndoCheck:
      // Both undo actions share one call; the comparison passes true for kUndoCheck and false for
      // kUndo.
      return RunUndo(command.journal, command.action == CommandLine::Action::kUndoCheck, settings, out, err);
    default:
      err << command.error << '\n';
      return kExitUsage;
  }
}

}  // namespace ui
