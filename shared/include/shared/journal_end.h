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

}  // namespace ui

#endif  // KRI_SHARED_JOURNAL_END_H_
