// The report of a failed run and of a failed undo, without a toolkit, in
// both languages: what it advises for each kind of error (in unixODBC's and
// in Windows' words), how far it says the run got, and how it tidies the
// driver's text. The same errors from the real drivers are in
// tests/ui/qt/window_failure_report_test.cpp.
#include "shared/failure_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "language/language.h"
#include "odbc/error.h"
#include "text_lines.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using Kind = odbc::Error::Kind;
using testing::HasSubstr;
using testing::Not;

using kri_test::LineStartingWith;
using kri_test::Lines;
using language::Language;

// A test in one language; English again after it.
class InDutch : public testing::Test {
 protected:
  // The report functions take no language argument; they read the one set here, which stays set
  // across tests. It therefore has to be chosen before a report is built, and put back afterwards
  // so that the plain tests below, which set nothing first, still get English.
  void SetUp() override { language::Set(Language::kDutch); }
  void TearDown() override { language::Set(Language::kEnglish); }
};
// The same switch for tests with parameters, which must derive from TestWithParam rather than from
// testing::Test and so cannot share the class above.
template <class Param>
class InDutchWithParam : public testing::TestWithParam<Param> {
 protected:
  void SetUp() override { language::Set(Language::kDutch); }
  void TearDown() override { language::Set(Language::kEnglish); }
};

// Words of Dutch that no English report holds: a text left untranslated.
void ExpectNoDutch(const std::string& text) {
  // The blanks around the short words make them match as whole words: " de " is not found in
  // "described" or "under". The price is that a word at the very start of the text, or right after
  // a line break, is not matched, which is why KindAdviceTest puts a blank in front of the advice
  // it passes in.
  for (const char* word : {" de ", " het ", " een ", " van ", " niet ", "Wat te doen", "De fout", "gebeurde"}) {
    EXPECT_THAT(text, Not(HasSubstr(word))) << text;
  }
}

// A default-constructed Platform stands for the unixODBC side. It is passed explicitly wherever
// the exact advice matters, because a report built without a platform argument follows the system
// the test runs on, and in a Windows build that gives other words.
const ui::Platform kLinux{};

// OdbcError compares its operation with this text to decide whether the error came while
// connecting. The quoted name is also the one the advice is expected to show, but the advice does
// not take it from here: KindAdvice gets no operation and still names the data source.
constexpr const char* kConnect = "Connect to data source \"Rodorivero\"";

// An error of the data layer; one whose operation is kConnect was raised
// while connecting.
std::exception_ptr OdbcError(Kind kind, const std::string& operation = "Open of the record set",
                             const std::string& sqlstate = "HY000") {
  // The fields are filled by position: operation, table, statement, SQLSTATE, native code, the
  // driver's text and the kind. The fixed values come back word for word in the expected texts
  // below, for example "[HY000] (native 7) [driver] what the driver said", so changing one here
  // means changing those too.
  odbc::Error::Details details{operation, "tblScreens", "select Id,ScreenId from tblScreens Where ScreenId = 0",
                               sqlstate, 7, "[driver] what the driver said", kind};
  // The comparison is of contents, since operation is a std::string, so a case marks its error as
  // a connect error just by passing kConnect. The flag matters as much as the kind: it chooses the
  // line that says where the run stood, and the advice for a server that cannot be reached.
  details.at_connect = operation == kConnect;
  // An error raised while connecting carries no driver line, as no connection exists yet that
  // could name one. UndoFailureReportTest relies on this: its rejected login expects no line about
  // driver and database, while its later errors do.
  if (!details.at_connect) details.driver = "driver libkri.so 1.02, DBMS Kri 9.1";
  // The error is wrapped without being thrown, because the report functions take a
  // std::exception_ptr and can thus be given anything a catch block may hold.
  return std::make_exception_ptr(odbc::Error(details));
}

// Table caption, row reached and the bar's maximum. Row 0 of 1 reads as "before any row of that
// table had been repaired", and tblScreens is the eighth of the eleven tables, so seven are listed
// as done and three as not touched.
const ui::RunPosition kInTable8{"tblScreens", 0.0f, 1.0f};

