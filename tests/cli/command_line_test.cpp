// The command line of both programs: what each argument list asks for, and
// the actions that need no database (--help, --version, a usage error).
#include "cli/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "kri/version.h"
#include "language/language.h"

namespace {

using Action = ui::CommandLine::Action;
using testing::HasSubstr;

// One row of the table that drives ParseCommandLineTest. The arguments leave out the program's
// name, so the empty list stands for a start without options.
struct ParseCase {
  std::vector<std::string> arguments;
  Action action;
  // The expected action decides how this is compared: a journal must match whole, an error only
  // has to contain it. A usage-error row with "" here would therefore pass on any message.
  const char* journal_or_error;  // the journal, or a part of the usage error
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. A failing row then shows as [ '--undo' 'run.csv' ], and the quotes keep an empty
// argument visible as ''.
void PrintTo(const ParseCase& c, std::ostream* out) {
  *out << "[";
  for (const std::string& argument : c.arguments) *out << " '" << argument << "'";
  *out << " ]";
}

class ParseCommandLineTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, ReadsTheActionAndItsJournal) {
  const ParseCase& c = GetParam();
  const ui::CommandLine command = ui::ParseCommandLine(c.arguments);
  // An unexpected refusal prints its reason here. The check is not fatal, so the fields below are
  // still compared after a wrong action.
  EXPECT_EQ(command.action, c.action) << command.error;
  if (c.action == Action::kUsageError) {
    EXPECT_THAT(command.error, HasSubstr(c.journal_or_error));
    // A refused command carries no journal, even where the arguments had already named one, as in
    // --undo a.csv b.csv.
    EXPECT_EQ(command.journal, "");
  } else {
    EXPECT_EQ(command.journal, c.journal_or_error);
    EXPECT_EQ(command.error, "");
  }
}

// The rows get no name generator, so GoogleTest numbers them from 0 in this order. A row put in
// the middle shifts the numbers of those after it, and with them any test filter that uses a
// number.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ParseCommandLineTest,
    testing::Values(
        ParseCase{{}, Action::kWindow, ""},
        ParseCase{{"--check"}, Action::kCheck, ""},
        ParseCase{{"--run"}, Action::kRun, ""},
        ParseCase{{"--help"}, Action::kHelp, ""},
        ParseCase{{"-h"}, Action::kHelp, ""},
        ParseCase{{"--version"}, Action::kVersion, ""},
        // --help and --version win over any action beside them.
        ParseCase{{"--check", "--help"}, Action::kHelp, ""},
        ParseCase{{"--run", "--version"}, Action::kVersion, ""},
        ParseCase{{"--undo", "run.csv"}, Action::kUndo, "run.csv"},
        ParseCase{{"--undo=C:\\journals\\run 1.csv"}, Action::kUndo, "C:\\journals\\run 1.csv"},
        ParseCase{{"--undo", "--check", "run.csv"}, Action::kUndoCheck, "run.csv"},
        ParseCase{{"--check", "--undo", "run.csv"}, Action::kUndoCheck, "run.csv"},
        ParseCase{{"--undo", "run.csv", "--check"}, Action::kUndoCheck, "run.csv"},
        ParseCase{{"--undo", "journal-é.csv"}, Action::kUndo, "journal-é.csv"},
        // "--" ends the options: nothing after it is one, and --undo's
        // journal may then start with "-".
        ParseCase{{"--"}, Action::kWindow, ""},
        ParseCase{{"--check", "--"}, Action::kCheck, ""},
        ParseCase{{"--undo", "--", "--run.csv"}, Action::kUndo, "--run.csv"},
        ParseCase{{"--undo", "--check", "--", "-1.csv"}, Action::kUndoCheck, "-1.csv"},
        ParseCase{{"--", "--check"}, Action::kUsageError, "unexpected argument: --check"},
        ParseCase{{"--run", "--", "--help"}, Action::kUsageError, "unexpected argument: --help"},
        ParseCase{{"--", "--"}, Action::kUsageError, "unexpected argument: --"},
        ParseCase{{"--undo", "--", "a.csv", "b.csv"}, Action::kUsageError, "unexpected argument: b.csv"},
        ParseCase{{"--undo", "a.csv", "--", "b.csv"}, Action::kUsageError, "unexpected argument: b.csv"},
        ParseCase{{"--undo", "--"}, Action::kUsageError, "--undo needs the journal file"},
        // Anything else is refused with what was wrong, and touches nothing.
        ParseCase{{"--chek"}, Action::kUsageError, "unknown option: --chek"},
        ParseCase{{"--check", "-x"}, Action::kUsageError, "unknown option: -x"},
        ParseCase{{"-platform", "offscreen"}, Action::kUsageError, "unknown option: -platform"},
        ParseCase{{"--CHECK"}, Action::kUsageError, "unknown option: --CHECK"},
        ParseCase{{"--check=yes"}, Action::kUsageError, "unknown option: --check=yes"},
        ParseCase{{"--help", "--bogus"}, Action::kUsageError, "unknown option: --bogus"},
        ParseCase{{"check"}, Action::kUsageError, "unexpected argument: check"},
        ParseCase{{""}, Action::kUsageError, "unexpected argument: \"\""},
        ParseCase{{"--undo"}, Action::kUsageError, "--undo needs the journal file"},
        ParseCase{{"--undo", "--check"}, Action::kUsageError, "--undo needs the journal file"},
        ParseCase{{"--undo="}, Action::kUsageError, "--undo needs the journal file"},
        ParseCase{{"--undo", "--run"}, Action::kUsageError, "not --run"},
        ParseCase{{"--undo", "a.csv", "--undo", "b.csv"}, Action::kUsageError, "--undo is given twice"},
        ParseCase{{"--undo", "a.csv", "b.csv"}, Action::kUsageError, "unexpected argument: b.csv"},
        ParseCase{{"--run", "--check"}, Action::kUsageError, "--run and --check cannot be combined"},
        ParseCase{{"--run", "--undo", "a.csv"}, Action::kUsageError, "--run and --undo cannot be combined"}));

