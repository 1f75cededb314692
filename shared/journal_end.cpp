#include "shared/journal_end.h"

#include <ostream>

#include "shared/program_identity.h"

namespace ui {

void EndJournal(Journal* journal, Journal::Outcome outcome, const std::string& text, std::ostream& err) {
  if (!journal) return;
  try {
    journal->End(outcome, text);
  } catch (const JournalError& e) {
    err << kProgramTitle << ": " << e.what() << '\n';
  }
}

}  // namespace ui