struct AdviceCase {
  const char* name;
  Kind kind;
  const char* operation;
  const char* sqlstate;
  const char* en;  // a part of the "What to do:" line, or nullptr for none
  const char* nl;  // the same of the "Wat te doen:" line
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter.
// Without it a failure would show the raw bytes of the struct instead of the case's name. The
// other case types have one for the same reason.
void PrintTo(const AdviceCase& c, std::ostream* out) { *out << c.name; }

// There is no SetUp here because the test body sets each language itself and ends in Dutch.
// TearDown also runs after a failed assertion, so the next test starts in English in any case.
class FailureReportAdviceTest : public testing::TestWithParam<AdviceCase> {
 protected:
  void TearDown() override { language::Set(Language::kEnglish); }
};

// Each kind in each language: the advice of the kind, the error as the
// data layer wrote it, and in English not a word of Dutch.
TEST_P(FailureReportAdviceTest, AdvisesFromTheErrorKindOrNotAtAllInEitherLanguage) {
  const AdviceCase& c = GetParam();
  // The error is made once, while the language is still English, and its words are fixed then.
  // That is why the Dutch report below is also expected to hold the same text after "De fout: ";
  // an error made after the switch would have Dutch words around the driver's text.
  const std::exception_ptr error = OdbcError(c.kind, c.operation, c.sqlstate);
  std::string what;
  // Rethrowing is the one portable way to read what an exception_ptr holds. An exception of
  // another type would not be caught here and would fail the test.
  try {
    std::rethrow_exception(error);
  } catch (const odbc::Error& e) {
    what = e.what();
  }
  // Pairs each language with the heads of its lines and with the case's expected advice, so that
  // one loop can check both. The expected heads end in a blank because the whole line is compared
  // further on.
  const struct {
    Language language;
    const char *advice_head, *advice, *error_head;
  } languages[] = {{Language::kEnglish, "What to do: ", c.en, "The error: "},
                   {Language::kDutch, "Wat te doen: ", c.nl, "De fout: "}};
  for (const auto& l : languages) {
    language::Set(l.language);
    const std::string report = ui::FailureReport(error, kInTable8, ui::FailedAction::kRepair, kLinux);
    // LineStartingWith gives back the whole line, head included, or an empty string when no line
    // starts that way. The two branches below depend on that.
    const std::string advice = LineStartingWith(report, l.advice_head);
    // A kind without advice must lose the whole line. A head with nothing behind it would give a
    // non-empty string here and fail.
    if (l.advice == nullptr) {
      EXPECT_EQ(advice, "") << report;
    } else {
      EXPECT_THAT(advice, HasSubstr(l.advice)) << report;
    }
    // The error itself is always there, whatever the advice.
    EXPECT_EQ(LineStartingWith(report, l.error_head), l.error_head + what);
    // Just the English report is searched, as the Dutch one holds these words by nature.
    if (l.language == Language::kEnglish) ExpectNoDutch(report);
  }
}

// Several kinds appear twice to show that the kind alone does not settle the advice.
// kServerUnreachable speaks of checking the server when connecting but of a lost connection during
// an update, and kNotFound adds the hint about quotation marks for SQLSTATE 42P01 but not for
// 42S02. Three cases expect no advice, with null in both languages. The last argument turns the
// name into the test's name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FailureReportAdviceTest,
    testing::Values(
        AdviceCase{"DataSourceNotFound", Kind::kDataSourceNotFound, kConnect, "IM002",
                   "is not defined on this computer (or its Driver= line names a driver that is not registered). "
                   "Define it in ~/.odbc.ini (for yourself) or in /etc/odbc.ini (for everyone); 'odbcinst -j'",
                   "niet gedefinieerd (of zijn regel Driver= noemt een stuurprogramma dat niet is geregistreerd). "
                   "Definieer hem in ~/.odbc.ini (voor uzelf) of in /etc/odbc.ini (voor iedereen); 'odbcinst -j'"},
        AdviceCase{"DriverNotFound", Kind::kDriverNotFound, kConnect, "01000",
                   "driver of the data source \"Rodorivero\" cannot be loaded", "stuurprogramma van de gegevensbron"},
        // The driver of the other bitness than this program's: both named, and the two ways out.
        AdviceCase{"DriverOfTheOtherBitness", Kind::kDriverBitness, kConnect, "IM014",
                   "is 32-bit, this program is 64-bit. Use the 32-bit version of KelvarinRepairIndexes (its 32-bit "
                   "installer), or install a 64-bit driver for this database and define the data source with it in "
                   "\"ODBC Data Sources (64-bit)\".",
                   "is 32-bits, dit programma is 64-bits. Gebruik de 32-bits versie van "
                   "KelvarinRepairIndexes (het 32-bits installatiepakket), of installeer een 64-bits "
                   "stuurprogramma voor deze database en definieer de gegevensbron daarmee in "
                   "\"ODBC-gegevensbronnen (64-bits)\"."},
        AdviceCase{"LoginRejected", Kind::kLoginRejected, kConnect, "28000",
                   "password stored with the data source \"Rodorivero\"",
                   "wachtwoord die bij de gegevensbron \"Rodorivero\" zijn opgeslagen"},
        AdviceCase{"ServerUnreachableAtConnect", Kind::kServerUnreachable, kConnect, "08001",
                   "Check that the server is running and that the server name and the port",
                   "Controleer of de server draait en of de servernaam en de poort"},
        AdviceCase{"ConnectionLostDuringTheRun", Kind::kServerUnreachable, "Update of the record set", "08S01",
                   "lost during the repair", "tijdens het repareren verbroken"},
        AdviceCase{"TableMissing", Kind::kNotFound, "Open of the record set", "42S02",
                   "points to the Kelvarin database.", "naar de Kelvarin-database wijst."},
        AdviceCase{"PostgresqlTableMissing", Kind::kNotFound, "Open of the record set", "42P01",
                   "without quotation marks", "zonder aanhalingstekens"},
        AdviceCase{"Conflict", Kind::kConflict, "Update of the record set", "",
                   "when nobody else is changing these tables", "wanneer niemand anders deze tabellen wijzigt"},
        AdviceCase{"LockWaitTimeout", Kind::kTimeout, "Update of the record set", "HY000", "held the table locked",
                   "vergrendeld"},
        AdviceCase{"DatabaseNotFound", Kind::kDatabaseNotFound, kConnect, "HY000", "does not exist or cannot",
                   "bestaat niet of kan niet"},
        AdviceCase{"OtherConnectFailure", Kind::kConnect, kConnect, "HY000", nullptr, nullptr},
        AdviceCase{"Constraint", Kind::kConstraint, "Update of the record set", "23000", nullptr, nullptr},
        AdviceCase{"InexactValue", Kind::kInexactValue, "Write of field DocId", "", "column types", "kolomtypen"},
        AdviceCase{"RowNotMatched", Kind::kRowNotMatched, "Update of the record set", "", "not to another user",
                   "niet aan een andere gebruiker"},
        AdviceCase{"StatementPool", Kind::kPoolerRefusesTransactions, kConnect, "08S01",
                   "pool_mode = statement). The program needs transactions",
                   "pool_mode = statement). Het programma heeft transacties nodig"},
        AdviceCase{"ReadOnlyDatabase", Kind::kReadOnly, "Update of the current row", "25006",
                   "The database does not allow writing", "De database laat niet toe dat er geschreven wordt"},
        AdviceCase{"Other", Kind::kOther, "Open of the record set", "HY000", nullptr, nullptr}),
    [](const testing::TestParamInfo<AdviceCase>& info) { return std::string(info.param.name); });

using FailureReportTest = InDutch;

// The counterpart of the PostgresqlTableMissing case above. Both have kind kNotFound, so what is
// checked is that the SQLSTATE decides: 42S02 must not bring up quotation marks, which would
// mislead on a database where quoting is not the cause.
TEST_F(FailureReportTest, OnlyTheMissingTableOnPostgresqlMentionsQuotedNames) {
  EXPECT_THAT(ui::FailureReport(OdbcError(Kind::kNotFound, "Open of the record set", "42S02"), kInTable8),
              Not(HasSubstr("aanhalingstekens")));
}

