/*
 * Holds message templates as pairs, English first and Dutch second, with numbered places that
 * language::Say fills from its list of arguments, counting from 1. Some are whole messages. Those
 * about one line of a journal are only the end of a sentence: the reader passes them through
 * RecordReader::Fail, which puts them in place {3} of kLineCannotBeUndone. The two languages of a
 * pair must use the same numbers for the same things, because one argument list serves both.
 * Record kinds such as end and dbms stay untranslated in the Dutch, as they are the words in the
 * file.
 */
#ifndef KRI_REPAIR_REPAIR_TEXTS_H_
#define KRI_REPAIR_REPAIR_TEXTS_H_

// The repair's own texts an operator reads, in both languages: why a
// journal cannot be made, written, read or undone, and why an undo leaves a
// row. Each is taken in this run's language when it is made. The journal's
// records themselves (their kinds, fields and values) are no part of them.

#include "language/language.h"

namespace repair_texts {

using language::Text;

// Making and writing a run's journal.
inline constexpr Text kFolderCannotBeCreated{
    "The journal of this run cannot be made: the folder {1} cannot be created ({2}). Nothing was changed in the "
    "database. Make the folder, or let the program make it, and run again.",
    "Het journaal van deze run kan niet worden gemaakt: de map {1} kan niet worden aangemaakt ({2}). Er is niets in "
    "de database gewijzigd. Maak de map aan, of laat het programma dat doen, en start opnieuw."};
// {1} is the file, {2} the reason and {3} the folder, named separately because the folder is what
// needs the write permission.
inline constexpr Text kFileCannotBeCreated{
    "The journal of this run cannot be made: {1} cannot be created ({2}). Nothing was changed in the database. Make "
    "the folder {3} writable for this user, and run again.",
    "Het journaal van deze run kan niet worden gemaakt: {1} kan niet worden aangemaakt ({2}). Er is niets in de "
    "database gewijzigd. Geef deze gebruiker schrijfrecht op de map {3}, en start opnieuw."};
// Has no place for a system error; the advice is about disk space alone.
inline constexpr Text kFirstRecordsNotWritten{
    "The journal of this run cannot be made: its first records cannot be written to {1}. Nothing was changed in the "
    "database. Free space on its disk, and run again.",
    "Het journaal van deze run kan niet worden gemaakt: de eerste regels kunnen niet naar {1} worden "
    "geschreven. Er is niets in de database gewijzigd. Maak ruimte vrij op de schijf, en start opnieuw."};
// For a journal already closed by its end record, after which the reader refuses any further whole
// record.
inline constexpr Text kTakesNoMoreEnded{
    "The journal {1} takes no more records (it has its end): the row was not written. Run again: a new run takes the "
    "keys still broken.",
    "Het journaal {1} neemt geen regels meer aan (het is afgesloten): de rij is niet geschreven. Start opnieuw: een "
    "nieuwe reparatie neemt de sleutels mee die nog kapot zijn."};
// The counterpart of kTakesNoMoreEnded for a journal that an earlier failed write has closed. Both
// tell the operator that the row itself was not written.
inline constexpr Text kTakesNoMoreBroken{
    "The journal {1} takes no more records (a write to it failed): the row was not written. Run again: a new run "
    "takes the keys still broken.",
    "Het journaal {1} neemt geen regels meer aan (schrijven ernaar is mislukt): de rij is niet geschreven. Start "
    "opnieuw: een nieuwe reparatie neemt de sleutels mee die nog kapot zijn."};
// Ends in a space, so that a sentence on the state of the file can follow it directly.
inline constexpr Text kCannotBeWritten{
    "The journal {1} cannot be written ({2}). The run stopped before its next row; the rows written before stay "
    "saved. Free space on its disk or make its folder writable, then run again: a new run takes the keys still "
    "broken. ",
    "Het journaal {1} kan niet worden geschreven ({2}). De run is gestopt voor de volgende rij; de rijen die "
    "daarvoor zijn geschreven, blijven opgeslagen. Maak ruimte vrij op de schijf of geef schrijfrecht op de map, en "
    "start daarna opnieuw: een nieuwe reparatie neemt de sleutels mee die nog kapot zijn. "};
// The good case: no line is left half written, so nothing has to be removed from the file.
inline constexpr Text kEndsWithWholeRecord{"The journal ends with its last whole record. ",
                                           "Het journaal eindigt met zijn laatste volledige regel. "};
// {1} is why the cut failed. The line has to go before records are added, because the first one
// added would otherwise run on from the broken line and be read as part of it.
inline constexpr Text kLastLineCutShort{
    "Its last line is cut short, and could not be cut off ({1}): remove that line first. ",
    "De laatste regel is afgebroken en kon niet worden verwijderd ({1}): verwijder die regel eerst. "};
// Ends in a line break, so what follows starts on a line of its own. The records must go in
// unchanged and in order: the reader counts their fields and lets a row or held record settle the
// intent just before it.
inline constexpr Text kLacksRecords{
    "It lacks the records between the two lines of dashes below; add them to its end as they are, so that --undo "
    "finds every row:\n",
    "Het mist de regels tussen de twee streepjeslijnen hieronder; voeg ze ongewijzigd aan het eind toe, zodat --undo "
    "elke rij vindt:\n"};

// Reading a journal back.
inline constexpr Text kEmpty{"The journal {1} is empty.", "Het journaal {1} is leeg."};
// "The journal ... cannot be undone: line 7 " and what is wrong with that line.
inline constexpr Text kLineCannotBeUndone{"The journal {1} cannot be undone: line {2} {3}.",
                                          "Het journaal {1} kan niet ongedaan worden gemaakt: regel {2} {3}."};
// Raised for a NUL inside a record, and for NULs at a record's start with other bytes after them.
// NULs that run to the end of the file do not raise it.
inline constexpr Text kHoldsNul{"holds a NUL character, which no journal holds",
                                "bevat een NUL-teken, dat in geen journaal staat"};
// {1} is the limit in whole megabytes, the byte count shifted right by 20 bits.
inline constexpr Text kTooLong{"is longer than {1} MB, which no journal record is",
                               "is langer dan {1} MB, wat geen regel van een journaal is"};
// For a field such as "ab"c, where a comma or line end should follow the second quote.
inline constexpr Text kTextAfterQuote{"has text after the quote that closes a field",
                                      "heeft tekst na het aanhalingsteken dat een veld sluit"};
// For a field such as ab"c. A value with a quote in it has to be quoted whole, with the inner one
// doubled: "ab""c".
inline constexpr Text kQuoteInsideField{"has a quote inside a field that does not start with one",
                                        "heeft een aanhalingsteken in een veld dat er niet mee begint"};
// Used only when a line break lies between the quote and the end of the file, and it names the
// line of the quote. Without the line break the record counts as cut short.
inline constexpr Text kQuoteNeverClosed{
    "opens a quote that is never closed: the rest of the file would be one field",
    "opent een aanhalingsteken dat nooit wordt gesloten: de rest van het bestand zou één veld zijn"};
// {1} is the field after its quotes and its leading apostrophe are taken off, so it can look
// different from the file.
inline constexpr Text kNoJournalValue{"holds {1}, which is no value of a journal",
                                      "bevat {1}, wat geen waarde van een journaal is"};
// {1} is the kind that is missing; the line reported is that of the record that came too early.
inline constexpr Text kBeforeHeaderRecord{"comes before the journal's {1} record",
                                          "komt voor de regel {1} van het journaal"};
// Covers three cases: fewer than two fields, no table record yet, and the name of another table
// than the current one.
inline constexpr Text kRowOutsideTable{"is a row outside its table's records",
                                       "is een rij buiten de regels van zijn tabel"};
// The expected count depends on the table: the fixed fields of the kind plus one for each identity
// column its table record lists.
inline constexpr Text kRowFields{"does not have the fields its table's record names",
                                 "heeft niet de velden die de regel van zijn tabel noemt"};
// Covers a wrong number of fields, another first word and the name of another program.
inline constexpr Text kNotFirstLine{"is not the first line of a journal", "is niet de eerste regel van een journaal"};
// {1} is the format as the file gives it; the reader takes 1, 2 and 3.
inline constexpr Text kUnknownFormat{"names format {1}, which this program cannot read",
                                     "noemt formaat {1}, dat dit programma niet kan lezen"};
// For whole records only: a line cut short after the end record stops the reading before this
// check.
inline constexpr Text kFollowsEnd{"follows the end record", "volgt op de regel end"};
// One text for two faults: a second record of the same kind, and a header record after the first
// table or row record.
inline constexpr Text kRepeatsHeader{"repeats the journal's {1} record, or comes too late",
                                     "herhaalt de regel {1} van het journaal, of komt te laat"};
// The kind is known, but its number of fields lies outside the range the reader allows for it.
inline constexpr Text kNoRecordOfKind{"is no {1} record", "is geen geldige regel {1}"};
// Too late means after the first record that closed the header, such as a table record.
inline constexpr Text kSecondDatabase{"is a second database record, or comes too late",
                                      "is een tweede regel database, of komt te laat"};
// Raised when the number of fields, with the kind counted, is even: 4 fields leave a name without
// its value.
inline constexpr Text kDatabasePairs{"is no database record: its fields do not come in pairs of a name and a value",
                                     "is geen geldige regel database: de velden komen niet in paren van een naam en "
                                     "een waarde"};
// For fewer than 7 fields, or a sixth field that is neither values nor key.
inline constexpr Text kNoTableRecord{"is no table record", "is geen geldige regel table"};
inline constexpr Text kDoesNotSettleIntent{"does not settle the intent of line {1} before it",
                                           "sluit niet aan op de regel intent op regel {1} ervoor"};
// A done record has 3 fields and must name the current table.
inline constexpr Text kNoDoneRecord{"is no done record of the table before it",
                                    "is geen geldige regel done van de tabel ervoor"};
// For a wrong number of fields for the journal's format, or an outcome other than finished,
// stopped or failed.
inline constexpr Text kNoEndRecord{"is no end record", "is geen geldige regel end"};
// An end record whose totals are no counts, or do not add up.
inline constexpr Text kEndNoCount{"is no end record: {1} is no count of rows",
                                  "is geen geldige regel end: {1} is geen aantal rijen"};
// Raised as soon as one table's count is more than what is left of the total, or after the last
// table when the sum falls short.
inline constexpr Text kEndTotalsDoNotAddUp{"is no end record: its tables' rows do not add up to its total",
                                           "is geen geldige regel end: de rijen van de tabellen tellen niet op tot het "
                                           "totaal"};
// The kind is set in quotes because it is arbitrary text from the file and can be empty, as it is
// for a blank line.
inline constexpr Text kUnknownKind{"is a record of the kind \"{1}\", which no journal has",
                                   "is een regel van de soort \"{1}\", die geen journaal heeft"};

// Why a journal cannot be undone; each is followed by kNothingChanged.
inline constexpr Text kNothingChanged{"{1} Nothing was changed in the database.",
                                      "{1} Er is niets in de database gewijzigd."};
// Does not say that nothing was changed; kNothingChanged takes such a reason as its {1} and adds
// that sentence.
inline constexpr Text kNotATableRepaired{
    "The journal cannot be undone: it names the table {1}, which is not one this program repairs.",
    "Het journaal kan niet ongedaan worden gemaakt: het noemt de tabel {1}, die dit programma niet repareert."};
// {1} is the column the journal names, {2} the table and {3} the key it really has.
inline constexpr Text kWrongKeyColumn{"The journal cannot be undone: it names {1} as the key of {2}, which is {3}.",
                                      "Het journaal kan niet ongedaan worden gemaakt: het noemt {1} als de sleutel van "
                                      "{2}, en dat is {3}."};
// The reader itself does not refuse a second table record with the same name.
inline constexpr Text kTableTwice{"The journal cannot be undone: it names the table {1} twice.",
                                  "Het journaal kan niet ongedaan worden gemaakt: het noemt de tabel {1} twee keer."};
// For a journal of an undo, where the old key may be any integer: 17 is a fair old key here, but
// not in the journal of a run.
inline constexpr Text kOldKeyOfUndo{
    "The journal cannot be undone: line {1} gives {2} as the old key of a row of {3}, and an undo only ever replaces "
    "an integer or null. The journal was edited or damaged.",
    "Het journaal kan niet ongedaan worden gemaakt: regel {1} geeft {2} als de oude sleutel van een rij van {3}, en "
    "een ongedaanmaking vervangt alleen een geheel getal of null. Het journaal is bewerkt of beschadigd."};
// The stricter rule, for a journal of a run: only 0 or null can have been replaced.
inline constexpr Text kOldKeyOfRun{
    "The journal cannot be undone: line {1} gives {2} as the old key of a row of {3}, and a run only ever replaces a "
    "key of 0 or null. The journal was edited or damaged.",
    "Het journaal kan niet ongedaan worden gemaakt: regel {1} geeft {2} als de oude sleutel van een rij van {3}, en "
    "een reparatie vervangt alleen een sleutel die 0 of null is. Het journaal is bewerkt of beschadigd."};
// Shows a value by its beginning and a number of characters, so that a long one does not swamp the
// message around it.
inline constexpr Text kCharacters{"{1}... ({2} characters)", "{1}... ({2} tekens)"};
// The reader demands a dbms record only before a table record, so a journal that stops earlier can
// be read and still lack one.
inline constexpr Text kNoDbmsRecord{
    "The journal cannot be undone: it has no dbms record, so it cannot be told which engine it was written on.",
    "Het journaal kan niet ongedaan worden gemaakt: het heeft geen regel dbms, dus is niet te zeggen op welke "
    "database-engine het is geschreven."};
// The database record is optional to the reader, which only leaves has_database unset. An undo
// needs it as proof of the right database, hence the advice to put rows back by hand.
inline constexpr Text kNoDatabaseRecord{
    "The journal cannot be undone: it has no database record (a journal of an older version of this program, or cut "
    "short before it connected), so it cannot be proven to belong to the database the data source {1} reaches. Its "
    "rows can be put back by hand, after checking that it is the database the run repaired.",
    "Het journaal kan niet ongedaan worden gemaakt: het heeft geen regel database (een journaal van een oudere versie "
    "van dit programma, of afgebroken voordat de verbinding er was), dus is niet te bewijzen dat het hoort bij de "
    "database die de gegevensbron {1} bereikt. De rijen kunnen met de hand worden teruggezet, na controle dat het de "
    "database is die de reparatie heeft gerepareerd."};
// {1} is the engine in the journal, {2} the data source and {3} the engine it reaches now.
inline constexpr Text kOtherDbms{
    "The journal cannot be undone here: it was written on {1}, and the data source {2} reaches {3}.",
    "Het journaal kan hier niet ongedaan worden gemaakt: het is geschreven op {1}, en de gegevensbron {2} bereikt "
    "{3}."};
// The same order of places as kOtherDbms, for two databases instead of two engines.
inline constexpr Text kOtherDatabase{
    "The journal cannot be undone here: it was written on the database {1}, and the data source {2} reaches the "
    "database {3}. Undo a journal on the database its run repaired.",
    "Het journaal kan hier niet ongedaan worden gemaakt: het is geschreven op de database {1}, en de gegevensbron {2} "
    "bereikt de database {3}. Maak een journaal ongedaan op de database die de reparatie heeft gerepareerd."};
// The round brackets set it apart from a real name or value in the same place.
inline constexpr Text kNothing{"(nothing)", "(niets)"};
// {2} is what told the rows apart at the first reading and {3} at the second. It vouches for this
// one table only, as the undo may have written to tables before it.
inline constexpr Text kIdentityChangedDuringUndo{
    "The undo stopped before {1}: the rows of that table were told apart by {2} when the undo read it, and by {3} "
    "when it read it again (the driver's catalog answered otherwise, or the table was changed meanwhile). Nothing was "
    "written to that table; run the undo again.",
    "Het ongedaan maken is gestopt voor {1}: de rijen van die tabel werden herkend aan {2} toen het ongedaan maken de "
    "tabel las, en aan {3} toen het hem opnieuw las (de catalogus van het stuurprogramma antwoordde anders, of de "
    "tabel is intussen gewijzigd). Er is niets naar die tabel geschreven; start het ongedaan maken opnieuw."};
// Here the difference is with the journal and is found before any write, so the text can speak for
// the whole database. Unlike kNotATableRepaired it says so itself.
inline constexpr Text kIdentityChanged{
    "The journal cannot be undone: it tells the rows of {1} apart by {2}, but the rows of that table are told apart "
    "by {3} now (a journal of an older version of this program, or the table was changed). Nothing was changed in the "
    "database.",
    "Het journaal kan niet ongedaan worden gemaakt: het herkent de rijen van {1} aan {2}, maar de rijen van die tabel "
    "worden nu herkend aan {3} (een journaal van een oudere versie van dit programma, of de tabel is gewijzigd). Er "
    "is niets in de database gewijzigd."};

// Why an undo leaves a row.
inline constexpr Text kStoppedAsWritten{
    "the run was stopped as it wrote this row, and no row has its identity now: it was written (which changed what "
    "tells it apart), or deleted since",
    "de reparatie is gestopt terwijl ze deze rij schreef, en nu heeft geen rij zijn identiteit: hij is geschreven "
    "(waardoor veranderde waaraan hij wordt herkend), of sindsdien verwijderd"};
// This group gives reasons, not sentences: they start in lower case and have no full stop, so they
// can follow the name of a row.
inline constexpr Text kNoRowWithIdentity{
    "no row has this identity now: it was deleted, moved, or changed in a column since",
    "geen rij heeft nu deze identiteit: hij is sindsdien verwijderd, verplaatst of in een kolom gewijzigd"};
// The doubt lies in the journal, which has several records for one identity.
inline constexpr Text kNamedTimes{"the journal names this row {1} times; it cannot be told which to put back",
                                  "het journaal noemt deze rij {1} keer; het is niet te zeggen welke moet worden "
                                  "teruggezet"};
// The doubt lies in the table, where several rows now answer to one identity in the journal.
inline constexpr Text kRowsWithIdentity{"{1} rows have this identity now; they cannot be told apart",
                                        "{1} rijen hebben nu deze identiteit; ze zijn niet van elkaar te "
                                        "onderscheiden"};
// {1} is the key now and {2} the key the run wrote. Putting the old key back would undo somebody's
// later change.
inline constexpr Text kKeyChanged{"changed since: its key is now {1}, not the {2} the run wrote",
                                  "sindsdien gewijzigd: de sleutel is nu {1}, niet de {2} die de reparatie schreef"};
// For undoing an undo: {1} is what the source column holds now and {2} the value the undo
// replaced.
inline constexpr Text kSourceHoldsNow{
    "its source column holds {1} now, not the {2} the undo replaced: putting that back would be no repair",
    "de bronkolom bevat nu {1}, niet de {2} die het ongedaan maken verving: die terugzetten zou geen reparatie zijn"};
// {1} is what tells the rows apart. A match on it alone shows that some row has that identity now,
// not that it is the same row.
inline constexpr Text kNotProven{
    "it cannot be proven to be the row the run wrote: the rows of this table are told apart by {1} alone, which "
    "another row can take (a table rewritten, rows renumbered)",
    "niet te bewijzen is dat dit de rij is die de reparatie schreef: de rijen van deze tabel worden alleen herkend aan "
    "{1}, en die kan een andere rij krijgen (een herschreven tabel, hernummerde rijen)"};
// The singular of kEqualRows, for one row in the journal; {2} is still a plural, as in 1 row named
// and 3 in the table.
inline constexpr Text kEqualRowsOne{
    "the journal names {1} row equal in every column, and {2} such rows are in the table now; it cannot be told which "
    "the run wrote",
    "het journaal noemt {1} rij die in elke kolom gelijk is, en nu staan er {2} zulke rijen in de tabel; het is niet "
    "te zeggen welke de reparatie schreef"};
// {1} counts the equal rows in the journal and {2} those in the table. When the two differ,
// choosing among them would be a guess.
inline constexpr Text kEqualRows{
    "the journal names {1} rows equal in every column, and {2} such rows are in the table now; it cannot be told "
    "which the run wrote",
    "het journaal noemt {1} rijen die in elke kolom gelijk zijn, en nu staan er {2} zulke rijen in de tabel; het is "
    "niet te zeggen welke de reparatie schreef"};
// {1} is the value the source column no longer holds.
inline constexpr Text kSourceNoLonger{"changed since: its source column no longer holds {1}",
                                      "sindsdien gewijzigd: de bronkolom bevat niet langer {1}"};
// For a change made during the undo itself, where kKeyChanged is about one made before it.
inline constexpr Text kChangedDuringUndo{"changed by another user while the undo ran",
                                         "gewijzigd door een andere gebruiker terwijl het ongedaan maken liep"};
// {1} is the reason the old value does not fit the key column.
inline constexpr Text kKeyCannotTakeOld{"the key cannot take the old value: {1}",
                                        "de sleutel kan de oude waarde niet bevatten: {1}"};
// Differs from kNoRowWithIdentity in time: the row went missing while the undo was at work.
inline constexpr Text kGoneMeanwhile{"no row has this identity now: it was deleted or changed meanwhile",
                                     "geen rij heeft nu deze identiteit: hij is intussen verwijderd of gewijzigd"};

}  // namespace repair_texts

#endif  // KRI_REPAIR_REPAIR_TEXTS_H_
