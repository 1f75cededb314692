// The report the operator gets when a real run fails: the window running
// the real repair through the real drivers on the test servers, failing the
// ways it fails in the field. Each case checks the advice line and the line
// that says how far the run got, both read off the report the window made.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "language/language.h"
#include "odbc/connection.h"
#include "repair/index_list.h"
#include "repair/repair_run.h"
#include "database.h"
#include "text_lines.h"
#include "window_test_support.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using Property = ui::FloatProgressBar::Property;

enum class Setup {
  kNone,
  kTable8Missing,  // tblScreens dropped
  kConflict,       // another user changes tblDocument's broken keys once the run has read them
  kServerEndsRun,  // the server ends the run's session once it has read tblDocument (an administrator's kill)
};

struct FailureCase {
  const char* name;
  const char* engine;  // the test engine the case needs, or nullptr
  const char* data_source;
  Setup setup;
  const char* advice;  // a part of the "Wat te doen:" line, or nullptr for none
  const char* position_line;
  const char* outcome;     // how the report's last paragraph starts
  const char* error_part;  // a part of the "De fout:" line: what names the error
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kAtConnect =
    "Dit gebeurde bij het verbinden met de database, voordat deze reparatie een tabel had aangeraakt.";
constexpr const char* kInTable8 =
    "Dit gebeurde in tabel 8 van 11 (tblScreens), voordat er een rij van die tabel was gerepareerd.";
// The row in hand by its identity, as the data layer names it.
constexpr const char* kAtRow1OfTable1 =
    "Dit gebeurde in tabel 1 van 11 (tblDocument), bij rij 1 van 2, de rij met Id = 1.";
constexpr const char* kNothingChanged = "Er is niets in de database gewijzigd.";
constexpr const char* kRowsStaySaved = "De rijen die voor de fout gerepareerd zijn, blijven opgeslagen.";

constexpr const char* kNotDefined = "De ODBC-gegevensbron \"Rodorivero\" is op deze computer niet gedefinieerd";
constexpr const char* kNoDriver = "Het ODBC-stuurprogramma van de gegevensbron \"Rodorivero\" kan niet worden geladen";
constexpr const char* kLogin = "De database weigert de aanmelding.";
constexpr const char* kUnreachable = "De databaseserver is niet bereikbaar.";
constexpr const char* kMissing = "Een tabel of kolom die het programma repareert, bestaat niet in deze database.";
constexpr const char* kNoDatabase = "bestaat niet of kan niet worden geopend";
constexpr const char* kConnectionLost = "De verbinding met de databaseserver is tijdens het repareren verbroken.";
constexpr const char* kOtherUser = "Een andere gebruiker heeft een rij gewijzigd of verwijderd";

using kri_test::LineStartingWith;
using kri_test::Lines;

// In Dutch: the report's texts in English are tests/shared's.
class WindowFailureReportTest : public testing::TestWithParam<FailureCase> {
 protected:
  void SetUp() override {
    language::Set(language::Language::kDutch);
    const FailureCase& c = GetParam();
    if (c.engine == nullptr) return;
    for (const kri_test::Engine& engine : kri_test::TestEngines()) {
      if (engine.name == c.engine) engine_ = engine;
    }
    if (!engine_) GTEST_SKIP() << c.engine << " is not among the test engines";
    if (c.setup == Setup::kNone) return;
    kri_test::OpenTestDatabase(db_, *engine_);
    for (const IndexDefinition& index : IndexList) {
      const std::string table(index.TableName);
      kri_test::DropTable(db_, table);
      std::string columns = "Id BIGINT NOT NULL PRIMARY KEY";
      if (index.SourceColumn != "Id") columns += ", " + std::string(index.SourceColumn) + " BIGINT";
      columns += ", " + std::string(index.KeyColumn) + " BIGINT";
      kri_test::Execute(db_, "CREATE TABLE " + table + " (" + columns + ")");
    }
    kri_test::Execute(db_, "INSERT INTO tblDocument (Id, DocId) VALUES (1, 0), (2, 0), (3, 7)");
    if (c.setup == Setup::kTable8Missing) kri_test::DropTable(db_, "tblScreens");
  }

