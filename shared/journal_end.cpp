/*
 * Closes a run or an undo: the end record goes into its journal, the totals onto the error stream.
 * Without a journal both functions do nothing, so a caller need not test for one. A refused end
 * record is reported on the stream and leaves the action's result alone. The totals come from the
 * journal, whose action picks between the wording for rows written and rows put back.
 */
#include "shared/journal_end.h"

#include <ostream>

#include "language/language.h"
#include "shared/program_identity.h"

namespace ui {
namespace {

// English first, Dutch second. The singular texts spell out the 1, so the count passed as {2} goes
// unused there.
constexpr language::Text kTableWrittenOne{"{1}: 1 row written", "{1}: 1 rij geschreven"};
constexpr language::Text kTableWritten{"{1}: {2} rows written", "{1}: {2} rijen geschreven"};
constexpr language::Text kAllWrittenOne{"In all: 1 row written.", "In totaal: 1 rij geschreven."};
constexpr language::Text kAllWritten{"In all: {1} rows written.", "In totaal: {1} rijen geschreven."};
constexpr language::Text kTablePutBackOne{"{1}: 1 row put back", "{1}: 1 rij teruggezet"};
constexpr language::Text kTablePutBack{"{1}: {2} rows put back", "{1}: {2} rijen teruggezet"};
constexpr language::Text kAllPutBackOne{"In all: 1 row put back.", "In totaal: 1 rij teruggezet."};
constexpr language::Text kAllPutBack{"In all: {1} rows put back.", "In totaal: {1} rijen teruggezet."};
constexpr language::Text kJournalPath{"The journal: {1}", "Het journaal: {1}"};

}  // namespace

void EndJournal(Journal* journal, Journal::Outcome outcome, const std::string& text, std::ostream& err) {
  if (!journal) return;
  try {
    // Only a JournalError is absorbed here; any other exception still reaches the caller.
    journal->End(outcome, text);
  } catch (const JournalError& e) {
    err << kProgramTitle << ": " << e.what() << '\n';
  }
}

void ReportTotals(const Journal* journal, std::ostream& err) {
  if (!journal) return;
  const bool undo = journal->action() == Journal::Action::kUndo;
  for (const Journal::TableTotal& total : journal->Totals()) {
    // Exactly 1 takes the singular, so a table with 0 rows reads "0 rows written".
    const language::Text& text = total.rows == 1 ? (undo ? kTablePutBackOne : kTableWrittenOne)
                                                 : (undo ? kTablePutBack : kTableWritten);
    err << kProgramTitle << ": " << language::Say(text, {total.table, std::to_string(total.rows)}) << '\n';
  }
  const std::int64_t all = journal->RowsWritten();
  const language::Text& text = all == 1 ? (undo ? kAllPutBackOne : kAllWrittenOne) : (undo ? kAllPutBack : kAllWritten);
  err << kProgramTitle << ": " << language::Say(text, {std::to_string(all)}) << '\n';
  err << kProgramTitle << ": " << language::Say(kJournalPath, {journal->path()}) << '\n';
  err.flush();
}

}  // namespace ui