TEST_F(FailureReportTest, AnErrorOutsideTheDataLayerKeepsItsTextAndGetsNoAdvice) {
  // A std::range_error is not an odbc::Error, so there is no kind to advise from. Its what() text
  // is still shown after the head, unchanged and untranslated.
  const std::string report =
      ui::FailureReport(std::make_exception_ptr(std::range_error("AdvanceProgress: overflow")), kInTable8);
  EXPECT_EQ(LineStartingWith(report, "Wat te doen: "), "");
  EXPECT_EQ(LineStartingWith(report, "De fout: "), "De fout: AdvanceProgress: overflow");

  // An int is not even a std::exception and has no text to show. The report must survive that and
  // fall back on a fixed phrase in the current language.
  EXPECT_EQ(LineStartingWith(ui::FailureReport(std::make_exception_ptr(42), kInTable8), "De fout: "),
            "De fout: een onbekende fout");
}

// Where the run stood, as the window's controls showed it.
struct PositionCase {
  const char* name;
  ui::RunPosition position;
  // Chooses the error that goes with the position. The same position can need a different line:
  // "Alles afgehandeld" at 0 of 1 reads as a failed connect when this is true, and as a failure
  // after a finished repair when it is false.
  bool at_connect;
  const char* position_line;
  const char* outcome;  // the start of the last paragraph
};

void PrintTo(const PositionCase& c, std::ostream* out) { *out << c.name; }

class FailureReportPositionTest : public InDutchWithParam<PositionCase> {};

TEST_P(FailureReportPositionTest, SaysWhereAndWhatStaysSaved) {
  const PositionCase& c = GetParam();
  // Kind and operation are switched together, because OdbcError derives its connect flag from the
  // operation. A login error with another operation would be reported as if it came from the
  // middle of a table.
  const std::string report = ui::FailureReport(
      OdbcError(c.at_connect ? Kind::kLoginRejected : Kind::kNotFound,
                c.at_connect ? kConnect : "Open of the record set"),
      c.position);
  const std::vector<std::string> lines = Lines(report);
  // Stops the test before lines[2] is read from a report that is too short, and prints the report
  // instead.
  ASSERT_GE(lines.size(), 3u) << report;
  EXPECT_EQ(lines[0], "Het repareren is afgebroken door een fout.");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], c.position_line);
  // The outcome and the closing sentence share the last line, so back() is the whole final
  // paragraph.
  EXPECT_EQ(lines.back(), std::string(c.outcome) + " Het programma wordt nu afgesloten.");
}

// Stands for a bar maximum that cannot be printed as a number. The report is expected to write "?"
// in its place, as in "bij rij 2 van ?".
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The lines that several positions share.
constexpr const char* kAtConnect =
    "Dit gebeurde bij het verbinden met de database, voordat deze reparatie een tabel had aangeraakt.";
// Expected as soon as a table has been reached, even at row 0, because rows of the tables before
// it may already have been repaired.
constexpr const char* kRowsStaySaved = "De rijen die voor de fout gerepareerd zijn, blijven opgeslagen.";
// Expected when connecting fails while the window still shows a caption from earlier work. This
// repair has changed nothing, but "nothing was changed in the database" would be wrong if the
// earlier one did. With an empty caption nothing has run before, and the plain sentence is
// expected instead.
constexpr const char* kEarlierRunsStay =
    "Deze reparatie heeft niets in de database gewijzigd; wat eerder is gerepareerd, blijft opgeslagen.";

