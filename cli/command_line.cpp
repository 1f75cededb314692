/*
 * Turns the program's arguments into one action and carries that action out. ParseCommandLine
 * reads the arguments without doing any input or output: it collects flags and the journal's name,
 * then settles which action they add up to, and hands a mistake back as an action with its message
 * rather than throwing. RunCommand takes that result, answers help, version and usage errors
 * itself, and passes the database actions on to their own functions, whose return value becomes
 * the exit status. The texts come in pairs, English first and Dutch second, and language::Say
 * supplies the one to print.
 */
#include "cli/command_line.h"

#include <ostream>

#include "kri/version.h"
#include "language/language.h"
#include "shared/program_identity.h"
#include "cli/text_wrap.h"

namespace ui {
namespace {

// The options, one line a paragraph or an option: WrapText wraps it to the
// terminal. The journal folder and the exit statuses follow in paragraphs
// of their own.
constexpr language::Text kUsage{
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
    "\n",
    "Gebruik: KelvarinRepairIndexes [OPTIE]\n"
    "Repareert de rijen van de Kelvarin-database waarvan de sleutelkolom 0 of null bevat, tabel voor tabel, via de "
    "ODBC-gegevensbron \"Rodorivero\". Zonder optie opent het programma zijn venster, en niets wordt aangeraakt "
    "voordat u op \"Repareer\" klikt.\n"
    "\n"
    "  --check               telt per tabel de sleutels die 0 en die null zijn, de rijen die een reparatie zou "
    "schrijven en hoeveel daarvan zij 0 of null zou laten (omdat hun bron 0 of null is); schrijft niets\n"
    "  --run                 een volledige reparatie zonder venster; de voortgang op stderr\n"
    "  --undo JOURNAAL       zet de oude sleutel terug van elke rij die JOURNAAL vastlegt, waar de sleutel nog de "
    "waarde bevat die die run schreef\n"
    "  --undo --check JOURNAAL\n"
    "                        telt wat --undo zou terugzetten; schrijft niets\n"
    "  --help                toont deze tekst\n"
    "  --version             toont de versie van het programma\n"
    "  --                    beëindigt de opties: een JOURNAAL daarna mag met \"-\" beginnen\n"
    "\n"};

// Ends in an empty line, as kUsage and kLanguage do, because RunCommand joins the four help texts
// with nothing between them. Only the tail of each language's text depends on the platform, so the
// condition appears once in the English half and once in the Dutch.
constexpr language::Text kJournals{
    "Every run (in the window, --run and --undo) writes a journal of the rows it changed, in "
#ifdef _WIN32
    "%LOCALAPPDATA%\\KelvarinRepairIndexes (the newest 100 are kept).\n"
#else
    "$XDG_STATE_HOME/kelvarin-repair-indexes, by default ~/.local/state/kelvarin-repair-indexes (the newest 100 are "
    "kept).\n"
#endif
    "\n",
    "Elke run (in het venster, --run en --undo) schrijft een journaal van de rijen die hij wijzigde, in "
#ifdef _WIN32
    "%LOCALAPPDATA%\\KelvarinRepairIndexes (de nieuwste 100 worden bewaard).\n"
#else
    "$XDG_STATE_HOME/kelvarin-repair-indexes, standaard ~/.local/state/kelvarin-repair-indexes (de nieuwste 100 "
    "worden bewaard).\n"
#endif
    "\n"};

// Unlike in kJournals, each branch here holds both texts and the comma between them, so a change
// to one platform's rule needs an edit in two languages within the same branch.
constexpr language::Text kLanguage{
#ifdef _WIN32
    "The texts are in Dutch where the display language of Windows is Dutch, and in English otherwise.\n"
    "\n",
    "De teksten zijn in het Nederlands waar de weergavetaal van Windows Nederlands is, en anders in het Engels.\n"
    "\n"
#else
    "The texts are in Dutch where the first of LC_ALL, LC_MESSAGES and LANG that is set names Dutch (nl_NL.UTF-8, "
    "nl_BE.UTF-8), and in English otherwise.\n"
    "\n",
    "De teksten zijn in het Nederlands waar de eerste van LC_ALL, LC_MESSAGES en LANG die gezet is, Nederlands "
    "noemt (nl_NL.UTF-8, nl_BE.UTF-8), en anders in het Engels.\n"
    "\n"
#endif
};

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
// The numbers are typed out and not taken from the kExit constants, so a changed constant needs
// the same change here, in both languages and in the Windows text above. Statuses 4 and 143 are
// listed in this variant only. The stop statuses are 128 plus the signal's number: SIGTERM is 15,
// which gives 143.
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

// The messages from here to kRunAndCheck are fragments without a program name or a line end,
// because kTryHelp puts them in its {2}.
constexpr language::Text kUnexpectedArgument{"unexpected argument: {1}", "onverwacht argument: {1}"};
constexpr language::Text kUndoTwice{"--undo is given twice", "--undo is twee keer gegeven"};
constexpr language::Text kUndoNeedsJournal{"--undo needs the journal file of the run to undo",
                                           "--undo heeft het journaalbestand nodig van de run die het ongedaan maakt"};
// Used where an argument does follow --undo but looks like an option. Naming it shows the user
// which word was taken for the journal: "--undo --run" answers "not --run".
constexpr language::Text kUndoNeedsJournalNot{
    "--undo needs the journal file of the run to undo, not {1}",
    "--undo heeft het journaalbestand nodig van de run die het ongedaan maakt, niet {1}"};
constexpr language::Text kUnknownOption{"unknown option: {1}", "onbekende optie: {1}"};
constexpr language::Text kRunAndUndo{"--run and --undo cannot be combined",
                                     "--run en --undo kunnen niet samen worden gegeven"};
constexpr language::Text kRunAndCheck{"--run and --check cannot be combined",
                                      "--run en --check kunnen niet samen worden gegeven"};
// {1} is the program's title and {2} the message of the usage error. It goes to err unwrapped,
// with its own line breaks.
constexpr language::Text kTryHelp{"{1}: {2}\nTry \"KelvarinRepairIndexes --help\" for the options.\n",
                                  "{1}: {2}\nProbeer \"KelvarinRepairIndexes --help\" voor de opties.\n"};
// Reached only if a caller hands RunCommand the kWindow action, which it must handle itself
// beforehand.
constexpr language::Text kNoWindowHere{"the window is not opened by RunCommand\n",
                                       "het venster wordt niet door RunCommand geopend\n"};

// Leaves journal empty, so a command with this action carries nothing but its message.
CommandLine UsageError(std::string what) {
  CommandLine command;
  command.action = CommandLine::Action::kUsageError;
  command.error = std::move(what);
  return command;
}

}  // namespace

// The first mistake met from left to right ends the parse, so "--help --bogus" is a usage error
// although help was asked for. Combinations are judged only after the loop, once every argument
// has been read, which makes the order of the flags irrelevant: "--check --undo J" and "--undo J
// --check" give the same action.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  // Plain flags, so giving --check, --run, --help or --version twice has the same effect as once.
  bool help = false, version = false, check = false, run = false, undo = false;
  // After "--" every argument is an argument, never an option.
  bool options_ended = false;
  std::string journal;
  // An empty argument is shown as a pair of quotes, since the message would otherwise end after
  // its colon and name nothing.
  const auto unexpected = [](const std::string& argument) {
    return UsageError(language::Say(kUnexpectedArgument, {argument.empty() ? std::string_view("\"\"") : argument}));
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A journal that follows "--" after --undo is consumed in the --undo branch below and never
    // gets here, so whatever does arrive is one argument too many, even a second "--".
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
      // A second --undo would otherwise replace the first journal without a word, and only one of
      // the two runs would be undone.
      if (undo) return UsageError(language::Say(kUndoTwice));
      undo = true;
      if (argument != "--undo") {
        // 7 is the length of "--undo=", so "--undo=a.txt" leaves "a.txt". The test for a leading
        // "--" is not made in this form, as the equals sign already ties the value to the option.
        journal = argument.substr(7);
      } else {
        // The journal is the next argument that is not an option of its own,
        // so that "--undo --check JOURNAL" reads as it is written; after a
        // "--" it is the next argument whatever it starts with.
        std::size_t j = i + 1;
        // Traced for "--undo --check -- -j" with i at 0: j starts at 1, this loop sets check and
        // moves j to 2, the "--" there ends the options and moves j to 3, and "-j" becomes the
        // journal.
        while (j < arguments.size() && arguments[j] == "--check") {
          check = true;
          ++j;
        }
        if (j < arguments.size() && arguments[j] == "--") {
          options_ended = true;
          ++j;
        }
        // Must come before arguments[j] is read, since the steps above can leave j one past the
        // last argument, as for "--undo --check" alone.
        if (j == arguments.size()) return UsageError(language::Say(kUndoNeedsJournal));
        journal = arguments[j];
        // Catches a forgotten journal, as in "--undo --help", before the next option is taken for
        // a file name. A name with a single leading dash passes this test.
        if (!options_ended && journal.starts_with("--")) {
          return UsageError(language::Say(kUndoNeedsJournalNot, {journal}));
        }
        // Marks everything up to and including the journal as used; the loop's own increment then
        // moves to the argument after it.
        i = j;
      }
      // Covers both forms: "--undo=" with nothing behind it, and a separate argument that is an
      // empty string. From here on, undo being set means journal is not empty.
      if (journal.empty()) return UsageError(language::Say(kUndoNeedsJournal));
    } else if (argument.starts_with("-")) {
      // A lone "-" ends up here too, while an empty argument falls through to the last branch.
      return UsageError(language::Say(kUnknownOption, {argument}));
    } else {
      return unexpected(argument);
    }
  }
  CommandLine command;
  // The order of these branches is the precedence. Help comes before version, and both come before
  // the check for conflicts, so "--help --run --check" shows the help. If no flag was set, as with
  // no arguments or a lone "--", the action stays at its default, kWindow.
  if (help) {
    command.action = CommandLine::Action::kHelp;
  } else if (version) {
    command.action = CommandLine::Action::kVersion;
  } else if (run && (check || undo)) {
    // With all three flags given, the message names --run and --undo.
    return UsageError(language::Say(undo ? kRunAndUndo : kRunAndCheck));
  } else if (undo) {
    // Here --check is a modifier of --undo and not an action of its own, which is why this branch
    // must stand before the one for check alone.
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
  // The switch has no default, so each action is named. All cases return except kUsageError, which
  // breaks out to the message below.
  switch (command.action) {
    case CommandLine::Action::kWindow:
      err << language::Say(kNoWindowHere);
      return kExitFailed;
    case CommandLine::Action::kCheck:
      return RunCheck(settings, out, err);
    case CommandLine::Action::kRun:
      return RunUnattended(settings, err);
    case CommandLine::Action::kUndo:
    case CommandLine::Action::kUndoCheck:
      // Both undo actions share one function; the comparison becomes its count_only argument,
      // which decides whether the database is written to.
      return RunUndo(command.journal, command.action == CommandLine::Action::kUndoCheck, settings, out, err);
    case CommandLine::Action::kHelp:
      // The first text is made a std::string so that the plus signs append to it. A width of 0 has
      // to be replaced here, because WrapText would raise it to its minimum of 20 columns and not
      // to the default of 80.
      out << WrapText(std::string(language::Say(kUsage)) + language::Say(kJournals) + language::Say(kLanguage) +
                          language::Say(kExitStatusHelp),
                      width > 0 ? width : kDefaultTextWidth);
      return kExitOk;
    case CommandLine::Action::kVersion:
      out << kProgramTitle << ' ' << kri::kVersion << '\n';
      return kExitOk;
    case CommandLine::Action::kUsageError:
      break;
  }
  // Goes to err, so that output redirected from out holds no error text.
  err << language::Say(kTryHelp, {kProgramTitle, command.error});
  return kExitUsage;
}

}  // namespace ui
