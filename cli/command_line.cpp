#include "cli/command_line.h"

#include <ostream>

#include "kri/version.h"
#include "language/language.h"
#include "shared/program_identity.h"
#include "cli/text_wrap.h"

namespace ui {
namespace {

// One line a paragraph or an option: WrapText wraps it to the terminal.
constexpr const char* kUsage =
    "Usage: KelvarinRepairIndexes [OPTION]\n"
    "Repairs the rows of the Kelvarin database whose key column holds 0 or null, table by table, through the ODBC "
    "data source \"Rodorivero\". Without an option it opens its window, and nothing is touched before a click on "
    "\"Repareer\".\n"
    "\n"
    "  --check               counts, per table, the keys that are 0 and null, the rows a repair would write and "
    "those of them it would leave 0 or null (their source being 0 or null); writes nothing\n"
    "  --run                 one complete repair without a window; progress on stderr\n"
    "  --undo JOURNAL        puts back the old key of every row JOURNAL records, where the key still holds the "
    "value that run wrote\n"
    "  --undo --check JOURNAL\n"
    "                        counts what --undo would put back; writes nothing\n"
    "  --help                shows this text\n"
    "  --version             shows the program's version\n"
    "  --                    ends the options: a JOURNAL after it may start with \"-\"\n"
    "\n"
    "Every run (in the window, --run and --undo) writes a journal of the rows it changed, in "
#ifdef _WIN32
    "%LOCALAPPDATA%\\KelvarinRepairIndexes (the newest 100 are kept).\n"
#else
    "$XDG_STATE_HOME/kelvarin-repair-indexes, by default ~/.local/state/kelvarin-repair-indexes (the newest 100 are "
    "kept).\n"
#endif
    "\n";

// The exit statuses, a paragraph of --help of its own.
#ifdef _WIN32
constexpr language::Text kExitStatusHelp{
    "Exit status: 0 done (--check: nothing a run would repair); 1 an error (its report is on stderr); 2 a usage "
    "error (an unknown option, a missing argument), nothing touched; 3 --undo left rows alone that were changed "
    "since the run (listed); 5 the window was closed during a run, which stopped it; 10 --check found keys a run "
    "would repair; 130 a run or an undo stopped by Ctrl+C or Ctrl+Break before its next row, 129 by the close of "
    "its console, a log-off or a shut-down (the twin of SIGHUP), 141 by a write to stderr that failed. The rows "
    "written before a stop or an error stay written; stderr ends with the totals and the journal's path.\n",
    "Afsluitstatus: 0 klaar (--check: niets dat een reparatie zou herstellen); 1 een fout (het rapport staat op "
    "stderr); 2 een fout in de opdrachtregel (een onbekende optie, een ontbrekend argument), niets aangeraakt; "
    "3 --undo heeft rijen laten staan die sinds de reparatie gewijzigd zijn (opgesomd); 5 het venster is tijdens "
    "een reparatie gesloten, wat die gestopt heeft; 10 --check heeft sleutels gevonden die een reparatie zou "
    "herstellen; 130 een reparatie of --undo gestopt door Ctrl+C of Ctrl+Break, voor de volgende rij; 129 door het "
    "sluiten van de console, een afmelding of het afsluiten van Windows (de tegenhanger van SIGHUP); 141 door een "
    "schrijfopdracht naar stderr die mislukte. De rijen die voor een stop of een fout geschreven zijn, blijven "
    "geschreven; stderr eindigt met de totalen en het pad van het journaal.\n"};
#else
constexpr language::Text kExitStatusHelp{
    "Exit status: 0 done (--check: nothing a run would repair); 1 an error (its report is on stderr); 2 a usage "
    "error (an unknown option, a missing argument), nothing touched; 3 --undo left rows alone that were changed "
    "since the run (listed); 4 no display to open the window on (--check and --run need none); 5 the window was "
    "closed during a run, which stopped it; 10 --check found keys a run would repair; 128+N a run or an undo "
    "stopped by signal N before its next row: 129 SIGHUP, 130 SIGINT (Ctrl+C), 141 SIGPIPE or a write to stderr "
    "that failed, 143 SIGTERM. The rows written before a stop or an error stay written; stderr ends with the "
    "totals and the journal's path.\n",
    "Afsluitstatus: 0 klaar (--check: niets dat een reparatie zou herstellen); 1 een fout (het rapport staat op "
    "stderr); 2 een fout in de opdrachtregel (een onbekende optie, een ontbrekend argument), niets aangeraakt; "
    "3 --undo heeft rijen laten staan die sinds de reparatie gewijzigd zijn (opgesomd); 4 geen beeldscherm om het "
    "venster op te openen (--check en --run hebben er geen nodig); 5 het venster is tijdens een reparatie "
    "gesloten, wat die gestopt heeft; 10 --check heeft sleutels gevonden die een reparatie zou herstellen; 128+N "
    "een reparatie of --undo gestopt door signaal N, voor de volgende rij: 129 SIGHUP, 130 SIGINT (Ctrl+C), "
    "141 SIGPIPE of een schrijfopdracht naar stderr die mislukte, 143 SIGTERM. De rijen die voor een stop of een "
    "fout geschreven zijn, blijven geschreven; stderr eindigt met de totalen en het pad van het journaal.\n"};
#endif

CommandLine UsageError(std::string what) {
  CommandLine command;
  command.action = CommandLine::Action::kUsageError;
  command.error = std::move(what);
  return command;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  bool help = false, version = false, check = false, run = false, undo = false;
  // After "--" every argument is an argument, never an option.
  bool options_ended = false;
  std::string journal;
  const auto unexpected = [](const std::string& argument) {
    return UsageError("unexpected argument: " + (argument.empty() ? std::string("\"\"") : argument));
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_ended) return unexpected(argument);
    if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == "--check") {
      check = true;
    } else if (argument == "--run") {
      run = true;
    } else if (argument == "--undo" || argument.starts_with("--undo=")) {
      if (undo) return UsageError("--undo is given twice");
      undo = true;
      if (argument != "--undo") {
        journal = argument.substr(7);
      } else {
        // The journal is the next argument that is not an option of its own,
        // so that "--undo --check JOURNAL" reads as it is written; after a
        // "--" it is the next argument whatever it starts with.
        std::size_t j = i + 1;
        while (j < arguments.size() && arguments[j] == "--check") {
          check = true;
          ++j;
        }
        if (j < arguments.size() && arguments[j] == "--") {
          options_ended = true;
          ++j;
        }
        if (j == arguments.size()) return UsageError("--undo needs the journal file of the run to undo");
        journal = arguments[j];
        if (!options_ended && journal.starts_with("--")) {
          return UsageError("--undo needs the journal file of the run to undo, not " + journal);
        }
        i = j;
      }
      if (journal.empty()) return UsageError("--undo needs the journal file of the run to undo");
    } else if (argument.starts_with("-")) {
      return UsageError("unknown option: " + argument);
    } else {
      return unexpected(argument);
    }
  }
  CommandLine command;
  if (help) {
    command.action = CommandLine::Action::kHelp;
  } else if (version) {
    command.action = CommandLine::Action::kVersion;
  } else if (run && (check || undo)) {
    return UsageError(undo ? "--run and --undo cannot be combined" : "--run and --check cannot be combined");
  } else if (undo) {
    command.action = check ? CommandLine::Action::kUndoCheck : CommandLine::Action::kUndo;
    command.journal = journal;
  } else if (check) {
    command.action = CommandLine::Action::kCheck;
  } else if (run) {
    command.action = CommandLine::Action::kRun;
  }
  return command;
}

int RunCommand(const CommandLine& command, const ConnectionSettings& settings, std::ostream& out,
               std::ostream& err, int width) {
  switch (command.action) {
    case CommandLine::Action::kWindow:
      err << "the window is not opened by RunCommand\n";
      return kExitFailed;
    case CommandLine::Action::kCheck:
      return RunCheck(settings, out, err);
    case CommandLine::Action::kRun:
      return RunUnattended(settings, err);
    case CommandLine::Action::kUndo:
    case CommandLine::Action::kUndoCheck:
      return RunUndo(command.journal, command.action == CommandLine::Action::kUndoCheck, settings, out, err);
    case CommandLine::Action::kHelp:
      out << WrapText(std::string(kUsage) + language::Say(kExitStatusHelp), width > 0 ? width : kDefaultTextWidth);
      return kExitOk;
    case CommandLine::Action::kVersion:
      out << kProgramTitle << ' ' << kri::kVersion << '\n';
      return kExitOk;
    case CommandLine::Action::kUsageError:
      break;
  }
  err << kProgramTitle << ": " << command.error << "\nTry \"KelvarinRepairIndexes --help\" for the options.\n";
  return kExitUsage;
}

}  // namespace ui