// What the actions without a database write, and where.
struct Output {
  int status;
  std::string out, err;
};
// Parses and runs in one step, with both streams caught as text. The connection settings are
// default ones that name no data source, so this suits only actions that end without a database.
// Width 0 stands for an output that is no terminal.
Output RunWith(const std::vector<std::string>& arguments, int width = 0) {
  std::ostringstream out, err;
  const int status = ui::RunCommand(ui::ParseCommandLine(arguments), ConnectionSettings{}, out, err, width);
  return {status, out.str(), err.str()};
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) {
    // Empty parts are dropped, so a run of separators counts as one: "a  b" split at a space gives
    // "a" and "b". Split at a newline, blank lines vanish in the same way.
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

TEST(RunCommandTest, HelpNamesEveryOptionAndTheExitStatusesOnStandardOutput) {
  const Output help = RunWith({"--help"});
  EXPECT_EQ(help.status, ui::kExitOk);
  EXPECT_EQ(help.err, "");
  EXPECT_THAT(help.out, testing::StartsWith("Usage: KelvarinRepairIndexes [OPTION]\n"));
  // The spaces around a status keep it from matching inside a longer number: " 1 " is not found in
  // " 10 ". They also have to be on the same line as the number, so new wording that moves a line
  // break next to it can fail this test.
  for (const char* part : {"--check", "--run", "--undo JOURNAL", "--undo --check JOURNAL", "--help", "--version",
                           "--  ", "\"Rodorivero\"", "Exit status: 0", " 10 ", " 1 ", " 2 "}) {
    EXPECT_THAT(help.out, HasSubstr(part));
  }
}

// The columns a line fills: a character a column.
std::size_t Columns(const std::string& line) {
  return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx, and those are skipped.
    // "é" is C3 A9: C3 & C0 is C0 and counts, A9 & C0 is 80 and does not, which makes one column.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// A test that sets the run's language sets it back to English.
class LanguageTest : public testing::Test {
 protected:
  // GoogleTest calls this after a fatal assertion too, so a test that fails halfway does not leave
  // Dutch behind for the next test in the process.
  void TearDown() override { language::Set(language::Language::kEnglish); }
};
// The tests of RunCommandTest are written with TEST, and GoogleTest does not allow TEST and TEST_F
// in one suite. Those that need the fixture therefore have a suite name of their own.
class RunCommandLanguageTest : public LanguageTest {};

// The paragraph of the exit statuses in the run's language, each status by
// its cause: the usage error alone at 2, the window's close at 5, and a
// signal's stop at 128 + its number.
TEST(RunCommandTest, HelpSaysEveryExitStatusInTheRunsLanguage) {
  struct Case {
    language::Language language;
    // The paragraph's first words, used to find it in the whole help text, so they must not occur
    // earlier in it.
    const char* start;
    std::vector<const char*> parts;
  };
  // The leading "; " in a part ties the number to the start of its entry, so "; 1 an error" cannot
  // match the tail of a longer number. The two platforms have separate lists because their
  // statuses differ: 4 and 128+N are expected only outside Windows.
  const Case cases[] = {
#ifdef _WIN32
      {language::Language::kEnglish, "Exit status: 0 done",
       {"; 1 an error", "; 2 a usage error", "; 3 --undo", "; 5 the window was closed", "; 10 --check",
        "130 a run or an undo stopped by Ctrl+C or Ctrl+Break", "129 by the close of its console", "141 by a write"}},
      {language::Language::kDutch, "Afsluitstatus: 0 klaar",
       {"; 1 een fout", "; 2 een fout in de opdrachtregel", "; 3 --undo", "; 5 het venster", "; 10 --check",
        "130 een reparatie of --undo gestopt door Ctrl+C of Ctrl+Break", "129 door het sluiten van de console",
        "141 door een schrijfopdracht"}},
#else
      {language::Language::kEnglish, "Exit status: 0 done",
       {"; 1 an error", "; 2 a usage error", "; 3 --undo", "; 4 no display", "; 5 the window was closed",
        "; 10 --check", "128+N a run or an undo stopped by signal N", "129 SIGHUP", "130 SIGINT", "141 SIGPIPE",
        "143 SIGTERM"}},
      {language::Language::kDutch, "Afsluitstatus: 0 klaar",
       {"; 1 een fout", "; 2 een fout in de opdrachtregel", "; 3 --undo", "; 4 geen beeldscherm", "; 5 het venster",
        "; 10 --check", "128+N een reparatie of --undo gestopt door signaal N", "129 SIGHUP", "130 SIGINT",
        "141 SIGPIPE", "143 SIGTERM"}},
#endif
  };
  for (const Case& c : cases) {
    language::Set(c.language);
    // One line each, as wide as it is.
    const std::string help = RunWith({"--help"}, 10000).out;
    // This test has no fixture to reset the language, so it does so itself, and before the ASSERT
    // below: a failing ASSERT returns at once and would leave the language set for later tests.
    language::Set(language::Language::kEnglish);
    const std::size_t at = help.find(c.start);
    ASSERT_NE(at, std::string::npos) << help;
    // At width 10000 the paragraph is a single line, so it ends at the next newline. Were there
    // none, the count would exceed what is left and substr would stop at the end of the text.
    const std::string paragraph = help.substr(at, help.find('\n', at) - at);
    for (const char* part : c.parts) EXPECT_THAT(paragraph, HasSubstr(part)) << c.start;
  }
}

// The terminal's width, or 80 where out is no terminal (0): the same words
// in every width, no line wider unless it is one word; in either language
// (the Dutch text has accented letters, a column each).
TEST_F(RunCommandLanguageTest, HelpIsWrappedToTheGivenWidth) {
  // Turns line breaks into spaces and lets Split drop the empty parts, so two texts compare equal
  // when they differ only in wrapping and indentation. The text is taken by value because it is
  // edited in place.
  const auto words = [](std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return Split(text, ' ');
  };
  for (const language::Language chosen : {language::Language::kEnglish, language::Language::kDutch}) {
    language::Set(chosen);
    const std::vector<std::string> all = words(RunWith({"--help"}, 132).out);
    for (const int width : {0, 40, 80, 132}) {
      const std::string help = RunWith({"--help"}, width).out;
      std::size_t widest = 0;
      for (const std::string& line : Split(help, '\n')) {
        // Only a line with a space after its first word is measured, as a single long word cannot
        // be broken. "  --word" starts at 2 and has no space from there on, so it is skipped
        // whatever its length.
        if (line.find(' ', line.find_first_not_of(' ')) != std::string::npos) widest = std::max(widest, Columns(line));
      }
      EXPECT_LE(widest, static_cast<std::size_t>(width > 0 ? width : 80)) << help;
      // The lower bound shows that the width is really used: at 40 the widest line must fill 31 to
      // 40 columns, at 0 it must fill 71 to 80. The subtraction is unsigned, so a width below 10
      // in the list would wrap round to a huge bound.
      EXPECT_GT(widest, static_cast<std::size_t>(width > 0 ? width : 80) - 10) << help;
      EXPECT_EQ(words(help), all) << width;
    }
  }
}

// Every usage error in Dutch, as its English twin says it.
TEST_F(RunCommandLanguageTest, AUsageErrorIsInTheRunsLanguage) {
  language::Set(language::Language::kDutch);
  const struct {
    std::vector<std::string> arguments;
    // Only the message itself; the program's name before it and the hint line after it are added
    // in the comparison below.
    const char* error;
  } cases[] = {
      {{"--bogus"}, "onbekende optie: --bogus"},
      {{"check"}, "onverwacht argument: check"},
      {{""}, "onverwacht argument: \"\""},
      {{"--undo"}, "--undo heeft het journaalbestand nodig van de run die het ongedaan maakt"},
      {{"--undo", "--run"}, "--undo heeft het journaalbestand nodig van de run die het ongedaan maakt, niet --run"},
      {{"--undo", "a.csv", "--undo", "b.csv"}, "--undo is twee keer gegeven"},
      {{"--run", "--check"}, "--run en --check kunnen niet samen worden gegeven"},
      {{"--run", "--undo", "a.csv"}, "--run en --undo kunnen niet samen worden gegeven"},
  };
  for (const auto& c : cases) {
    const Output error = RunWith(c.arguments);
    EXPECT_EQ(error.status, 2);
    EXPECT_EQ(error.out, "");
    // The whole of standard error is compared, not a part, so an extra line or a missing final
    // newline fails as well.
    EXPECT_EQ(error.err, std::string("KelvarinRepairIndexes: ") + c.error +
                             "\nProbeer \"KelvarinRepairIndexes --help\" voor de opties.\n");
  }
}

TEST(RunCommandTest, VersionIsTheProgramsNameAndVersion) {
  const Output version = RunWith({"--version"});
  EXPECT_EQ(version.status, ui::kExitOk);
  // The version comes from the program's own constant, so raising it needs no change here.
  EXPECT_EQ(version.out, std::string("KelvarinRepairIndexes ") + kri::kVersion + "\n");
  EXPECT_EQ(version.err, "");
}

TEST(RunCommandTest, AUsageErrorExitsWith2AndSaysWhatWasWrongOnStandardError) {
  // The "ö" takes more than one byte in UTF-8, so this also shows that an argument outside ASCII
  // comes back unchanged in the message.
  const Output error = RunWith({"--bögus"});
  EXPECT_EQ(error.status, 2);
  EXPECT_EQ(error.out, "");
  EXPECT_EQ(error.err,
            "KelvarinRepairIndexes: unknown option: --bögus\n"
            "Try \"KelvarinRepairIndexes --help\" for the options.\n");
}

}  // namespace