// The caption decides first: a table name gives "tabel N van 11", an empty caption means that no
// table had its turn, and other text is quoted as the end of a repair. Then the row decides: 0
// gives "voordat er een rij", 3 of 4 gives "bij rij 3 van 4". 16777216 is 2 to the power 24, up to
// which a float holds each whole number exactly; it has to appear in full digits, not with an
// exponent.
INSTANTIATE_TEST_SUITE_P(
    Positions, FailureReportPositionTest,
    testing::Values(
        PositionCase{"ConnectOfTheFirstRun", {"", 0.0f, 100.0f}, true, kAtConnect,
                     "Er is niets in de database gewijzigd."},
        PositionCase{"ConnectAfterAFinishedRun", {"Alles afgehandeld", 0.0f, 1.0f}, true, kAtConnect,
                     kEarlierRunsStay},
        PositionCase{"ConnectOfARunNestedInTable3", {"tbldossierReference", 0.0f, 1.0f}, true, kAtConnect,
                     kEarlierRunsStay},
        PositionCase{"BeforeTheFirstRowOfTable8", {"tblScreens", 0.0f, 1.0f}, false,
                     "Dit gebeurde in tabel 8 van 11 (tblScreens), voordat er een rij van die tabel was gerepareerd.",
                     kRowsStaySaved},
        PositionCase{"AtRow3Of4OfTable5", {"tblDossierRelations", 3.0f, 4.0f}, false,
                     "Dit gebeurde in tabel 5 van 11 (tblDossierRelations), bij rij 3 van 4.", kRowsStaySaved},
        PositionCase{"AtTheLastRowOfTheLastTable", {"tblTreeItem", 16777216.0f, 16777216.0f}, false,
                     "Dit gebeurde in tabel 11 van 11 (tblTreeItem), bij rij 16777216 van 16777216.", kRowsStaySaved},
        PositionCase{"ABarThatIsNoNumber", {"tblDocument", 2.0f, kNaN}, false,
                     "Dit gebeurde in tabel 1 van 11 (tblDocument), bij rij 2 van ?.", kRowsStaySaved},
        PositionCase{"OuterRunAfterANestedOneFinished", {"Alles afgehandeld", 0.0f, 1.0f}, false,
                     "Dit gebeurde nadat een reparatie klaar was (\"Alles afgehandeld\").", kRowsStaySaved},
        PositionCase{"NothingShownYet", {"", 0.0f, 100.0f}, false,
                     "Dit gebeurde voordat de eerste tabel aan de beurt was.",
                     "Er is niets in de database gewijzigd."}),
    [](const testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

// The whole report, of a repair and of a --check, in each language: the
// advice and the error read the same in both actions; what is said of the
// run and of the database differs, and a check speaks of counting, never of
// repaired rows. Each Dutch line has its English twin.
TEST_F(FailureReportTest, ReadsAsParagraphsInOrderInEachLanguage) {
  // The data layer's own words around the driver's are in the run's language too.
  const std::string driver = "driver libkri.so 1.02, DBMS Kri 9.1\n";
  // From the advice to the driver line, as both actions must show it. The SQLSTATE is OdbcError's
  // default HY000, so this advice follows from kind kNotFound alone. The block ends in one line
  // break, to which the comparison below adds the second that makes the blank line.
  const std::string dutch_advice_and_error =
      "Wat te doen: Een tabel of kolom die het programma repareert, bestaat niet in deze database. Controleer "
      "of de gegevensbron \"Rodorivero\" naar de Kelvarin-database wijst.\n"
      "\n"
      "De fout: Open of the record set op tabel tblScreens is mislukt: [HY000] (foutnummer 7) [driver] what the "
      "driver said (opdracht: select Id,ScreenId from tblScreens Where ScreenId = 0)\n"
      "Stuurprogramma en database: " + driver;
  const std::string english_advice_and_error =
      "What to do: A table or column that the program repairs does not exist in this database. Check that the "
      "data source \"Rodorivero\" points to the Kelvarin database.\n"
      "\n"
      "The error: Open of the record set on table tblScreens failed: [HY000] (native 7) [driver] what the driver "
      "said (statement: select Id,ScreenId from tblScreens Where ScreenId = 0)\n"
      "Driver and database: " + driver;
  // Seven names here, tblScreens itself, and three names in `after` make up the eleven tables. The
  // order is that of the repair, which agrees with the numbers in the position cases, such as
  // tbldossierReference as 3 and tblDossierRelations as 5. The mixed capitals are part of the
  // expected text.
  const std::string before = "tblDocument, tblDossierDbRelation, tbldossierReference, tblDossierRefTabs, "
                             "tblDossierRelations, tblDossierTabs, tbldossierTypes.\n";
  const std::string after = "tblscreenSettings, tblTree, tblTreeItem.\n";
  // Two languages times two actions. Within a language both rows share advice_and_error, so a
  // difference between repair and check can show up in the head, the position and the outcome and
  // nowhere else.
  const struct {
    Language language;
    ui::FailedAction action;
    std::string head, where, advice_and_error, outcome;
  } cases[] = {
      {Language::kDutch, ui::FailedAction::kRepair, "Het repareren is afgebroken door een fout.",
       "Dit gebeurde in tabel 8 van 11 (tblScreens), voordat er een rij van die tabel was gerepareerd.\n"
       "Klaar: " + before + "Niet aangeraakt: " + after,
       dutch_advice_and_error,
       "De rijen die voor de fout gerepareerd zijn, blijven opgeslagen. Het programma wordt nu afgesloten."},
      {Language::kDutch, ui::FailedAction::kCheck, "De controle is afgebroken door een fout.",
       "Dit gebeurde in tabel 8 van 11 (tblScreens), bij het tellen van de sleutels.\n"
       "Geteld: " + before + "Niet geteld: " + after,
       dutch_advice_and_error,
       "De controle schrijft niets: er is niets in de database gewijzigd. Het programma wordt nu afgesloten."},
      {Language::kEnglish, ui::FailedAction::kRepair, "The repair was stopped by an error.",
       "This happened in table 8 of 11 (tblScreens), before any row of that table had been repaired.\n"
       "Done: " + before + "Not touched: " + after,
       english_advice_and_error, "The rows repaired before the error stay saved. The program ends now."},
      {Language::kEnglish, ui::FailedAction::kCheck, "The check was stopped by an error.",
       "This happened in table 8 of 11 (tblScreens), while counting the keys.\n"
       "Counted: " + before + "Not counted: " + after,
       english_advice_and_error,
       "The check writes nothing: nothing was changed in the database. The program ends now."},
  };
  for (const auto& c : cases) {
    // This has to come before OdbcError is called on the next line, since the error takes its own
    // words, such as "op tabel ... is mislukt", from the language in force when it is made.
    language::Set(c.language);
    // The full text is compared, so the blank lines between paragraphs count too. `where` and
    // `advice_and_error` each end in a line break already, and the "\n" added after them gives the
    // empty line.
    EXPECT_EQ(ui::FailureReport(OdbcError(Kind::kNotFound), kInTable8, c.action, kLinux),
              c.head + "\n\n" + c.where + "\n" + c.advice_and_error + "\n" + c.outcome);
  }
}

// --check writes nothing: its report says so wherever it failed.
TEST_F(FailureReportTest, OfACheckTellsOfTheCountAndThatNothingWasWritten) {
  // A check that fails while connecting: it must speak of counting where a repair speaks of
  // touching a table.
  const std::string at_connect =
      ui::FailureReport(OdbcError(Kind::kLoginRejected, kConnect), {"", 0.0f, 1.0f}, ui::FailedAction::kCheck);
  EXPECT_EQ(Lines(at_connect)[2],
            "Dit gebeurde bij het verbinden met de database, voordat de controle een tabel had geteld.");
  EXPECT_THAT(at_connect, HasSubstr("De controle schrijft niets: er is niets in de database gewijzigd."));
  // The advice for these two kinds names the action that was interrupted, so it has to follow the
  // action. The report as a whole must not speak of a repair or of saved rows, as a check has
  // neither.
  for (Kind kind : {Kind::kServerUnreachable, Kind::kTimeout}) {
    const std::string report = ui::FailureReport(OdbcError(kind, "Open of the record set", "08S01"), kInTable8,
                                                 ui::FailedAction::kCheck);
    EXPECT_THAT(LineStartingWith(report, "Wat te doen: "), HasSubstr("de controle")) << report;
    EXPECT_THAT(report, Not(HasSubstr("reparatie"))) << report;
    EXPECT_THAT(report, Not(HasSubstr("opgeslagen"))) << report;
  }
}

// psqlODBC's text once the server ended the connection's backend, as the
// data layer gives it: the CONTEXT lines and the lone ";" are gone, the row
// in hand is named, the rest keeps its order.
TEST_F(FailureReportTest, DropsTheDriversContextAndPunctuationLinesAndNamesTheRow) {
  // Both tab-indented lines matter. The one below CONTEXT continues it and must go with it, while
  // the one below "server closed the connection unexpectedly" belongs to a line that stays, so it
  // is kept and loses just its tab. The second CONTEXT, at the very end, shows that the dropping
  // is not limited to the first one, and DETAIL shows that other labels are kept.
  odbc::Error::Details details{"Update of the record set", "tblDocument", "UPDATE tblDocument SET DocId=? WHERE Id=?",
                               "08S01", 26,
                               "FATAL: terminating connection due to administrator command\n"
                               "CONTEXT: while updating tuple (8,64) in relation \"tbldocument\"\n"
                               "\tSQL statement \"UPDATE ...\"\n"
                               ";\n"
                               "server closed the connection unexpectedly\n"
                               "\tThis probably means the server terminated abnormally\n"
                               "DETAIL: the backend was ended\n"
                               "CONTEXT: PL/pgSQL function f() line 3",
                               Kind::kServerUnreachable};
  // The key of the row comes from the error, the row number from the position: 400 of 800 is how
  // far the bar was, and "Id = 800" is added after it as a separate piece.
  details.row = "Id = 800";
  const std::string report = ui::FailureReport(std::make_exception_ptr(odbc::Error(details)),
                                               ui::RunPosition{"tblDocument", 400.0f, 800.0f});
  EXPECT_EQ(Lines(report)[2],
            "Dit gebeurde in tabel 1 van 11 (tblDocument), bij rij 400 van 800, de rij met Id = 800.");
  // The driver's text spans several lines, so LineStartingWith would give just the first. The
  // paragraph is cut out instead, from its head to the next blank line. No driver was set in the
  // details, so no driver line comes between.
  const std::size_t from = report.find("De fout: ");
  const std::size_t to = report.find("\n\n", from);
  // substr throws when its start lies beyond the text, so a missing head has to stop the test here
  // with the report printed.
  ASSERT_NE(from, std::string::npos) << report;
  EXPECT_EQ(report.substr(from, to - from),
            "De fout: Update of the record set op tabel tblDocument is mislukt: [08S01] (foutnummer 26) FATAL: "
            "terminating connection due to administrator command\n"
            "server closed the connection unexpectedly\n"
            "This probably means the server terminated abnormally\n"
            "DETAIL: the backend was ended (opdracht: UPDATE tblDocument SET DocId=? WHERE Id=?)");
}

// Windows' words for the data source and its driver: the ODBC Data Source
// Administrator of the program's bitness, and the other bitness's program
// where the data source is, or may be, on the other side; never unixODBC's
// odbc.ini or Driver= line.
struct WindowsCase {
  const char* name;
  Language language;
  Kind kind;
  // The bitness of the program that the advice is for, not of this test. It is handed in, so one
  // build can check the advice of both.
  int bits;
  // What is known of the data source in the other bitness's settings: defined, not defined, not
  // readable, or no such side at all because Windows itself is 32-bit.
  ui::Platform::OtherSide other_side;
  std::vector<const char*> says;
  // Parts that must be absent. They matter as much as the expected ones, since advice to use the
  // other program would send the user the wrong way where that side does not define the data
  // source.
  std::vector<const char*> never;
};

void PrintTo(const WindowsCase& c, std::ostream* out) { *out << c.name; }

class WindowsAdviceTest : public testing::TestWithParam<WindowsCase> {
 protected:
  void TearDown() override { language::Set(Language::kEnglish); }
};

TEST_P(WindowsAdviceTest, NamesTheAdministratorOfTheRightBitnessAndTheOtherProgramWhereItFits) {
  const WindowsCase& c = GetParam();
  language::Set(c.language);
  // The platform is put together by hand instead of being asked for, so these cases also run on
  // systems other than Windows and do not depend on any registry.
  const ui::Platform windows{ui::Platform::System::kWindows, c.bits, c.other_side};
  const std::string advice = ui::KindAdvice(c.kind, true, ui::FailedAction::kRepair, windows);
  for (const char* part : c.says) EXPECT_THAT(advice, HasSubstr(part)) << advice;
  for (const char* part : c.never) EXPECT_THAT(advice, Not(HasSubstr(part))) << advice;
  // Holds for each case, whatever its own lists say. "Driver=" is searched with its equals sign
  // because the word Driver may rightly appear, as in "Drivers tab".
  for (const char* unix_word : {"Driver=", "odbc.ini", "odbcinst"}) EXPECT_THAT(advice, Not(HasSubstr(unix_word)));
  // And the same kind on Linux keeps unixODBC's words.
  EXPECT_THAT(ui::KindAdvice(c.kind, true, ui::FailedAction::kRepair, kLinux), Not(HasSubstr("odbcad32")));
}

using OtherSide = ui::Platform::OtherSide;
// On 64-bit Windows, System32 holds the 64-bit programs and SysWOW64 the 32-bit ones, the reverse
// of what the names suggest. The first path is also expected for a 32-bit Windows, which has just
// the one folder.
constexpr const char* kAdministrator64 = "%WINDIR%\\System32\\odbcad32.exe";
constexpr const char* kAdministrator32On64 = "%WINDIR%\\SysWOW64\\odbcad32.exe";

// The state of the other side sets how firmly the advice speaks: kDefined gives "It is defined",
// kUnknown gives "If it is defined", kNotDefined leaves the other program out of the advice on a
// missing data source, and kNone must not mention 64 bits. The search is case-sensitive, so
// forbidding "It is defined" does not trip over "If it is defined".
INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsAdviceTest,
    testing::Values(
        WindowsCase{"DataSourceOnThe32BitSide", Language::kEnglish, Kind::kDataSourceNotFound, 64,
                    OtherSide::kDefined,
                    {"The ODBC data source \"Rodorivero\" is not defined on this computer for 64-bit programs.",
                     "\"ODBC Data Sources (64-bit)\", Windows' ODBC Data Source Administrator", kAdministrator64,
                     "It is defined as a system DSN for 32-bit programs (in \"ODBC Data Sources (32-bit)\"): use the "
                     "32-bit version of KelvarinRepairIndexes (its 32-bit installer)"},
                    {}},
        WindowsCase{"DataSourceNowhereDutch", Language::kDutch, Kind::kDataSourceNotFound, 64,
                    OtherSide::kNotDefined,
                    {"De ODBC-gegevensbron \"Rodorivero\" is op deze computer niet gedefinieerd voor 64-bits "
                     "programma's.",
                     "\"ODBC-gegevensbronnen (64-bits)\", de ODBC Data Source Administrator van Windows",
                     kAdministrator64},
                    {"32-bits versie", "32-bits installatiepakket"}},
        WindowsCase{"DataSourceOtherSideUnread", Language::kEnglish, Kind::kDataSourceNotFound, 64,
                    OtherSide::kUnknown,
                    {"If it is defined as a system DSN in \"ODBC Data Sources (32-bit)\", use the 32-bit version"},
                    {"It is defined"}},
        WindowsCase{"DataSourceOnThe64BitSideDutch", Language::kDutch, Kind::kDataSourceNotFound, 32,
                    OtherSide::kDefined,
                    {"niet gedefinieerd voor 32-bits programma's", kAdministrator32On64,
                     "Hij is wel gedefinieerd als systeem-DSN voor 64-bits programma's (in \"ODBC-gegevensbronnen "
                     "(64-bits)\"): gebruik de 64-bits versie van KelvarinRepairIndexes (het 64-bits "
                     "installatiepakket)"},
                    {}},
        // A 32-bit Windows has no 64-bit side and one administrator, in System32.
        WindowsCase{"DataSourceOnA32BitWindows", Language::kEnglish, Kind::kDataSourceNotFound, 32, OtherSide::kNone,
                    {"\"ODBC Data Sources (32-bit)\"", kAdministrator64}, {"64-bit", "SysWOW64"}},
        WindowsCase{"DriverNotFound", Language::kEnglish, Kind::kDriverNotFound, 64, OtherSide::kNotDefined,
                    {"cannot be loaded: it is not installed, or not for 64-bit programs",
                     "Drivers tab of \"ODBC Data Sources (64-bit)\"", kAdministrator64,
                     "If the data source was made for a 32-bit driver, use the 32-bit version of "
                     "KelvarinRepairIndexes"},
                    {}},
        WindowsCase{"DriverNotFoundOnA32BitWindowsDutch", Language::kDutch, Kind::kDriverNotFound, 32,
                    OtherSide::kNone, {"tabblad Stuurprogramma's van \"ODBC-gegevensbronnen (32-bits)\""},
                    {"64-bits"}},
        WindowsCase{"DriverOfThe64BitSideDutch", Language::kDutch, Kind::kDriverBitness, 32, OtherSide::kNotDefined,
                    {"is 64-bits, dit programma is 32-bits. Gebruik de 64-bits versie van KelvarinRepairIndexes",
                     "\"ODBC-gegevensbronnen (32-bits)\" (%WINDIR%\\SysWOW64\\odbcad32.exe)."},
                    {}},
        WindowsCase{"DriverOfThe32BitSide", Language::kEnglish, Kind::kDriverBitness, 64, OtherSide::kDefined,
                    {"is 32-bit, this program is 64-bit.", "\"ODBC Data Sources (64-bit)\" (%WINDIR%\\System32"},
                    {}}),
    [](const testing::TestParamInfo<WindowsCase>& info) { return std::string(info.param.name); });

// Every advice of every kind, action and platform: in English without a
// word of Dutch, in Dutch other than the English, and in both or neither.
TEST(KindAdviceTest, EveryAdviceIsInBothLanguagesOrInNeither) {
  // One platform with unixODBC's words and two with Windows' words. The Windows ones differ in
  // bitness and in what is known of the other side, so that both the firm and the conditional
  // sentence are read in each language.
  const ui::Platform platforms[] = {kLinux, {ui::Platform::System::kWindows, 64, OtherSide::kDefined},
                                    {ui::Platform::System::kWindows, 32, OtherSide::kUnknown}};
  // Walks the enumeration by number, which needs its values to run from 0 without gaps and kOther
  // to stay the last. A kind added after kOther would be left out here without a failure.
  for (int k = 0; k <= static_cast<int>(Kind::kOther); ++k) {
    const auto kind = static_cast<Kind>(k);
    for (const ui::FailedAction action : {ui::FailedAction::kRepair, ui::FailedAction::kCheck,
                                          ui::FailedAction::kUndo, ui::FailedAction::kUndoCheck}) {
      for (const bool at_connect : {true, false}) {
        for (const ui::Platform& platform : platforms) {
          // Adds the kind and the connect state to a failure message; in four nested loops the
          // line number alone would not tell which pass failed.
          SCOPED_TRACE(std::string(ui::KindName(kind)) + (at_connect ? ", connecting" : ", connected"));
          const std::string english = ui::KindAdvice(kind, at_connect, action, platform);
          // The language is switched for just the one call and put back at once. This is a plain
          // TEST without a fixture to restore it, and the next pass expects its first text in
          // English.
          language::Set(Language::kDutch);
          const std::string dutch = ui::KindAdvice(kind, at_connect, action, platform);
          language::Set(Language::kEnglish);
          EXPECT_EQ(english.empty(), dutch.empty()) << english << dutch;
          // Two empty texts are a valid result, but they would fail the check that the languages
          // differ.
          if (english.empty()) continue;
          EXPECT_NE(english, dutch);
          // The blank in front lets the word list also catch a Dutch word at the very start of the
          // advice, as its entries begin with a blank.
          ExpectNoDutch(" " + english);
          // Names and bitness are filled into the texts at places marked with braces, so a brace
          // left over means that a value was not put in.
          EXPECT_THAT(english + dutch, Not(HasSubstr("{"))) << "a place left unfilled";
        }
      }
    }
  }
}

#ifdef _WIN32
// The Windows program speaks Windows' words of its own bitness, and finds a
// data source that only the other bitness's registry view defines.
TEST(ThisPlatformTest, IsWindowsOfThisBitnessAndReadsTheOtherRegistryView) {
  const ui::Platform platform = ui::ThisPlatform();
  EXPECT_EQ(platform.system, ui::Platform::System::kWindows);
  EXPECT_EQ(platform.bits, sizeof(void*) == 8 ? 64 : 32);
  // Without another side there is no second registry view to write to, so the rest of the test
  // would have no meaning.
  if (platform.dsn_on_other_side == OtherSide::kNone) GTEST_SKIP() << "a 32-bit Windows: no other side";

  // The process id keeps the entry apart from real data sources and from another run of this test
  // at the same time.
  const std::wstring name = L"KriReportTest" + std::to_wstring(GetCurrentProcessId());
  // Copying character by character is enough because the name consists of ASCII letters and
  // digits.
  const std::string narrow(name.begin(), name.end());
  // These flags choose the registry view regardless of the bitness of the caller. A 64-bit test
  // takes the 32-bit view as the other one, and a 32-bit test the 64-bit view.
  const REGSAM other = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  const REGSAM own = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
  const wchar_t* sources = L"SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources";
  // Adds the test's entry to the list of system data sources in the given view. This writes under
  // HKEY_LOCAL_MACHINE, so the test needs administrator rights. The lambda must return void
  // because ASSERT_EQ leaves it with a bare return.
  auto define = [&](REGSAM view) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, sources, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t driver[] = L"Kri Test Driver";
    // The size is in bytes and includes the closing null character, as a REG_SZ value requires;
    // sizeof on the array gives exactly that, where a string length would not.
    EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(driver), sizeof driver),
              ERROR_SUCCESS);
    RegCloseKey(key);
  };
  auto remove = [&](REGSAM view) {
    HKEY key = nullptr;
    // A key that cannot be opened holds nothing this test can take away, so removing is quietly
    // skipped.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, sources, 0, KEY_SET_VALUE | view, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
  };

  // The starting point: without this check an entry left under the same name could make the later
  // kDefined look right for the wrong reason.
  EXPECT_EQ(ui::ThisPlatform(narrow).dsn_on_other_side, OtherSide::kNotDefined);
  define(own);  // seen by this program itself: not the other side's
  EXPECT_EQ(ui::ThisPlatform(narrow).dsn_on_other_side, OtherSide::kNotDefined);
  // The program's own entry goes before the other one is made, so that a kDefined below can come
  // from the other view alone.
  remove(own);
  define(other);
  EXPECT_EQ(ui::ThisPlatform(narrow).dsn_on_other_side, OtherSide::kDefined);
  remove(other);
  // The answer has to change back, which shows that the registry is read again at each call and
  // not remembered from the first.
  EXPECT_EQ(ui::ThisPlatform(narrow).dsn_on_other_side, OtherSide::kNotDefined);
}

