#ifndef KRI_SHARED_JOURNAL_END_H_
#define KRI_SHARED_JOURNAL_END_H_

#include <iosfwd>
#include <string>

#include "repair/journal.h"

namespace ui {

// Writes journal's end record, where there is a journal. A journal that
// cannot take it is said on err: the action's own outcome stands, and a
// reader sees the journal as incomplete.
void EndJournal(Journal* journal, Journal::Outcome outcome, const std::string& text, std::ostream& err);

// The totals of a run, or of an undo, at its very end, on err, where there
// is a journal: a line for each table it began with the rows it wrote (an
// undo: put back), one with the rows in all, and one with the journal's
// path. Rows found already holding their value are not counted. After a
// stop or a failure, what was written until then.
void ReportTotals(const Journal* journal, std::ostream& err);

}  // namespace ui

#endif  // KRI_SHARED_JOURNAL_END_H_
