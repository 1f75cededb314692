/*
 * Holds the wording of the data layer's errors as compile-time pairs, English first and Dutch
 * second. Both halves of a pair use the same placeholder numbers for the same values, so one list
 * of arguments serves either language. Some entries are fragments that carry their own leading or
 * trailing space and punctuation, made to be joined; others are phrases shaped to fill a
 * placeholder of another entry. A changed number, space or closing colon therefore shows in the
 * joined text, and has to be changed in both halves.
 */
#ifndef KRI_ODBC_DETAIL_TEXTS_H_
#define KRI_ODBC_DETAIL_TEXTS_H_

// The data layer's own texts, in both languages: the parts of an error's
// text (error.cpp), the operations it names and the layer's own reasons.
// Each is taken in this run's language when the error is made. SQL,
// SQLSTATEs, names of columns and tables, and the drivers' own messages are
// no part of them and pass as they are.

#include "language/language.h"

namespace odbc::detail::texts {

using language::Text;

// An error's text: "{operation} on table {table} failed: [{sqlstate}]
// (native {code}) {message} (statement: {sql})".
inline constexpr Text kFailedOnTable{"{1} on table {2} failed: ", "{1} op tabel {2} is mislukt: "};
// For a failure that concerns no one table. It ends in a colon and a space, so that the SQLSTATE
// or a reason can follow directly.
inline constexpr Text kFailed{"{1} failed: ", "{1} is mislukt: "};
// The trailing space parts the code from the message after it; without it the two would run
// together.
inline constexpr Text kNative{"(native {1}) ", "(foutnummer {1}) "};
// Has no space or bracket around it, so that it can stand where the driver's message would.
inline constexpr Text kNoDiagnostic{"no diagnostic from the driver", "het stuurprogramma gaf geen melding"};
// Comes last in an error's text, hence the leading space and no trailing one.
inline constexpr Text kStatement{" (statement: {1})", " (opdracht: {1})"};
// The brackets set this remark apart from a driver's own words, which pass untranslated.
inline constexpr Text kMessageUnreadable{"(the driver's message could not be read as text)",
                                         "(de melding van het stuurprogramma kon niet als tekst worden gelezen)"};
// Fits the place of "[{sqlstate}] " and so ends in a space as that does.
inline constexpr Text kSqlstateUnreadable{"(the driver's SQLSTATE could not be read) ",
                                          "(de SQLSTATE van het stuurprogramma kon niet worden gelezen) "};
inline constexpr Text kDriverDescription{"driver {1}, DBMS {2}", "stuurprogramma {1}, DBMS {2}"};
// Bracketed, so that a sentence stays complete where a value was not supplied, and the words are
// not taken for the value.
inline constexpr Text kNotTold{"(not told)", "(niet opgegeven)"};

// The operations.
inline constexpr Text kConnectTo{"Connect to data source {1}", "Verbinden met gegevensbron {1}"};
// The quotes around the user keep an empty name, or one with spaces, visible in the text.
inline constexpr Text kConnectToAsUser{"Connect to data source {1} as user \"{2}\"",
                                       "Verbinden met gegevensbron {1} als gebruiker \"{2}\""};
// Stands in for the connection string itself, which can hold a password and would otherwise be
// carried into the error's text.
inline constexpr Text kConnectionStringWithheld{"(connection string withheld)",
                                                "(verbindingstekst niet getoond)"};
// Operations are noun phrases, not sentences, because they fill {1} of "{1} failed: ". The Dutch
// "is mislukt" is singular, so a new phrase has to read as a singular there.
inline constexpr Text kSetup{"Setup of the connection to data source {1}",
                             "Instellen van de verbinding met gegevensbron {1}"};
inline constexpr Text kDriverOfConnection{"Driver of the connection", "Stuurprogramma van de verbinding"};
inline constexpr Text kIdentityOfDatabase{"Identity of the database", "Identiteit van de database"};
inline constexpr Text kReadOnlyMode{"Read-only mode of the connection", "Alleen-lezen-modus van de verbinding"};
inline constexpr Text kCloseConnection{"Close of the connection", "Sluiten van de verbinding"};
inline constexpr Text kUseConnection{"Use of the connection", "Gebruik van de verbinding"};
inline constexpr Text kAllocateEnvironment{"Allocation of the ODBC environment", "Aanmaken van de ODBC-omgeving"};
// This probe settles whether text is read as UTF-16 or in the driver's narrow encoding. It is made
// once per connection, so its failure concerns the connection and not some column.
inline constexpr Text kProbeWideText{"Probe of the driver's wide text",
                                     "Onderzoek van de brede tekst van het stuurprogramma"};
// The answer steers how SQLite is read: without 64-bit integers no column counts as an integer
// column, and all go through quote() as text.
inline constexpr Text kProbeBigint{"Probe of the driver's 64-bit integers",
                                   "Onderzoek van de 64-bits gehele getallen van het stuurprogramma"};
inline constexpr Text kProbeServerVersion{"Probe of the server's version", "Onderzoek van de versie van de server"};
inline constexpr Text kProbeComparisons{"Probe of the driver's integer comparisons",
                                        "Onderzoek van de vergelijkingen van gehele getallen door het stuurprogramma"};
inline constexpr Text kOpenRecordset{"Open of the record set", "Openen van de recordset"};
inline constexpr Text kLookupField{"Lookup of a field", "Opzoeken van een veld"};
// The form without a name is for a failure where the field cannot be named, the next one for where
// it can; the two for writing divide the same way.
inline constexpr Text kReadAField{"Read of a field", "Lezen van een veld"};
inline constexpr Text kReadField{"Read of field {1}", "Lezen van veld {1}"};
inline constexpr Text kWriteAField{"Write of a field", "Schrijven van een veld"};
inline constexpr Text kWriteField{"Write of field {1}", "Schrijven van veld {1}"};
inline constexpr Text kUpdateCurrentRow{"Update of the current row", "Opslaan van de huidige rij"};
inline constexpr Text kUpdateRecordset{"Update of the record set", "Opslaan in de recordset"};
// RecordCount, EOF, MoveNext and the like are identifiers that callers write in code, so they are
// the same in both languages and only the words around them are translated.
inline constexpr Text kRecordCount{"RecordCount of the record set", "RecordCount van de recordset"};
inline constexpr Text kEof{"EOF of the record set", "EOF van de recordset"};
inline constexpr Text kFields{"Fields of the record set", "Fields van de recordset"};
inline constexpr Text kMoveNext{"MoveNext of the record set", "MoveNext van de recordset"};
inline constexpr Text kIdentityColumns{"IdentityColumns of the record set", "IdentityColumns van de recordset"};
inline constexpr Text kUpdateFoundValuesHeld{"UpdateFoundValuesHeld of the record set",
                                             "UpdateFoundValuesHeld van de recordset"};
inline constexpr Text kIdentityIsValues{"IdentityIsValues of the record set", "IdentityIsValues van de recordset"};
inline constexpr Text kIdentityValue{"IdentityValue of the record set", "IdentityValue van de recordset"};
inline constexpr Text kIdentityProvesRow{"IdentityProvesRow of the record set",
                                         "IdentityProvesRow van de recordset"};
inline constexpr Text kCancelUpdate{"CancelUpdate of the record set", "CancelUpdate van de recordset"};
inline constexpr Text kCloseRecordset{"Close of the record set", "Sluiten van de recordset"};
// What an operation was doing when it failed, after a colon.
inline constexpr Text kStep{"{1}: {2}", "{1}: {2}"};
// Wraps an operation and yields an operation again, so it still fits "{1} failed: ", as in
// "MoveNext of the record set (at row 12) failed: ".
inline constexpr Text kAtRow{"{1} (at row {2})", "{1} (bij rij {2})"};
// Phrases for {2} of the step text begin in lower case because they follow its colon: "Open of the
// record set: the transaction that carries the wait bounds".
inline constexpr Text kBoundsTransaction{"the transaction that carries the wait bounds",
                                         "de transactie die de wachttijden begrenst"};
// On SQLite this transaction spans both the search for integer columns and the read of the rows,
// so that what the first learnt still holds for the second.
inline constexpr Text kReadTransaction{"the transaction of the selection's read",
                                       "de transactie waarin de selectie wordt gelezen"};
inline constexpr Text kRowTransaction{"the row's own transaction", "de eigen transactie van de rij"};
inline constexpr Text kSessionBounds{"the session's wait bounds for the read",
                                     "de wachttijden van de sessie voor het lezen"};

// The layer's own reasons.
inline constexpr Text kConnectionNotOpen{"the connection is not open", "de verbinding is niet open"};
inline constexpr Text kConnectionAlreadyOpen{"the connection is already open", "de verbinding is al open"};
inline constexpr Text kNotADataSourceName{"that is not the name of an ODBC data source",
                                          "dat is niet de naam van een ODBC-gegevensbron"};
// The accepted value is written into the wording and only the refused one is filled in. If the
// check came to accept another value, both languages would have to change with it.
inline constexpr Text kOnlySynchronousOpen{"only a synchronous open (options -1) is supported, not options {1}",
                                           "alleen synchroon openen (options -1) wordt ondersteund, niet options {1}"};
inline constexpr Text kDriverManagerNotInitialised{
    "the ODBC driver manager could not be initialised",
    "het ODBC-stuurprogrammabeheer (driver manager) kon niet worden gestart"};
// Ends in a semicolon and a space, so further text has to follow it. Under statement pooling a
// server connection is held for one statement at a time, so a transaction of several statements
// cannot live there.
inline constexpr Text kPoolerEndedConnection{
    "the connection ended when a transaction began: a connection pooler in front of the server that refuses "
    "transactions (statement pooling, pgbouncer's pool_mode = statement) ends it so; ",
    "de verbinding werd verbroken toen een transactie begon: zo verbreekt een connection pooler voor de server die "
    "geen transacties toelaat (statement pooling, pool_mode = statement van pgbouncer) haar; "};
// SET LOCAL lasts until its transaction ends, which is why the wait bounds need a transaction at
// all. The text speaks of two refusals, the form with both timeouts and the one with
// statement_timeout alone, so it is true only after both were tried. It too ends open, for more
// text to follow.
inline constexpr Text kSetLocalRefused{
    "the database, which calls itself {1} {2}, refused the transaction with SET LOCAL lock_timeout and "
    "statement_timeout (and the one with SET LOCAL statement_timeout alone) by which the program bounds every wait "
    "on PostgreSQL; without it the program reads and writes nothing there, and nothing was done; ",
    "de database, die zich {1} {2} noemt, weigerde de transactie met SET LOCAL lock_timeout en statement_timeout "
    "(en die met alleen SET LOCAL statement_timeout) waarmee het programma elke wachttijd op PostgreSQL begrenst; "
    "zonder die transactie leest en schrijft het programma daar niets, en er is niets gedaan; "};
inline constexpr Text kNoColumnNamed{"the record set has no column named {1}",
                                     "de recordset heeft geen kolom met de naam {1}"};
// {1} is the count found and {2} the count asked for; swapped, the sentence would still read well
// but say the opposite.
inline constexpr Text kColumnsNot{
    "the record set has {1} columns, not {2}",
    "de recordset heeft {1} kolommen, niet {2}"};
inline constexpr Text kRecordsetNotOpen{"the record set is not open", "de recordset is niet open"};
inline constexpr Text kRecordsetAlreadyOpen{"the record set is already open", "de recordset is al open"};
inline constexpr Text kTooManyRows{"the selection holds more rows than a record set can count",
                                   "de selectie bevat meer rijen dan een recordset kan tellen"};
// With 4 columns reported for a list of 3, positions and names no longer match for certain, and a
// value could land under another column's name.
inline constexpr Text kResultColumnsForSelectList{"the driver reported {1} result columns for a select list of {2}",
                                                  "het stuurprogramma meldde {1} resultaatkolommen voor een "
                                                  "selectielijst van {2}"};
// In SQL a null equals nothing, so a row with a null in its key could not be found again by
// comparing the key.
inline constexpr Text kNullInKey{"the driver read a null in the table's key",
                                 "het stuurprogramma las een null in de sleutel van de tabel"};
// Cursor type, lock type and options come in this order, and {1} to {3} take the refused values in
// the same order: "not 0, 3, -1" shows that the cursor type is the one at odds.
inline constexpr Text kOnlyKeysetCursor{
    "only a keyset cursor (1) with optimistic locking (3) and options -1 is supported, not {1}, {2}, {3}",
    "alleen een keyset-cursor (1) met optimistische vergrendeling (3) en options -1 wordt ondersteund, niet {1}, {2}, "
    "{3}"};
// {1} takes a reason from the group on statements further down, as in "row by row: FROM must name
// one table". Those reasons therefore begin in lower case and have no full stop.
inline constexpr Text kNotWritableRowByRow{"the statement cannot be opened for writing row by row: {1}",
                                           "de opdracht kan niet worden geopend om rij voor rij te schrijven: {1}"};
inline constexpr Text kNoCurrentRow{"there is no current row: the walk is at its end",
                                    "er is geen huidige rij: de doorloop is aan zijn eind"};
// For a step beyond the end; the text before it is for an access that needs a row when there is
// none.
inline constexpr Text kWalkAtEnd{"the walk is already at its end", "de doorloop is al aan zijn eind"};
inline constexpr Text kNoSuchIdentity{
    "there is no such row or identity column",
    "die rij of identiteitskolom is er niet"};
// {4} takes a reason why the column would not hold the value; many of those open with "its type"
// and so read on from "column {3}: ". The closing words say that nothing was written, so the text
// is true only of a check made before the write.
inline constexpr Text kRowCannotTake{
    "the row {1} cannot take the value {2} in column {3}: {4}; nothing was written to the row",
    "de rij {1} kan de waarde {2} in kolom {3} niet bevatten: {4}; er is niets naar de rij geschreven"};
// Also names what the value belongs to, as {3}. That moves the column to {4} and the reason to
// {5}, so the arguments of the shorter form do not fit here.
inline constexpr Text kRowCannotTakeOf{"the row {1} cannot take the value {2} of {3} in column {4}: {5}; nothing was "
                                       "written to the row",
                                       "de rij {1} kan de waarde {2} van {3} in kolom {4} niet bevatten: {5}; er is "
                                       "niets naar de rij geschreven"};
// Not a fault of one row: the setting makes new transactions read-only and a standby takes no
// writes, so trying the next row would end the same way.
inline constexpr Text kDatabaseReadOnly{
    "the database makes every transaction read-only (default_transaction_read_only, or a standby server): no row can "
    "be written, and none was",
    "de database maakt elke transactie alleen-lezen (default_transaction_read_only, of een standby-server): er kan "
    "geen rij worden geschreven, en er is er geen geschreven"};
// The count to expect is the sum of {2} and {3}: 5 columns with 2 companions make 7 result
// columns.
inline constexpr Text kResultColumnsForCompanions{
    "the driver reported {1} result columns for {2} columns and {3} quote() companions",
    "het stuurprogramma meldde {1} resultaatkolommen voor {2} kolommen en {3} bijbehorende quote()-kolommen"};
// Fits a spelling that ParseQuoted refuses, such as X'ABC' with its odd number of digits. {2} has
// no quotes around it here, as a text brings its own.
inline constexpr Text kNoQuotedValue{"the driver spelled a value of column {1} as {2}, which is no value as quote() "
                                     "spells one",
                                     "het stuurprogramma schreef een waarde van kolom {1} als {2}, wat geen waarde is "
                                     "zoals quote() die schrijft"};
// The quotes around {2} make an empty or blank spelling visible.
inline constexpr Text kNoInteger{"the driver spelled a value of integer column {1} as '{2}', which is no integer",
                                 "het stuurprogramma schreef een waarde van de kolom {1} met gehele getallen als "
                                 "'{2}', wat geen geheel getal is"};
// A block cannot hold more rows than its size: a loop that believed 120 rows in a block of 100
// would read past its end.
inline constexpr Text kRowsFetchedIntoBlock{"the driver reported {1} rows fetched into a block of {2}",
                                            "het stuurprogramma meldde {1} opgehaalde rijen in een blok van {2}"};
// ODBC gives a status for each row of a block, so one row can be bad although the fetch as a whole
// succeeded. {1} is that status as a number.
inline constexpr Text kRowStatus{"the driver fetched the row with status {1}",
                                 "het stuurprogramma haalde de rij op met status {1}"};
// A buffer the driver leaves untouched still holds what was in it before, which could otherwise
// pass for this row's value.
inline constexpr Text kValueNotWritten{"the driver fetched a row without writing the value of column {1}",
                                       "het stuurprogramma haalde een rij op zonder de waarde van kolom {1} te "
                                       "schrijven"};
// A ctid is the row's physical place, and an UPDATE in PostgreSQL writes a new version of the row
// at another place. RETURNING hands back the new ctid in the same statement; the old one would no
// longer lead to the row.
inline constexpr Text kReturningRefused{
    "the database, which calls itself {1} {2}, refused UPDATE ... RETURNING, by which a row told apart by its ctid is "
    "found again after its write; nothing was written to the row; ",
    "de database, die zich {1} {2} noemt, weigerde UPDATE ... RETURNING, waarmee een rij die aan haar ctid wordt "
    "herkend na het schrijven wordt teruggevonden; er is niets naar de rij geschreven; "};
// Covers 0 as well as 2 or more. It does not say whether the change was undone, so a caller that
// knows has to add it.
inline constexpr Text kUpdateChangedRows{"the update changed {1} rows where it was to change one",
                                         "de update wijzigde {1} rijen waar hij er één moest wijzigen"};
// Begins with a colon because it continues a sentence: "the update changed 2 rows where it was to
// change one: the table has no primary key, ...". {1} counts the rows that held the same values.
inline constexpr Text kNoKeyToTellRows{
    ": the table has no primary key, no unique index of columns that hold no null, and the driver names no row id, so "
    "the row could be told apart only by the values it was read with, which {1} rows held",
    ": de tabel heeft geen primaire sleutel, geen unieke index van kolommen zonder null, en het stuurprogramma noemt "
    "geen rij-id, dus de rij kon alleen worden herkend aan de waarden waarmee hij gelezen was, en die hadden {1} "
    "rijen"};
inline constexpr Text kRowNotFound{"(row not found)", "(rij niet gevonden)"};
// Belongs to a check after the write: unlike the refusals that end in "nothing was written", it
// tells the user that the row did change. The two kinds must not be exchanged.
inline constexpr Text kReadBackDiffers{
    "the row was written, but reading it back it holds {1}, not the value written; the row was changed by that write",
    "de rij is geschreven, maar bij teruglezen bevat hij {1}, niet de geschreven waarde; de rij is door dat schrijven "
    "gewijzigd"};
// Without a key, a row that is not found may have been changed or deleted, or may hold a value
// that does not compare equal as the driver passes it, such as a rounded floating-point number.
// The wording leaves all of these open; the two texts after it blame another user outright and
// need firmer grounds.
inline constexpr Text kNoRowHoldsValues{
    "no row was found that holds the values the row was read with: another user changed or deleted it since it was "
    "read (or the driver did not find it by those values; the table has no key to tell); nothing was written to it",
    "er is geen rij gevonden die de waarden bevat waarmee de rij gelezen was: een andere gebruiker heeft hem "
    "gewijzigd of verwijderd nadat hij gelezen was (of het stuurprogramma vond hem niet aan die waarden; de tabel "
    "heeft geen sleutel om dat te zeggen); er is niets naar hem geschreven"};
// Says "changed" alone, so the row must be known to exist still; the next text is for where a
// deletion is possible too.
inline constexpr Text kRowChanged{"the row was changed by another user since it was read; nothing was written to it",
                                  "de rij is door een andere gebruiker gewijzigd nadat hij gelezen was; er is niets "
                                  "naar hem geschreven"};
inline constexpr Text kRowChangedOrDeleted{"the row was changed or deleted by another user since it was read; "
                                           "nothing was written to it",
                                           "de rij is door een andere gebruiker gewijzigd of verwijderd nadat hij "
                                           "gelezen was; er is niets naar hem geschreven"};
// Rules out another user, which takes a second read of the row by its identity with the old values
// still there. What remains is how the values were passed, hence the driver in {1} and the
// bindings in {2}.
inline constexpr Text kDriverDidNotFindRow{
    "the driver ({1}) did not find the row by the values it was given, though the row, read again by its identity, "
    "still holds the values it was read with: no other user changed it. The parameters were bound as {2}; nothing was "
    "written to the row",
    "het stuurprogramma ({1}) vond de rij niet aan de waarden die het kreeg, hoewel de rij, opnieuw gelezen aan zijn "
    "identiteit, nog de waarden bevat waarmee hij gelezen was: geen andere gebruiker heeft hem gewijzigd. De "
    "parameters waren gebonden als {2}; er is niets naar de rij geschreven"};

// Why a statement cannot be written back row by row.
inline constexpr Text kNotSelect{"the statement does not begin with SELECT", "de opdracht begint niet met SELECT"};
// An expression such as a + 1 has no column of its own to write a new value to.
inline constexpr Text kPlainColumns{"each item of the select list must be a plain column name",
                                    "elk onderdeel van de selectielijst moet een gewone kolomnaam zijn"};
// One row of a DISTINCT result may stand for several rows of the table, so a write would have no
// single target.
inline constexpr Text kDistinct{"a SELECT DISTINCT cannot be written back row by row",
                                "een SELECT DISTINCT kan niet rij voor rij worden teruggeschreven"};
inline constexpr Text kOneTable{"FROM must name one table", "FROM moet één tabel noemen"};
// WHERE and ORDER BY pick and arrange rows of the table; a join or a GROUP BY makes rows that are
// no longer one row of it.
inline constexpr Text kOnlyWhereOrder{"only a WHERE or ORDER BY clause may follow the table name",
                                      "alleen een WHERE- of ORDER BY-clausule mag op de tabelnaam volgen"};
inline constexpr Text kSeveralStatements{"the text holds more than one statement",
                                         "de tekst bevat meer dan één opdracht"};
// {1} takes the SQL keyword, which is not translated: "a HAVING clause", "een HAVING-clausule".
inline constexpr Text kClauseNotSupported{"a {1} clause is not supported", "een {1}-clausule wordt niet ondersteund"};
// With a quote left open it cannot be told where the literal ends and a keyword such as WHERE
// counts again.
inline constexpr Text kUnclosedQuote{"the text holds an unclosed quote",
                                     "de tekst bevat een aanhalingsteken dat niet wordt gesloten"};

// Why a column would not hold a value exactly.
inline constexpr Text kAffinityWouldStore{"its declared type gives it {1} affinity, so SQLite would have stored {2}, "
                                          "not {3}",
                                          "het opgegeven type geeft de kolom {1}-affiniteit, dus SQLite zou {2} hebben "
                                          "opgeslagen, niet {3}"};
// This and the next two name a value together with its kind, for where the kind is the difference:
// the text '12' under INTEGER affinity gives "SQLite would have stored the integer 12, not the
// text '12'".
inline constexpr Text kTheInteger{"the integer {1}", "het gehele getal {1}"};
inline constexpr Text kTheReal{"the real {1}", "het reële getal {1}"};
inline constexpr Text kTheText{"the text '{1}'", "de tekst '{1}'"};
inline constexpr Text kNoDecimalNumber{"a value of that kind ({1}) is no decimal number",
                                       "een waarde van die soort ({1}) is geen decimaal getal"};
// Without the number of digits it cannot be worked out whether a value fits, so this is a reason
// of its own and not a claim that the value is too large.
inline constexpr Text kDecimalDigitsUnknown{"the driver did not say how many digits its decimal type holds",
                                            "het stuurprogramma gaf niet op hoeveel cijfers zijn decimale type bevat"};
// Of 5 digits with 2 after the point, 3 are left before it: 999.99 fits and 1000 does not.
inline constexpr Text kDecimalTooFew{
    "its type is a decimal of {1} digits, {2} of them after the point, too few for {3}",
    "het type is een decimaal getal van {1} cijfers, waarvan {2} na de komma, te weinig voor {3}"};
inline constexpr Text kDecimalWouldHold{"its type is a decimal of {1} digits, {2} of them after the point, so it would "
                                        "have held {3}, not {4}",
                                        "het type is een decimaal getal van {1} cijfers, waarvan {2} na de komma, dus "
                                        "de kolom zou {3} hebben bevat, niet {4}"};
inline constexpr Text kNoNegative{"its type holds no negative number, not {1}",
                                  "het type bevat geen negatief getal, niet {1}"};
// A write to such a type can succeed and still store something else, so an error from the database
// cannot be relied on to reveal it. {2} follows the closing colon.
inline constexpr Text kUnusualType{
    "its type {1} is no plain integer, decimal, floating-point, text or binary type, and may hold another value than "
    "the one written (as a YEAR turns 50 into 2050, a SET or ENUM an integer into a member's name); keys of such a "
    "column are not repaired: {2}",
    "het type {1} is geen gewoon type voor gehele getallen, decimale getallen, drijvende-kommagetallen, tekst of "
    "binaire gegevens, en kan een andere waarde bevatten dan de geschreven waarde (zoals een YEAR 50 in 2050 "
    "verandert, een SET of ENUM een geheel getal in de naam van een element); sleutels van zo'n kolom worden niet "
    "gerepareerd: {2}"};
// {1} takes one of the four kind phrases that follow, as in "no value of that kind (a real): 1.5".
// They carry their own article where the language needs one.
inline constexpr Text kNoValueOfThatKind{"its type takes no value of that kind ({1}): {2}",
                                         "het type neemt geen waarde van die soort aan ({1}): {2}"};
inline constexpr Text kKindText{"text", "tekst"};
inline constexpr Text kKindReal{"a real", "een reëel getal"};
inline constexpr Text kKindBinary{"binary data", "binaire gegevens"};
inline constexpr Text kKindInteger{"an integer", "een geheel getal"};
// Examples are 1.5, which has a fraction, and 18446744073709551616, one more than 64 bits can
// count even without a sign.
inline constexpr Text kIntegerNoFraction{
    "its type is an integer type, which holds no fraction and no more than 64 bits, not {1}",
    "het type is een type voor gehele getallen, dat geen breuk en niet meer dan 64 bits bevat, niet {1}"};
// For a type of 0 to 255 and the value 300 it reads "would have held 255 or refused the row, not
// 300": some databases clamp to the nearest bound and others raise an error, and the wording
// covers both.
inline constexpr Text kIntegerRange{"its integer type holds {1} to {2}, so it would have held {3} or refused the row, "
                                    "not {4}",
                                    "het type voor gehele getallen bevat {1} tot en met {2}, dus de kolom zou {3} "
                                    "hebben bevat of de rij hebben geweigerd, niet {4}"};
// A double holds 53 significant bits, so 9007199254740993 would come back as 9007199254740992.
inline constexpr Text kDoublePrecision{
    "its type is double-precision floating point, so it would have held {1}, not {2}",
    "het type is een drijvende-kommagetal met dubbele precisie, dus de kolom zou {1} hebben bevat, niet {2}"};
// Single precision holds 24 significant bits, so whole numbers already go wrong at 16777217, which
// becomes 16777216.
inline constexpr Text kSinglePrecision{
    "its type is single-precision floating point, so it would have held {1}, not {2}",
    "het type is een drijvende-kommagetal met enkele precisie, dus de kolom zou {1} hebben bevat, niet {2}"};
// Joins the two phrases below into one binding, "C type 1 as SQL type 12", which suits the list of
// bindings in the text on a row the driver did not find.
inline constexpr Text kParameterType{"{1} as {2}", "{1} als {2}"};
inline constexpr Text kCType{"C type {1}", "C-type {1}"};
inline constexpr Text kSqlType{"SQL type {1}", "SQL-type {1}"};

}  // namespace odbc::detail::texts

#endif  // KRI_ODBC_DETAIL_TEXTS_H_