  void TearDown() override {
    language::Set(language::Language::kEnglish);
    if (!db_.IsOpen()) return;
    for (const IndexDefinition& index : IndexList) kri_test::DropTable(db_, std::string(index.TableName));
  }

  std::optional<kri_test::Engine> engine_;
  odbc::Connection db_;
};

TEST_P(WindowFailureReportTest, SaysHowFarTheRunGotAndWhatToDo) {
  const FailureCase& c = GetParam();
  kri_test::RequiredEnvironment("ODBCINI");
  std::vector<Report> reports;
  const std::string data_source = c.data_source;
  FrmRepairIndexes window([&](ProgressView& view) { RunRepair(ConnectionSettings{data_source, "", ""}, view); },
                          RecordingReporter(reports));
  Controls controls(window);
  if (c.setup == Setup::kServerEndsRun) {
    // Every other session on the test database is the run's: the databases
    // are used by one test at a time.
    controls.prgBar->SetWriteObserver([&](Property property, float value) {
      if (property != Property::kValue || value != 1.0f || controls.lblIndexName->text() != "tblDocument") return;
      if (engine_->name == "postgresql") {
        kri_test::Execute(db_, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                               "WHERE datname = current_database() AND pid <> pg_backend_pid()");
      } else {
        for (const kri_test::Row& row : kri_test::Query(db_, "SELECT id FROM information_schema.processlist "
                                                             "WHERE db = DATABASE() AND id <> CONNECTION_ID()")) {
          kri_test::Execute(db_, "KILL " + row[0].value_or("0"));
        }
      }
    });
  }
  if (c.setup == Setup::kConflict) {
    // The bar takes row 1 just before the row is written, after the run has
    // read the table's selection.
    controls.prgBar->SetWriteObserver([&](Property property, float value) {
      if (property == Property::kValue && value == 1.0f && controls.lblIndexName->text() == "tblDocument") {
        kri_test::Execute(db_, "UPDATE tblDocument SET DocId = 99 WHERE DocId = 0");
      }
    });
  }
  window.show();
  QTimer::singleShot(0, controls.cmdStart, &QAbstractButton::click);
  testing::internal::CaptureStderr();
  const int status = ExecMainLoop(60000);
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(status, 1);
  ASSERT_EQ(reports.size(), 1u) << err;
  const std::string text = reports[0].text.toStdString();
  EXPECT_EQ(reports[0].title, "KelvarinRepairIndexes");
  EXPECT_THAT(err, HasSubstr(text)) << "standard error carries the same report";

  const std::vector<std::string> lines = Lines(text);
  ASSERT_GE(lines.size(), 3u) << text;
  EXPECT_EQ(lines[2], c.position_line) << text;
  // In a table, the tables done and those never reached follow.
  if (c.position_line == kInTable8) {
    EXPECT_EQ(lines[3], "Klaar: tblDocument, tblDossierDbRelation, tbldossierReference, tblDossierRefTabs, "
                        "tblDossierRelations, tblDossierTabs, tbldossierTypes.") << text;
    EXPECT_EQ(lines[4], "Niet aangeraakt: tblscreenSettings, tblTree, tblTreeItem.") << text;
  } else if (c.position_line == kAtRow1OfTable1) {
    EXPECT_EQ(lines[3], "Klaar: geen.") << text;
    EXPECT_THAT(lines[4], testing::StartsWith("Niet aangeraakt: tblDossierDbRelation, ")) << text;
  } else {
    EXPECT_EQ(LineStartingWith(lines, "Klaar: "), "") << text;
  }
  const std::string advice = LineStartingWith(lines, "Wat te doen: ");
  if (c.advice == nullptr) {
    EXPECT_EQ(advice, "") << text;
  } else {
    EXPECT_THAT(advice, HasSubstr(c.advice)) << text;
  }
  EXPECT_THAT(lines.back(), testing::StartsWith(c.outcome)) << text;
  EXPECT_THAT(LineStartingWith(lines, "De fout: "), HasSubstr(c.error_part)) << text;
  // The driver's text is there, tidied: no tab indents, no trailing blanks,
  // none of PostgreSQL's CONTEXT lines, no line of bare punctuation.
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    EXPECT_TRUE(line.empty() || line.back() != ' ') << line;
    EXPECT_EQ(line.find("CONTEXT:"), std::string::npos) << line;
    EXPECT_TRUE(line.empty() || line.find_first_not_of(" ;.,:") != std::string::npos) << text;
  }
  EXPECT_THAT(text, Not(HasSubstr(kri_test::RequiredEnvironment("KRI_TEST_DB_PASSWORD"))));
  EXPECT_THAT(text, Not(HasSubstr(kri_test::RequiredEnvironment("KRI_TEST_WRONG_PASSWORD"))));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WindowFailureReportTest,
    testing::Values(
        FailureCase{"MissingDataSource", nullptr, "KriNoSuchDataSource", Setup::kNone, kNotDefined, kAtConnect,
                    kNothingChanged, "[IM002]"},
        FailureCase{"MissingDriverLibrary", nullptr, "KriNoDriver", Setup::kNone, kNoDriver, kAtConnect,
                    kNothingChanged, "Can't open lib"},
        FailureCase{"PostgresqlWrongPassword", "postgresql", "KriPgWrongPassword", Setup::kNone, kLogin, kAtConnect,
                    kNothingChanged, "password authentication failed"},
        FailureCase{"MariadbWrongPassword", "mariadb", "KriMariaWrongPassword", Setup::kNone, kLogin, kAtConnect,
                    kNothingChanged, "[28000] (foutnummer 1045)"},
        FailureCase{"PostgresqlServerDown", "postgresql", "KriPgDown", Setup::kNone, kUnreachable, kAtConnect,
                    kNothingChanged, "Connection refused"},
        FailureCase{"MariadbServerDown", "mariadb", "KriMariaDown", Setup::kNone, kUnreachable, kAtConnect,
                    kNothingChanged, "Can't connect to server"},
        // psqlODBC reports a missing database as 08001, as it does a server
        // that is down; its message tells them apart.
        FailureCase{"PostgresqlDatabaseMissing", "postgresql", "KriPgNoDatabase", Setup::kNone, kNoDatabase, kAtConnect,
                    kNothingChanged, "database \"kri_no_such_database\" does not exist"},
        FailureCase{"SqliteFileMissing", nullptr, "KriSqliteNoFile", Setup::kNone, kNoDatabase, kAtConnect,
                    kNothingChanged, "[HY000] (foutnummer 14)"},
        FailureCase{"SqliteTableMissing", "sqlite", "KriSqlite", Setup::kTable8Missing, kMissing, kInTable8,
                    kRowsStaySaved, "no such table: tblScreens"},
        FailureCase{"PostgresqlTableMissing", "postgresql", "KriPg", Setup::kTable8Missing,
                    "Op PostgreSQL vindt het programma alleen tabellen en kolommen die zonder aanhalingstekens",
                    kInTable8, kRowsStaySaved, "[42P01]"},
        FailureCase{"MariadbTableMissing", "mariadb", "KriMaria", Setup::kTable8Missing, kMissing, kInTable8,
                    kRowsStaySaved, "[42S02] (foutnummer 1146)"},
        FailureCase{"SqliteConflict", "sqlite", "KriSqlite", Setup::kConflict, kOtherUser, kAtRow1OfTable1,
                    kRowsStaySaved, "tblDocument"},
        FailureCase{"PostgresqlConflict", "postgresql", "KriPg", Setup::kConflict, kOtherUser, kAtRow1OfTable1,
                    kRowsStaySaved, "tblDocument"},
        FailureCase{"MariadbConflict", "mariadb", "KriMaria", Setup::kConflict, kOtherUser, kAtRow1OfTable1,
                    kRowsStaySaved, "tblDocument"},
        // An administrator ends the run's session (pg_terminate_backend, KILL) mid-table.
        FailureCase{"PostgresqlSessionEnded", "postgresql", "KriPg", Setup::kServerEndsRun, kConnectionLost,
                    kAtRow1OfTable1, kRowsStaySaved, "terminating connection due to administrator command"},
        FailureCase{"MariadbSessionEnded", "mariadb", "KriMaria", Setup::kServerEndsRun, kConnectionLost,
                    kAtRow1OfTable1, kRowsStaySaved, "tblDocument"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
