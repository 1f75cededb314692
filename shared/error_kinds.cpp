/*
 * Turns the kind of an ODBC error into a short fixed name and a piece of advice in the run's
 * language. The advice comes from a constant table indexed by the kind and checked at compile
 * time, with variants for the action that failed. On Windows the advice on data sources and
 * drivers comes from separate texts, chosen by what the registry says about the other bitness. The
 * placeholders stay in the texts until the end, when KindAdvice fills in the data source, both
 * bitnesses and the administrator's path in one step.
 */
#include "shared/error_kinds.h"

#include <cstddef>
#include <string_view>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "shared/wide_text.h"
#endif

#include "language/language.h"
#include "repair/connection_settings.h"

namespace ui {
namespace {

using Kind = odbc::Error::Kind;
using language::Text;

// An advice names, where it says so: {1} the data source, quoted; {2} and
// {3} this program's bitness and the other one ("64-bit"); {4} (Windows)
// the ODBC Data Source Administrator of this program's bitness.
//
// Each kind has its advice while connecting; once connected a repair's,
// a check's and an undo's where they differ from it (nullptr: the one
// before: an undo's or a check's is a repair's, a repair's the connect's).
struct KindText {
  // Not needed for the lookup, which goes by position; it is there so that InKindOrder can compare
  // each row's position with its kind.
  Kind kind;
  // A plain string and not a Text, so KindName gives the same English name in every language.
  const char* name;
  // The last resort for every action. If this one is empty too, and no variant applies, KindAdvice
  // returns an empty string.
  Text connect;
  // A row may stop early, and the members it omits count as absent. They are filled by position,
  // so a row with a later variant but no earlier one must put kNone in between.
  Text repair = {};
  Text check = {};
  Text undo = {};
};

// Marks a gap in a row. The timeout row has it in the repair's place so that the next two texts
// land in check and undo; a repair then gets that row's connect text.
constexpr Text kNone{nullptr, nullptr};

// In the order of odbc::Error::Kind. The data source's and the driver's
// advice here is unixODBC's; Windows' is WindowsAdvice's, below.
constexpr KindText kKindTexts[] = {
    {Kind::kDataSourceNotFound, "data source not found",
     {"The ODBC data source {1} is not defined on this computer (or its Driver= line names a driver that is not "
      "registered). Define it in ~/.odbc.ini (for yourself) or in /etc/odbc.ini (for everyone); 'odbcinst -j' "
      "shows which files this computer reads.",
      "De ODBC-gegevensbron {1} is op deze computer niet gedefinieerd (of zijn regel Driver= noemt een "
      "stuurprogramma dat niet is geregistreerd). Definieer hem in ~/.odbc.ini (voor uzelf) of in /etc/odbc.ini "
      "(voor iedereen); 'odbcinst -j' toont welke bestanden deze computer leest."}},
    {Kind::kDriverNotFound, "driver not found",
     {"The ODBC driver of the data source {1} cannot be loaded: it is not installed, or the data source's Driver= "
      "line points to a file that is not there.",
      "Het ODBC-stuurprogramma van de gegevensbron {1} kan niet worden geladen: het is niet geïnstalleerd, of de "
      "regel Driver= van de gegevensbron wijst naar een bestand dat er niet is."}},
    // The driver is of the other bitness: the program of that bitness can use it.
    {Kind::kDriverBitness, "driver bitness",
     {"The ODBC driver of the data source {1} is {3}, this program is {2}. Use the {3} version of "
      "KelvarinRepairIndexes (its {3} installer), or install a {2} driver for this database and define the data "
      "source with it in \"ODBC Data Sources ({2})\".",
      "Het ODBC-stuurprogramma van de gegevensbron {1} is {3}, dit programma is {2}. Gebruik de {3} versie van "
      "KelvarinRepairIndexes (het {3} installatiepakket), of installeer een {2} stuurprogramma voor deze database "
      "en definieer de gegevensbron daarmee in \"ODBC-gegevensbronnen ({2})\"."}},
    {Kind::kLoginRejected, "login rejected",
     {"The database refuses the login. The program logs in with the user name and password stored with the data "
      "source {1}: check them.",
      "De database weigert de aanmelding. Het programma meldt zich aan met de gebruikersnaam en het wachtwoord die "
      "bij de gegevensbron {1} zijn opgeslagen: controleer die."}},
    // A write the server got before the line went dead may still be carried out.
    {Kind::kServerUnreachable, "server unreachable",
     {"The database server cannot be reached. Check that the server is running and that the server name and the "
      "port in the data source {1} are right.",
      "De databaseserver is niet bereikbaar. Controleer of de server draait en of de servernaam en de poort in de "
      "gegevensbron {1} kloppen."},
     {"The connection to the database server was lost during the repair. Whether the row being saved at that "
      "moment reached the database is not certain; a new repair takes it again if its key is still 0 or empty. "
      "Check that the server is running, then start the repair again.",
      "De verbinding met de databaseserver is tijdens het repareren verbroken. Of de rij die op dat moment werd "
      "opgeslagen de database heeft bereikt, is niet zeker; een nieuwe reparatie neemt hem opnieuw mee als zijn "
      "sleutel nog 0 of leeg is. Controleer of de server draait en start de reparatie daarna opnieuw."},
     {"The connection to the database server was lost during the check. Check that the server is running, then "
      "start the check again.",
      "De verbinding met de databaseserver is tijdens de controle verbroken. Controleer of de server draait en "
      "start de controle daarna opnieuw."},
     {"The connection to the database server was lost during the undo. Whether the row being put back at that "
      "moment reached the database is not certain; an --undo --check of the same journal shows it. Check that the "
      "server is running, then start the undo again: it puts back only what is still to be put back.",
      "De verbinding met de databaseserver is tijdens het terugzetten verbroken. Of de rij die op dat moment werd "
      "teruggezet de database heeft bereikt, is niet zeker; een --undo --check van hetzelfde journaal toont het. "
      "Controleer of de server draait en start het terugzetten daarna opnieuw: het zet alleen terug wat nog "
      "terug moet."}},
    {Kind::kDatabaseNotFound, "database not found",
     {"The database that the data source {1} names does not exist or cannot be opened. Check the database (for "
      "SQLite the file) in the data source's definition.",
      "De database die de gegevensbron {1} noemt, bestaat niet of kan niet worden geopend. Controleer de database "
      "(bij SQLite het bestand) in de definitie van de gegevensbron."}},
    {Kind::kConnect, "connect", kNone},
    {Kind::kNotFound, "not found",
     {"A table or column that the program repairs does not exist in this database. Check that the data source {1} "
      "points to the Kelvarin database.",
      "Een tabel of kolom die het programma repareert, bestaat niet in deze database. Controleer of de gegevensbron "
      "{1} naar de Kelvarin-database wijst."}},
    {Kind::kConflict, "conflict",
     {"Another user changed or deleted a row after the program read it; the program did not overwrite that change. "
      "Start the repair again when nobody else is changing these tables.",
      "Een andere gebruiker heeft een rij gewijzigd of verwijderd nadat het programma hem las; het programma heeft "
      "die wijziging niet overschreven. Start de reparatie opnieuw wanneer niemand anders deze tabellen wijzigt."},
     kNone, kNone,
     {"Another user changed or deleted a row after the program read it; the program did not overwrite that change. "
      "Start the undo again when nobody else is changing these tables.",
      "Een andere gebruiker heeft een rij gewijzigd of verwijderd nadat het programma hem las; het programma heeft "
      "die wijziging niet overschreven. Start het terugzetten opnieuw wanneer niemand anders deze tabellen "
      "wijzigt."}},
    {Kind::kTimeout, "timeout",
     {"The wait for the database took too long: another user or a backup held the table locked. Start the repair "
      "again when that is done.",
      "Het wachten op de database duurde te lang: een andere gebruiker of een back-up hield de tabel vergrendeld. "
      "Start de reparatie opnieuw wanneer die klaar is."},
     kNone,
     {"The wait for the database took too long: another user or a backup held the table locked. Start the check "
      "again when that is done.",
      "Het wachten op de database duurde te lang: een andere gebruiker of een back-up hield de tabel vergrendeld. "
      "Start de controle opnieuw wanneer die klaar is."},
     {"The wait for the database took too long: another user or a backup held the table locked. Start the undo "
      "again when that is done.",
      "Het wachten op de database duurde te lang: een andere gebruiker of een back-up hield de tabel vergrendeld. "
      "Start het terugzetten opnieuw wanneer die klaar is."}},
    {Kind::kConstraint, "constraint", kNone},
    {Kind::kInexactValue, "inexact value",
     {"The key column cannot hold the source column's value exactly (another type or range); the program did not "
      "change that row. Check the column types of this table.",
      "De sleutelkolom kan de waarde van de bronkolom niet precies bevatten (een ander type of bereik); het "
      "programma heeft die rij niet gewijzigd. Controleer de kolomtypen van deze tabel."}},
    // The row is unchanged: the driver compares some value it was given otherwise than the database holds it.
    {Kind::kRowNotMatched, "row not matched",
     {"The ODBC driver did not find the row again by the values the program gave it, though nobody had changed the "
      "row; the program did not change that row. This is due to the driver (it compares a value of this type "
      "otherwise than the database keeps it), not to another user. Pass this message on to the driver's supplier, "
      "with the driver and its version, or use another ODBC driver for this database.",
      "Het ODBC-stuurprogramma vond de rij niet terug aan de waarden die het programma meegaf, hoewel niemand de "
      "rij had gewijzigd; het programma heeft die rij niet gewijzigd. Dit ligt aan het stuurprogramma (het "
      "vergelijkt een waarde van dit type anders dan de database hem bewaart), niet aan een andere gebruiker. Geef "
      "deze melding met het stuurprogramma en zijn versie door aan de leverancier, of gebruik een ander "
      "ODBC-stuurprogramma voor deze database."}},
    {Kind::kPoolerRefusesTransactions, "pooler refuses transactions",
     {"The data source {1} leads to a connection pooler (such as pgbouncer) that allows no transactions (statement "
      "pooling, pool_mode = statement). The program needs transactions to bound every wait: let the data source "
      "point to the server itself, or to a pool in session or transaction mode (pool_mode = session or "
      "transaction).",
      "De gegevensbron {1} leidt naar een connection pooler (zoals pgbouncer) die geen transacties toelaat "
      "(statement pooling, pool_mode = statement). Het programma heeft transacties nodig om elke wachttijd te "
      "begrenzen: laat de gegevensbron naar de server zelf wijzen, of naar een pool in session- of "
      "transaction-modus (pool_mode = session of transaction)."}},
    {Kind::kReadOnly, "read only",
     {"The database does not allow writing: the database is read-only (a SQLite file without write permission, "
      "PostgreSQL's default_transaction_read_only or a standby server, MariaDB's read_only), or the user of the "
      "data source {1} may only read. A check (--check) does work; a repair needs a user that may change the "
      "tables, on a database that allows writing.",
      "De database laat niet toe dat er geschreven wordt: de database is alleen-lezen (een SQLite-bestand zonder "
      "schrijfrecht, PostgreSQL's default_transaction_read_only of een standby-server, MariaDB's read_only), of "
      "de gebruiker van de gegevensbron {1} mag alleen lezen. Een controle (--check) werkt wel; voor een "
      "reparatie is een gebruiker nodig die de tabellen mag wijzigen, op een database die schrijven toelaat."},
     kNone, kNone,
     {"The database does not allow writing: the database is read-only (a SQLite file without write permission, "
      "PostgreSQL's default_transaction_read_only or a standby server, MariaDB's read_only), or the user of the "
      "data source {1} may only read. An --undo --check does work; putting keys back needs a user that may change "
      "the tables, on a database that allows writing.",
      "De database laat niet toe dat er geschreven wordt: de database is alleen-lezen (een SQLite-bestand zonder "
      "schrijfrecht, PostgreSQL's default_transaction_read_only of een standby-server, MariaDB's read_only), of "
      "de gebruiker van de gegevensbron {1} mag alleen lezen. Een --undo --check werkt wel; voor het terugzetten "
      "is een gebruiker nodig die de tabellen mag wijzigen, op een database die schrijven toelaat."}},
    {Kind::kOther, "other", kNone},
};

// TextOf uses the numeric value of a kind as an index, so a row in the wrong place would give
// another error's advice without any sign of it. This is worked out while compiling and costs
// nothing at run time.
constexpr bool InKindOrder() {
  for (std::size_t i = 0; i < std::size(kKindTexts); ++i) {
    if (static_cast<std::size_t>(kKindTexts[i].kind) != i) return false;
  }
  // The loop proves only that the rows present are in order; a table cut short at the end would
  // still pass it. The size closes that gap, on condition that kOther stays the last kind: a kind
  // added after it is not noticed here.
  return std::size(kKindTexts) == static_cast<std::size_t>(Kind::kOther) + 1;
}
static_assert(InKindOrder(), "one row for each odbc::Error::Kind, in its order");

// Chosen and KindAdvice look only at the English text to see whether an advice exists. An advice
// with English but no Dutch would therefore be chosen in a Dutch run as well, and one with Dutch
// only would be passed over.
constexpr bool InBothLanguages() {
  for (const KindText& row : kKindTexts) {
    for (const Text& text : {row.connect, row.repair, row.check, row.undo}) {
      if ((text.en == nullptr) != (text.nl == nullptr)) return false;
    }
  }
  return true;
}
static_assert(InBothLanguages(), "every advice in English and in Dutch, or in neither");

const KindText& TextOf(Kind kind) {
  const auto i = static_cast<std::size_t>(kind);
  // A value outside the table falls back to the last row, which InKindOrder guarantees is kOther,
  // so a bad cast cannot read past the end.
  return kKindTexts[i < std::size(kKindTexts) ? i : std::size(kKindTexts) - 1];
}

// On Windows the data sources and drivers a program sees are those of the
// ODBC Data Source Administrator of its own bitness ({2}, {4}); a system DSN
// made in the other one is seen only by programs of the other bitness.
constexpr Text kWindowsDataSourceNotFound{
    "The ODBC data source {1} is not defined on this computer for {2} programs. Define it as a user or system DSN "
    "in \"ODBC Data Sources ({2})\", Windows' ODBC Data Source Administrator ({4}).",
    "De ODBC-gegevensbron {1} is op deze computer niet gedefinieerd voor {2} programma's. Definieer hem als "
    "gebruikers- of systeem-DSN in \"ODBC-gegevensbronnen ({2})\", de ODBC Data Source Administrator van Windows "
    "({4})."};
// Added straight after kWindowsDataSourceNotFound, hence the space it starts with in both
// languages. It states as a fact that the data source exists on the other side, so it is used only
// when the registry lookup found it there.
constexpr Text kWindowsDataSourceOnTheOtherSide{
    " It is defined as a system DSN for {3} programs (in \"ODBC Data Sources ({3})\"): use the {3} version of "
    "KelvarinRepairIndexes (its {3} installer), or define the data source for {2} programs as well.",
    " Hij is wel gedefinieerd als systeem-DSN voor {3} programma's (in \"ODBC-gegevensbronnen ({3})\"): gebruik "
    "de {3} versie van KelvarinRepairIndexes (het {3} installatiepakket), of definieer de gegevensbron ook voor "
    "{2} programma's."};
// The conditional form of the text above, for when the registry could not be read and nothing can
// be said for certain. It also starts with a space because it is appended.
constexpr Text kWindowsDataSourceMaybeOnTheOtherSide{
    " If it is defined as a system DSN in \"ODBC Data Sources ({3})\", use the {3} version of KelvarinRepairIndexes "
    "(its {3} installer).",
    " Is hij als systeem-DSN gedefinieerd in \"ODBC-gegevensbronnen ({3})\", gebruik dan de {3} versie van "
    "KelvarinRepairIndexes (het {3} installatiepakket)."};
constexpr Text kWindowsDriverNotFound{
    "The ODBC driver of the data source {1} cannot be loaded: it is not installed, or not for {2} programs. The "
    "Drivers tab of \"ODBC Data Sources ({2})\" ({4}) lists the {2} drivers installed: install the database's {2} "
    "ODBC driver where it is missing, and check the data source's definition there.",
    "Het ODBC-stuurprogramma van de gegevensbron {1} kan niet worden geladen: het is niet geïnstalleerd, of niet "
    "voor {2} programma's. Het tabblad Stuurprogramma's van \"ODBC-gegevensbronnen ({2})\" ({4}) toont de "
    "geïnstalleerde {2} stuurprogramma's: installeer het {2} ODBC-stuurprogramma van de database als het "
    "ontbreekt, en controleer daar de definitie van de gegevensbron."};
// Appended to kWindowsDriverNotFound, so it starts with a space too. It stays conditional because
// the error itself does not tell that a driver of the other bitness is there.
constexpr Text kWindowsDriverMaybeOfTheOtherSide{
    " If the data source was made for a {3} driver, use the {3} version of KelvarinRepairIndexes (its {3} "
    "installer).",
    " Is de gegevensbron voor een {3} stuurprogramma gemaakt, gebruik dan de {3} versie van KelvarinRepairIndexes "
    "(het {3} installatiepakket)."};
// Says the same as the table's own row for this kind, but adds the administrator's path as {4}.
// The table's texts do not use {4}, as they also serve systems without that program.
constexpr Text kWindowsDriverBitness{
    "The ODBC driver of the data source {1} is {3}, this program is {2}. Use the {3} version of "
    "KelvarinRepairIndexes (its {3} installer), or install a {2} driver for this database and define the data "
    "source with it in \"ODBC Data Sources ({2})\" ({4}).",
    "Het ODBC-stuurprogramma van de gegevensbron {1} is {3}, dit programma is {2}. Gebruik de {3} versie van "
    "KelvarinRepairIndexes (het {3} installatiepakket), of installeer een {2} stuurprogramma voor deze database "
    "en definieer de gegevensbron daarmee in \"ODBC-gegevensbronnen ({2})\" ({4})."};

// The two forms are put into the middle of sentences as {2} and {3}, so each language needs its
// own spelling of them.
constexpr Text kBits64{"64-bit", "64-bits"};
constexpr Text kBits32{"32-bit", "32-bits"};

// The administrator of a bitness: the 64-bit one and, on a 32-bit Windows,
// the 32-bit one in System32; the 32-bit one of a 64-bit Windows in SysWOW64.
const char* AdministratorOf(const Platform& platform) {
  // For a 32-bit program, having another side at all means that Windows is 64-bit. So 32 bits with
  // kNotDefined gives the SysWOW64 path, 32 bits with kNone gives System32, and a 64-bit program
  // gets System32 whatever the lookup said.
  return platform.bits == 32 && platform.dsn_on_other_side != Platform::OtherSide::kNone
             ? "%WINDIR%\\SysWOW64\\odbcad32.exe"
             : "%WINDIR%\\System32\\odbcad32.exe";
}

// Windows' advice for the data source and its driver; empty for the other
// kinds, whose advice is the same everywhere.
std::string WindowsAdvice(Kind kind, const Platform& platform) {
  // Only texts are joined here, with their placeholders still in them; KindAdvice fills the whole
  // afterwards. A placeholder used in an added sentence must therefore mean the same as in the
  // first one.
  std::string text;
  const bool other_side = platform.dsn_on_other_side != Platform::OtherSide::kNone;
  switch (kind) {
    case Kind::kDataSourceNotFound:
      text = language::Say(kWindowsDataSourceNotFound);
      // For kNotDefined and kNone nothing is added: there the other version of the program would
      // be no help as far as system DSNs go.
      if (platform.dsn_on_other_side == Platform::OtherSide::kDefined) {
        text += language::Say(kWindowsDataSourceOnTheOtherSide);
      } else if (platform.dsn_on_other_side == Platform::OtherSide::kUnknown) {
        text += language::Say(kWindowsDataSourceMaybeOnTheOtherSide);
      }
      return text;
    case Kind::kDriverNotFound:
      text = language::Say(kWindowsDriverNotFound);
      // Added for kNotDefined as well, unlike the hints above. The lookup covers system DSNs only,
      // so a user DSN made for a driver of the other bitness would not show up in it.
      if (other_side) text += language::Say(kWindowsDriverMaybeOfTheOtherSide);
      return text;
    case Kind::kDriverBitness:
      return language::Say(kWindowsDriverBitness);
    default:
      // The empty string is the signal to KindAdvice to go on to the table, so a kind handled
      // above must not return one.
      return {};
  }
}

// Returns a reference into the constant table, so nothing is copied. With kConflict, a check finds
// its own text empty, then the repair's, and ends at the connect text, while an undo has a text of
// its own. The result may still be an empty Text, which the caller has to test for.
const Text& Chosen(const KindText& text, bool at_connect, FailedAction action) {
  if (at_connect) return text.connect;
  // Settled before the switch because it is the fallback of both the check and the undo. An undo
  // without its own text thus gets the repair's and never the check's.
  const Text& repair = text.repair.en != nullptr ? text.repair : text.connect;
  switch (action) {
    case FailedAction::kCheck:
    // An undo's check only looks, as a plain check does, and shares its advice; its text is not
    // taken from the undo member.
    case FailedAction::kUndoCheck:
      return text.check.en != nullptr ? text.check : repair;
    case FailedAction::kUndo:
      return text.undo.en != nullptr ? text.undo : repair;
    case FailedAction::kRepair:
      break;
  }
  // Stands after the switch instead of in a default, so that a compiler can still warn about an
  // action without a case, while the function returns a text for any value.
  return repair;
}

#ifdef _WIN32
// Whether the other bitness's registry view lists the data source among the
// system DSNs (user DSNs are in one place for both).
Platform::OtherSide LookUpOtherSide(const std::string& data_source) {
  BOOL wow64 = FALSE;
  // Asked only in a 32-bit program, as a 64-bit one has a 32-bit side to look at. If
  // IsWow64Process itself fails, the answer is the same as on a 32-bit Windows: no other side, and
  // so no hint about it.
  if (sizeof(void*) == 4 && (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64)) {
    return Platform::OtherSide::kNone;  // a 32-bit Windows: no 64-bit side
  }
  // Asks for the view opposite to the program's own. Without this flag Windows would show a
  // program the key of its own bitness, and the lookup would answer the wrong question.
  const REGSAM view = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  HKEY key = nullptr;
  // The result code is carried through to the end of the function: the value is queried only if
  // the key opened, and otherwise the reason it did not open decides the answer.
  LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources", 0,
                          KEY_QUERY_VALUE | view, &key);
  if (rc == ERROR_SUCCESS) {
    // The data sources are the names of the values under this key. Type, data and size are all
    // passed as null because only the existence of the name matters.
    rc = RegQueryValueExW(key, win32::WideFromUtf8(data_source).c_str(), nullptr, nullptr, nullptr, nullptr);
    // The result of closing is not stored in rc, which must keep the answer of the query for the
    // tests below.
    RegCloseKey(key);
  }
  if (rc == ERROR_SUCCESS) return Platform::OtherSide::kDefined;
  // A missing key and a missing value both come back as ERROR_FILE_NOT_FOUND, and both mean that
  // the data source is not listed there. Any other code, such as a denied access, proves nothing
  // either way and becomes kUnknown, which leads to the advice that starts with "If".
  return rc == ERROR_FILE_NOT_FOUND ? Platform::OtherSide::kNotDefined : Platform::OtherSide::kUnknown;
}
#endif

}  // namespace

