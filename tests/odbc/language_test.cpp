// The data layer's errors in the run's language: the same failure on the
// real driver manager and servers, once in English and once in Dutch. The
// layer's own part of the text is wholly in that language; the driver's
// message, the SQLSTATE, the SQL and the names pass unchanged, and so does
// the kind of the error.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "database.h"
#include "odbc/connection.h"
#include "odbc/error.h"
#include "odbc/recordset.h"
#include "one_language.h"

namespace {

using language::Language;

// Gives an Engine with an empty name when SQLite is not among the engines under test; the test
// below checks for that and skips.
kri_test::Engine Sqlite() {
  for (const kri_test::Engine& engine : kri_test::TestEngines()) {
    if (engine.name == "sqlite") return engine;
  }
  return {};
}

// Returns a copy, so the error outlives the handler and two of them can be compared. An exception
// of another type passes through, and a call that does not fail throws too, so a failure that did
// not happen cannot go unnoticed.
odbc::Error Caught(const std::function<void()>& fail) {
  try {
    fail();
  } catch (const odbc::Error& e) {
    return e;
  }
  throw std::runtime_error("no error");
}

struct Failure {
  const char* what;
  // Decides whether the two driver messages must be equal or must differ, and whether the message
  // is taken out before the language check.
  bool driver_speaks;  // the message is the driver's; else it is the layer's own
  // Called twice, once for each language, so it has to bring about the same failure from the start
  // each time.
  std::function<odbc::Error()> make;
};

TEST(ErrorLanguageTest, TheLayersOwnTextIsInTheRunsLanguageAndTheDriversMessageAsTheDriverWroteIt) {
  kri_test::RequiredEnvironment("ODBCINI");
  const std::string user = kri_test::RequiredEnvironment("KRI_TEST_DB_USER");
  const kri_test::Engine sqlite = Sqlite();
  if (sqlite.name.empty()) GTEST_SKIP() << "SQLite is not among the test engines";
  odbc::Connection db, other;
  kri_test::OpenTestDatabase(db, sqlite);
  kri_test::OpenOtherUser(other, sqlite);
  kri_test::DropTable(other, "tblLanguage");
  kri_test::Execute(other, "CREATE TABLE tblLanguage (Id INTEGER PRIMARY KEY, K INTEGER)");

  const Failure failures[] = {
      {"a data source that is not defined (unixODBC)", true,
       [] { return Caught([] { odbc::Connection().Open("KriNoSuchSource", "", ""); }); }},
      {"a login the server refuses (PostgreSQL)", true,
       [&] { return Caught([&] { odbc::Connection().Open("KriPg", user, "not-the-Password-8231"); }); }},
      {"a table that does not exist (SQLite)", true, [&] {
         return Caught([&] {
           odbc::Recordset records;
           kri_test::OpenSelection(records, "select Id,K from tblNoSuchTable Where K = 0  ", db);
         });
       }},
      {"a row another user changed since it was read (SQLite)", false, [&] {
         // Clears what the English run left, or the second INSERT of Id 7 would break the primary
         // key.
         kri_test::Execute(other, "DELETE FROM tblLanguage");
         kri_test::Execute(other, "INSERT INTO tblLanguage (Id, K) VALUES (7, 0)");
         odbc::Recordset records;
         kri_test::OpenSelection(records, "select Id,K from tblLanguage Where K = 0  ", db);
         // Has to come between the read and the Update: the recordset still holds K as 0 while the
         // table has 9, which is the conflict wanted.
         kri_test::Execute(other, "UPDATE tblLanguage SET K = 9 WHERE Id = 7");
         records.Fields().Item("K").SetValue(records.Fields().Item("Id"));
         return Caught([&] { records.Update(); });
       }},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    const odbc::Error english = f.make();
    // The lambda limits the life of the scope to this one call, so Dutch is over before the next
    // failure is made in English.
    const odbc::Error dutch = [&] {
      kri_test::LanguageScope scope(Language::kDutch);
      return f.make();
    }();
    EXPECT_EQ(dutch.kind(), english.kind()) << dutch.what();
    EXPECT_EQ(dutch.sqlstate(), english.sqlstate());
    EXPECT_EQ(dutch.statement(), english.statement());
    EXPECT_EQ(dutch.table(), english.table());
    if (f.driver_speaks) {
      EXPECT_EQ(dutch.driver_message(), english.driver_message());
      EXPECT_NE(std::string(dutch.what()).find(dutch.driver_message()), std::string::npos) << dutch.what();
    } else {
      EXPECT_NE(dutch.driver_message(), english.driver_message());
    }
    for (const auto& [language, e] : {std::pair{Language::kEnglish, &english}, std::pair{Language::kDutch, &dutch}}) {
      // Names, SQL and codes are the same in both languages and would confuse the word check. A
      // message of the layer's own stays in, as it is part of what is checked.
      const std::string own =
          kri_test::Without(e->what(), {f.driver_speaks ? e->driver_message() : std::string(), e->statement(),
                                        e->table(), e->sqlstate(), "KriNoSuchSource", "KriPg", user});
      EXPECT_EQ(kri_test::WordsOfTheOtherLanguage(own, language), "") << e->what();
    }
  }
  kri_test::DropTable(other, "tblLanguage");
}

}  // namespace