// The report of the Windows program, by default, in Windows' words.
TEST(ThisPlatformTest, TheReportOfAMissingDataSourceNamesTheAdministrator) {
  // Neither an action nor a platform is passed, because the defaults are what is tested: the
  // report must find out by itself that it runs on Windows and with which bitness. The expected
  // title is therefore chosen by the size of a pointer in this build.
  const std::string report = ui::FailureReport(OdbcError(Kind::kDataSourceNotFound, kConnect, "IM002"), {});
  EXPECT_THAT(LineStartingWith(report, "What to do: "),
              HasSubstr(sizeof(void*) == 8 ? "\"ODBC Data Sources (64-bit)\"" : "\"ODBC Data Sources (32-bit)\""));
  EXPECT_THAT(report, HasSubstr("odbcad32.exe"));
  EXPECT_THAT(report, Not(HasSubstr("Driver=")));
}
#endif

// The report of a failed --undo: the parts of a run's, told of putting back.
struct UndoCase {
  const char* name;
  Language language;
  ui::FailedAction action;
  // Built with the parameter list, before any test has set a language, so its own words are
  // English even in the Dutch cases. The test therefore checks that the error line is there, but
  // not what it says.
  std::exception_ptr error;
  // Stage, table, rows put back so far, whether a row was being written, and the driver named by
  // the connection. An empty {} stands for an undo that has not connected yet.
  ui::UndoPosition position;
  const char* head;
  const char* where;
  const char* advice;  // a part of the advice line, or nullptr for none
  const char* driver;  // the driver line, or nullptr for none
  const char* outcome;
};

