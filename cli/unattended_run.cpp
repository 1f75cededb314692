// --run: one complete repair without a window, as a click runs it, its
// progress on standard error, recorded in a journal.
#include <chrono>
#include <exception>
#include <memory>
#include <ostream>
#include <string>

#include "language/language.h"
#include "repair/journal.h"
#include "repair/repair_run.h"
#include "cli/command_line.h"
#include "shared/journal_end.h"
#include "shared/stop_signals.h"
#include "shared/failure_report.h"
#include "shared/program_identity.h"

namespace ui {
namespace {

struct Stopped {};

constexpr language::Text kTableLine{"{1}: table {2} of {3}: {4}\n", "{1}: tabel {2} van {3}: {4}\n"};
// The window's finish text is the same in every language; this line is not.
constexpr language::Text kAllDone{"{1}: All done\n", "{1}: Alles afgehandeld\n"};
constexpr language::Text kRowToRepair{"{1}:   {2} row to repair\n", "{1}:   {2} rij te repareren\n"};
constexpr language::Text kRowsToRepair{"{1}:   {2} rows to repair\n", "{1}:   {2} rijen te repareren\n"};
constexpr language::Text kRowOf{"{1}:   row {2} of {3}\n", "{1}:   rij {2} van {3}\n"};
constexpr language::Text kJournal{"{1}: journal {2}\n", "{1}: journaal {2}\n"};
// After a write to err: one that failed (standard error closed, its reader
// gone) stops the run before its next row, as a signal does; it never ends
// the run by itself.
void CheckWritten(std::ostream& err) {
  if (err.good()) return;
  StopOnClosedOutput();
  err.clear();
}

// The run's progress as lines on standard error: each table as it begins,
// the rows it selected, and every few seconds the row in hand. A line that
// cannot be written is no error of the run: it stops it at its next row.
class StreamProgress : public ProgressView {
 public:
  static constexpr std::chrono::seconds kRowLineInterval{5};

  explicit StreamProgress(std::ostream& err) : err_(err) {}

  void ShowIndexName(const std::string& text) override {
    name_ = text;
    ++shown_;
    if (text == kFinishText) {
      err_ << language::Say(kAllDone, {kProgramTitle});
    } else {
      err_ << language::Say(kTableLine,
                            {kProgramTitle, std::to_string(shown_), std::to_string(IndexList.size()), text});
    }
    err_.flush();
    CheckWritten(err_);
  }
  void ResetProgress() override {
    value_ = 0;
    max_ = 1;
  }
  void SetProgressRange(std::int32_t n) override {
    value_ = 0;
    max_ = n;
    err_ << language::Say(n == 1 ? kRowToRepair : kRowsToRepair, {kProgramTitle, std::to_string(n)});
    err_.flush();
    CheckWritten(err_);
    last_line_ = std::chrono::steady_clock::now();
  }
  void AdvanceProgress() override {
    if (StopSignal() != 0) throw Stopped{};
    ++value_;
    if (++rows_since_clock_read_ < 8) return;
    rows_since_clock_read_ = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_line_ < kRowLineInterval) return;
    last_line_ = now;
    err_ << language::Say(kRowOf, {kProgramTitle, std::to_string(value_), std::to_string(max_)});
    err_.flush();
    CheckWritten(err_);
  }
  void PumpEvents() override {
    // At the finish nothing is left to stop.
    if (StopSignal() != 0 && name_ != kFinishText) throw Stopped{};
  }

  RunPosition Position() const {
    return RunPosition{name_, static_cast<float>(value_), static_cast<float>(max_)};
  }

 private:
  std::ostream& err_;
  std::string name_;
  std::size_t shown_ = 0;
  std::int64_t value_ = 0, max_ = 0;
  unsigned rows_since_clock_read_ = 0;
  std::chrono::steady_clock::time_point last_line_{};
};

}  // namespace

int RunUnattended(const ConnectionSettings& settings, std::ostream& err) {
  const StopOnSignals signals;
  StreamProgress progress(err);
  std::unique_ptr<Journal> journal;
  try {
    journal = std::make_unique<Journal>(JournalFolder(), Journal::Action::kRun, settings.DataSource,
                                        settings.UserName);
    err << language::Say(kJournal, {kProgramTitle, journal->path()});
    err.flush();
    CheckWritten(err);
    RunRepair(settings, progress, *journal);
    EndJournal(journal.get(), Journal::Outcome::kFinished, kFinishText, err);
    ReportTotals(journal.get(), err);
    return kExitOk;
  } catch (const Stopped&) {
    const std::string text = StoppedBySignalText(StopSignal());
    EndJournal(journal.get(), Journal::Outcome::kStopped, text, err);
    err << kProgramTitle << ": " << text << '\n';
    ReportTotals(journal.get(), err);
    return StopExitStatus(StopSignal());
  } catch (...) {
    const std::string text = FailureReport(std::current_exception(), progress.Position());
    EndJournal(journal.get(), Journal::Outcome::kFailed, text, err);
    err << kProgramTitle << ": " << text << '\n';
    ReportTotals(journal.get(), err);
    return kExitFailed;
  }
}

}  // namespace ui