// On Windows each call reads the registry again, so a data source defined in the meantime is seen
// by the next one. Elsewhere the name is not used, and the members not set here keep the defaults
// of Platform.
Platform ThisPlatform(const std::string& data_source) {
  Platform platform;
  // The size of a pointer gives the bitness of this program, not of the system. That is the one
  // that counts, since a driver is loaded into the program's own process.
  platform.bits = sizeof(void*) == 8 ? 64 : 32;
#ifdef _WIN32
  platform.system = Platform::System::kWindows;
  platform.dsn_on_other_side = LookUpOtherSide(data_source);
#else
  (void)data_source;
#endif
  return platform;
}

const char* KindName(Kind kind) { return TextOf(kind).name; }

// Takes the platform as an argument instead of finding it out, so the advice for any combination
// of system, bitness and lookup result can be produced on any computer. Apart from that it depends
// on the run's language and the default connection settings.
std::string KindAdvice(Kind kind, bool at_connect, FailedAction action, const Platform& platform) {
  std::string advice;
  // Tried first, and for the three kinds it covers it replaces the table's text whole. For those
  // kinds at_connect and action make no difference on Windows.
  if (platform.system == Platform::System::kWindows) advice = WindowsAdvice(kind, platform);
  if (advice.empty()) {
    const Text& text = Chosen(TextOf(kind), at_connect, action);
    // Happens for kConnect, kConstraint and kOther, whose rows hold no text at all. A caller must
    // therefore be ready for an empty advice.
    if (text.en == nullptr) return {};
    advice = language::Say(text);
  }
  std::string dsn(1, '"');
  // The name comes from a default-constructed ConnectionSettings and not from the caller, so the
  // advice names that data source even if the platform was looked up for another one.
  dsn += ConnectionSettings{}.DataSource;
  dsn += '"';
  const bool own64 = platform.bits == 64;
  // The order of the arguments is that of the numbers {1} to {4} in the texts. For a 32-bit
  // program in English, {2} becomes "32-bit" and {3} "64-bit"; a 64-bit program gets them the
  // other way round. The path is passed on every system, but only the Windows texts use it.
  return language::Fill(advice, {dsn, language::Say(own64 ? kBits64 : kBits32), language::Say(own64 ? kBits32 : kBits64),
                                 AdministratorOf(platform)});
}

// A shorter form for the computer the program runs on. Its flag can tell only a check from a
// repair; for the advice of an undo or its check, the form with FailedAction is needed.
std::string KindAdvice(Kind kind, bool at_connect, bool for_check) {
  return KindAdvice(kind, at_connect, for_check ? FailedAction::kCheck : FailedAction::kRepair, ThisPlatform());
}

}  // namespace ui