void PrintTo(const UndoCase& c, std::ostream* out) { *out << c.name; }

class UndoFailureReportTest : public testing::TestWithParam<UndoCase> {
 protected:
  void TearDown() override { language::Set(Language::kEnglish); }
};

TEST_P(UndoFailureReportTest, SaysWhereWhatToDoTheDriverAndWhatWasPutBack) {
  const UndoCase& c = GetParam();
  language::Set(c.language);
  // The language set above must already be in force here, as the report is worded while it is
  // built.
  const std::string report = ui::UndoFailureReport(c.error, c.position, c.action, kLinux);
  const std::vector<std::string> lines = Lines(report);
  const bool english = c.language == Language::kEnglish;
  ASSERT_GE(lines.size(), 5u) << report;
  EXPECT_EQ(lines[0], c.head);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], c.where);
  const std::string advice = LineStartingWith(lines, english ? "What to do: " : "Wat te doen: ");
  if (c.advice == nullptr) {
    EXPECT_EQ(advice, "") << report;
  } else {
    EXPECT_THAT(advice, HasSubstr(c.advice)) << report;
  }
  EXPECT_NE(LineStartingWith(lines, english ? "The error: " : "De fout: "), "") << report;
  const std::string driver = LineStartingWith(lines, english ? "Driver and database: " : "Stuurprogramma en database: ");
  // The null has to be replaced before the comparison, because a std::string cannot be compared
  // with a null pointer. An empty string is what LineStartingWith gives when the line is absent.
  EXPECT_EQ(driver, c.driver == nullptr ? "" : c.driver) << report;
  EXPECT_EQ(lines.back(), std::string(c.outcome) + (english ? " The program ends now." : " Het programma wordt nu afgesloten."));
  if (english) ExpectNoDutch(report);
}

