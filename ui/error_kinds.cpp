/*
 * Gives each kind of database error a short English name and, where the table holds one, a Dutch
 * advice for the operator. Both lookups index kKindTexts by the numeric value of the kind, which
 * is why the order of its rows is checked while compiling. KindAdvice picks one of up to three
 * texts by the moment of the error and the sort of run, then has Filled replace the names in
 * braces. The table is constant, so calls share no changing state.
 */
#include "ui/error_kinds.h"

#include <cstddef>
#include <string_view>

#include "repair/connection_settings.h"

namespace ui {
namespace {

using Kind = odbc::Error::Kind;

// An advice names, where it says so: {dsn} the data source, quoted;
// {define} where data sources are defined on this platform; {own} and
// {other} this program's bitness and the other one ("64-bits").
struct KindText {
  // Read only by InKindOrder; a lookup goes by the row's position instead.
  Kind kind;
  const char* name;
  const char* advice;                  // nullptr: none
  const char* advice_during = nullptr;  // where it differs once connected
  // A row with this text but no advice_during has to spell out nullptr for that field, as kTimeout
  // does, because the initializers go by position.
  const char* advice_check = nullptr;   // where a check's differs from a run's, once connected
};

// In the order of odbc::Error::Kind.
constexpr KindText kKindTexts[] = {
    {Kind::kDataSourceNotFound, "data source not found",
     "De ODBC-gegevensbron {dsn} is op deze computer niet gedefinieerd (of zijn regel Driver= noemt een "
     "stuurprogramma dat niet is geregistreerd). {define}"},
    {Kind::kDriverNotFound, "driver not found",
     "Het ODBC-stuurprogramma van de gegevensbron {dsn} kan niet worden geladen: het is niet geïnstalleerd, of de "
     "regel Driver= van de gegevensbron wijst naar een bestand dat er niet is."},
    // The driver is of the other bitness: the program of that bitness can use it.
    {Kind::kDriverBitness, "driver bitness",
     "Het ODBC-stuurprogramma van de gegevensbron {dsn} is {other}, dit programma is {own}. Gebruik de {other} "
     "versie van KelvarinRepairIndexes (het {other} installatiepakket), of installeer een {own} stuurprogramma voor "
     "deze database en definieer de gegevensbron daarmee in \"ODBC-gegevensbronnen ({own})\"."},
    {Kind::kLoginRejected, "login rejected",
     "De database weigert de aanmelding. Het programma meldt zich aan met de gebruikersnaam en het wachtwoord die "
     "bij de gegevensbron {dsn} zijn opgeslagen: controleer die."},
    // A write the server got before the line went dead may still be carried out.
    {Kind::kServerUnreachable, "server unreachable",
     "De databaseserver is niet bereikbaar. Controleer of de server draait en of de servernaam en de poort in de "
     "gegevensbron {dsn} kloppen.",
     "De verbinding met de databaseserver is tijdens het repareren verbroken. Of de rij die op dat moment werd "
     "opgeslagen de database heeft bereikt, is niet zeker; een nieuwe reparatie neemt hem opnieuw mee als zijn "
     "sleutel nog 0 of leeg is. Controleer of de server draait en start de reparatie daarna opnieuw.",
     "De verbinding met de databaseserver is tijdens de controle verbroken. Controleer of de server draait en start "
     "de controle daarna opnieuw."},
    {Kind::kDatabaseNotFound, "database not found",
     "De database die de gegevensbron {dsn} noemt, bestaat niet of kan niet worden geopend. Controleer de database "
     "(bij SQLite het bestand) in de definitie van de gegevensbron."},
    {Kind::kConnect, "connect", nullptr},
    {Kind::kNotFound, "not found",
     "Een tabel of kolom die het programma repareert, bestaat niet in deze database. Controleer of de gegevensbron "
     "{dsn} naar de Kelvarin-database wijst."},
    {Kind::kConflict, "conflict",
     "Een andere gebruiker heeft een rij gewijzigd of verwijderd nadat het programma hem las; het programma heeft "
     "die wijziging niet overschreven. Start de reparatie opnieuw wanneer niemand anders deze tabellen wijzigt."},
    {Kind::kTimeout, "timeout",
     "Het wachten op de database duurde te lang: een andere gebruiker of een back-up hield de tabel vergrendeld. "
     "Start de reparatie opnieuw wanneer die klaar is.",
     nullptr,
     "Het wachten op de database duurde te lang: een andere gebruiker of een back-up hield de tabel vergrendeld. "
     "Start de controle opnieuw wanneer die klaar is."},
    {Kind::kConstraint, "constraint", nullptr},
    {Kind::kInexactValue, "inexact value",
     "De sleutelkolom kan de waarde van de bronkolom niet precies bevatten (een ander type of bereik); het programma "
     "heeft die rij niet gewijzigd. Controleer de kolomtypen van deze tabel."},
    // The row is unchanged: the driver compares some value it was given otherwise than the database holds it.
    {Kind::kRowNotMatched, "row not matched",
     "Het ODBC-stuurprogramma vond de rij niet terug aan de waarden die het programma meegaf, hoewel niemand de rij "
     "had gewijzigd; het programma heeft die rij niet gewijzigd. Dit ligt aan het stuurprogramma (het vergelijkt een "
     "waarde van dit type anders dan de database hem bewaart), niet aan een andere gebruiker. Geef deze melding met "
     "het stuurprogramma en zijn versie door aan de leverancier, of gebruik een ander ODBC-stuurprogramma voor deze "
     "database."},
    {Kind::kPoolerRefusesTransactions, "pooler refuses transactions",
     "De gegevensbron {dsn} leidt naar een connection pooler (zoals pgbouncer) die geen transacties toelaat "
     "(statement pooling, pool_mode = statement). Het programma heeft transacties nodig om elke wachttijd te "
     "begrenzen: laat de gegevensbron naar de server zelf wijzen, of naar een pool in session- of transaction-modus "
     "(pool_mode = session of transaction)."},
    {Kind::kReadOnly, "read only",
     "De database laat niet toe dat er geschreven wordt: de database is alleen-lezen (een SQLite-bestand zonder "
     "schrijfrecht, PostgreSQL's default_transaction_read_only of een standby-server, MariaDB's read_only), of de "
     "gebruiker van de gegevensbron {dsn} mag alleen lezen. Een controle (--check) werkt "
     "wel; voor een reparatie is een gebruiker nodig die de tabellen mag wijzigen, op een database die schrijven "
     "toelaat."},
    {Kind::kOther, "other", nullptr},
};

// True when row i holds the kind with value i. If the row of kDriverNotFound were left out, row 1
// would hold kDriverBitness, whose value is 2, and the comparison would fail.
constexpr bool InKindOrder() {
  for (std::size_t i = 0; i < std::size(kKindTexts); ++i) {
    if (static_cast<std::size_t>(kKindTexts[i].kind) != i) return false;
  }
  // The loop alone would accept a table that lacks its last rows, so the count is compared too:
  // kOther is 15 and there are 16 rows. This relies on kOther being the last enumerator.
  return std::size(kKindTexts) == static_cast<std::size_t>(Kind::kOther) + 1;
}
static_assert(InKindOrder(), "one row for each odbc::Error::Kind, in its order");

const KindText& TextOf(Kind kind) {
  const auto i = static_cast<std::size_t>(kind);
  // A value beyond the table gets the last row, kOther, so the reference is valid whatever was
  // cast to Kind. A negative value converts to a very large std::size_t and is caught by the same
  // test.
  return kKindTexts[i < std::size(kKindTexts) ? i : std::size(kKindTexts) - 1];
}

// The administrator of the program's own bitness is the one whose data
// sources it sees.
constexpr const char* kWhereDataSourcesAreDefined =
#if defined(_WIN64)
    "Definieer hem als gebruikers- of systeem-DSN in \"ODBC-gegevensbronnen (64-bits)\", de ODBC Data Source "
    "Administrator van Windows.";
#elif defined(_WIN32)
    "Definieer hem als gebruikers- of systeem-DSN in \"ODBC-gegevensbronnen (32-bits)\", de ODBC Data Source "
    "Administrator van Windows.";
#else
    "Definieer hem in ~/.odbc.ini (voor uzelf) of in /etc/odbc.ini (voor iedereen); 'odbcinst -j' toont welke "
    "bestanden deze computer leest.";
#endif

// Copies the advice up to each name in braces and appends the value for that name. In "bij {dsn}
// op", open is 4 and close is 8, so name is the 3 characters from 5 and the next pass starts at "
// op". Appended values are not scanned again, so a brace in the data source name stays as it is.
// Each '{' in an advice needs a '}' after it.
std::string Filled(std::string_view advice) {
  std::string dsn(1, '"');
  dsn += ConnectionSettings{}.DataSource;
  dsn += '"';
  // The pointer size is that of the compiled program, so a 32-bit build on 64-bit Windows calls
  // itself 32-bits.
  const char* own = sizeof(void*) == 8 ? "64-bits" : "32-bits";
  const char* other = sizeof(void*) == 8 ? "32-bits" : "64-bits";
  std::string text;
  while (!advice.empty()) {
    const std::size_t open = advice.find('{');
    // Without a brace, open is npos and substr takes the whole rest, after which the loop can
    // stop.
    text += advice.substr(0, open);
    if (open == std::string_view::npos) break;
    const std::size_t close = advice.find('}', open);
    const std::string_view name = advice.substr(open + 1, close - open - 1);
    if (name == "dsn") text += dsn;
    else if (name == "define") text += kWhereDataSourcesAreDefined;
    else if (name == "own") text += own;
    else if (name == "other") text += other;
    // A name that matches none of the four is dropped along with its braces.
    advice.remove_prefix(close + 1);
  }
  return text;
}

}  // namespace

// The result points to a string literal: it stays valid for the whole program and must not be
// freed.
const char* KindName(Kind kind) { return TextOf(kind).name; }

std::string KindAdvice(Kind kind, bool at_connect, bool for_check) {
  const KindText& text = TextOf(kind);
  const char* advice = text.advice;
  if (!at_connect && text.advice_during != nullptr) advice = text.advice_during;
  // Comes after the advice_during test so that a check's own text wins. For kServerUnreachable
  // once connected, a run gets the second text and a check the third; for kTimeout a run keeps the
  // general advice, as its advice_during is null.
  if (!at_connect && for_check && text.advice_check != nullptr) advice = text.advice_check;
  // A string_view cannot be made from a null pointer, so a kind without advice, such as kConnect,
  // returns an empty string without reaching Filled.
  return advice != nullptr ? Filled(advice) : std::string();
}

}  // namespace ui