using Stage = ui::UndoPosition::Stage;
// The driver text repeats the one OdbcError puts into its errors and must change along with it.
// The Dutch cases write their line out, as its head differs.
constexpr const char* kDriverLine = "Driver and database: driver libkri.so 1.02, DBMS Kri 9.1";

// A refusal by the undo itself instead of by the data layer: it has no kind and no driver, so no
// advice is expected, and a driver line can come from the position alone.
std::exception_ptr Refusal(const char* text) { return std::make_exception_ptr(std::runtime_error(text)); }

// The driver line comes from the error if that names one: LockWaitWhileReading has "driver other"
// in its position and still expects the error's driver. AnotherDatabase has an error without one
// and so shows the position's. The outcome follows the count and the flag: 3 rows with a write
// under way gives "The rows put back before the error stay" plus the doubtful row, while 0 rows
// with a write under way says that nothing else was changed.
INSTANTIATE_TEST_SUITE_P(
    Stages, UndoFailureReportTest,
    testing::Values(
        UndoCase{"JournalRefused", Language::kEnglish, ui::FailedAction::kUndo,
                 Refusal("The journal j.csv cannot be undone: line 3 names no table of the list."), {},
                 "The undo was stopped by an error.", "This happened before the program connected to the database.",
                 nullptr, nullptr, "Nothing was changed in the database."},
        UndoCase{"LoginRejectedDutch", Language::kDutch, ui::FailedAction::kUndo,
                 OdbcError(Kind::kLoginRejected, kConnect, "28000"), {},
                 "Het terugzetten is afgebroken door een fout.",
                 "Dit gebeurde bij het verbinden met de database, voordat er iets was teruggezet.",
                 "De database weigert de aanmelding.", nullptr, "Er is niets in de database gewijzigd."},
        // The undo's own refusal once connected: the connection names the driver.
        UndoCase{"AnotherDatabase", Language::kEnglish, ui::FailedAction::kUndo,
                 Refusal("The journal j.csv cannot be undone: it is of another database."),
                 {Stage::kConnected, "", 0, false, "driver libkri.so 1.02, DBMS Kri 9.1"},
                 "The undo was stopped by an error.",
                 "This happened after connecting, while comparing the database with the journal's, before anything "
                 "was put back.",
                 nullptr, kDriverLine, "Nothing was changed in the database."},
        UndoCase{"LockWaitWhileReading", Language::kEnglish, ui::FailedAction::kUndo,
                 OdbcError(Kind::kTimeout, "Open of the record set", "HYT00"),
                 {Stage::kReading, "tblTree", 0, false, "driver other, DBMS other"}, "The undo was stopped by an error.",
                 "This happened while reading table tblTree, before anything was put back (every table is read "
                 "before anything is written).",
                 "Start the undo again when that is done.", kDriverLine, "Nothing was changed in the database."},
        UndoCase{"ConnectionLostWhilePuttingBack", Language::kEnglish, ui::FailedAction::kUndo,
                 OdbcError(Kind::kServerUnreachable, "Update of the record set", "08S01"),
                 {Stage::kPuttingBack, "tblTree", 3, true, ""}, "The undo was stopped by an error.",
                 "This happened in table tblTree, while putting its keys back.", "lost during the undo", kDriverLine,
                 "The rows put back before the error stay put back; the undo's journal lists them. The row being "
                 "written when the error came may have been put back too; an --undo --check of the same journal "
                 "shows it."},
        UndoCase{"FirstWriteFailedDutch", Language::kDutch, ui::FailedAction::kUndo,
                 OdbcError(Kind::kReadOnly, "Update of the record set", "25006"),
                 {Stage::kPuttingBack, "tblTree", 0, true, ""}, "Het terugzetten is afgebroken door een fout.",
                 "Dit gebeurde in tabel tblTree, bij het terugzetten van de sleutels.",
                 "Een --undo --check werkt wel; voor het terugzetten is een gebruiker nodig",
                 "Stuurprogramma en database: driver libkri.so 1.02, DBMS Kri 9.1",
                 "Verder is er niets in de database gewijzigd, maar de rij die werd geschreven toen de fout kwam, is "
                 "misschien teruggezet; een --undo --check van hetzelfde journaal toont het."},
        UndoCase{"CountFailedDutch", Language::kDutch, ui::FailedAction::kUndoCheck,
                 OdbcError(Kind::kServerUnreachable, "Open of the record set", "08S01"),
                 {Stage::kReading, "tblTree", 0, false, ""},
                 "De controle van het terugzetten (--undo --check) is afgebroken door een fout.",
                 "Dit gebeurde bij het lezen van tabel tblTree.", "tijdens de controle verbroken",
                 "Stuurprogramma en database: driver libkri.so 1.02, DBMS Kri 9.1",
                 "Er is niets in de database gewijzigd: een --undo --check schrijft niets."}),
    [](const testing::TestParamInfo<UndoCase>& info) { return std::string(info.param.name); });

struct TidyCase {
  const char* name;
  const char* text;
  const char* tidy;
};

void PrintTo(const TidyCase& c, std::ostream* out) { *out << c.name; }

class TidyTextTest : public testing::TestWithParam<TidyCase> {};

// The expected texts set the rules: each line loses the blanks at both ends, several empty lines
// in a row become one, and empty lines at the start and the end go. Blanks inside a line are left
// alone.
TEST_P(TidyTextTest, LeavesNoTabsBlankRunsOrTrailingBlanks) {
  EXPECT_EQ(ui::TidyText(GetParam().text), GetParam().tidy);
}

// In BlankLines the three empty lines after "first" shrink to one, and the line of blanks and a
// tab after "second" counts as empty, which gives "first\n\nsecond\n\nthird". The two blanks
// before the closing bracket of the statement stay, since they are inside the line. A text of
// nothing but blanks ends up empty, without a line break.
INSTANTIATE_TEST_SUITE_P(
    Texts, TidyTextTest,
    testing::Values(
        // psqlODBC's server-down text: a tab-indented hint and a final newline.
        TidyCase{"TabIndentedHint",
                 "Connect to data source \"KriPgDown\" failed: [08001] (native 101) [unixODBC]connection to server at "
                 "\"127.0.0.1\", port 24656 failed: Connection refused\n\tIs the server running on that host?\n",
                 "Connect to data source \"KriPgDown\" failed: [08001] (native 101) [unixODBC]connection to server at "
                 "\"127.0.0.1\", port 24656 failed: Connection refused\nIs the server running on that host?"},
        TidyCase{"BlankLines", "\n\nfirst  \n\n\n\n  second\t\n \t \nthird\n\n", "first\n\nsecond\n\nthird"},
        TidyCase{"CarriageReturns", "one\r\ntwo\r\n", "one\ntwo"},
        // What identifies the error stays exactly as it was, inner blanks included.
        TidyCase{"SqlstateNativeCodeAndStatementKept",
                 "Open failed: [42S02] (native 1146) Table 'kelvarin.tblTree' doesn't exist (statement: select "
                 "Id,TreeId from tblTree Where TreeId = 0  )",
                 "Open failed: [42S02] (native 1146) Table 'kelvarin.tblTree' doesn't exist (statement: select "
                 "Id,TreeId from tblTree Where TreeId = 0  )"},
        TidyCase{"Empty", " \n\t\n", ""}),
    [](const testing::TestParamInfo<TidyCase>& info) { return std::string(info.param.name); });

}  // namespace
