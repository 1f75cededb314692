#include "ui/repair_window.h"

#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <utility>

#if defined(__SSE_MATH__)
#include <xmmintrin.h>
#endif

#include "language/language.h"
#include "repair/repair_run.h"
#include "ui/error_box_layout.h"
#include "shared/failure_report.h"
#include "shared/journal_end.h"
#include "shared/program_identity.h"
#include "shared/stop_signals.h"

namespace ui {
namespace {

// Thrown from PumpEvents once the program is ending (a run failed or the
// window was closed), so that every run still on the stack unwinds from its
// PumpEvents point. Deliberately no std::exception: only OnStartClicked
// catches it.
struct RunStopped {};

constexpr int kSignalledExceptions = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Where single-precision arithmetic is done with SSE (x86-64, and the 32-bit
// build with -mfpmath=sse), the flags it raises are in MXCSR only, whose bits
// are the FE_ values; they are read and cleared there directly. The library's
// fetestexcept reads the x87 status word as well, and MinGW's runs cpuid on
// every call (about 6 us in a virtual machine): far more than the rest of a
// row's progress.
#if defined(__SSE_MATH__)
static_assert(FE_INVALID == 0x01 && FE_DIVBYZERO == 0x04 && FE_OVERFLOW == 0x08, "MXCSR flag bits");
int RaisedExceptions() { return static_cast<int>(_mm_getcsr()) & kSignalledExceptions; }
void ClearExceptions() { _mm_setcsr(_mm_getcsr() & ~static_cast<unsigned>(kSignalledExceptions)); }
#else
int RaisedExceptions() { return std::fetestexcept(kSignalledExceptions); }
void ClearExceptions() { std::feclearexcept(kSignalledExceptions); }
#endif

// 2^24, where the position saturates.
constexpr float kUncheckedBelow = 16777216.0f;

// position + 1 in single precision, as the floating-point unit signals it.
[[gnu::noinline]] float CheckedSum(float read) {
  // Same as clearing the flags first, but clearing costs more than the
  // addition, so clear only when a flag is already up.
  if (RaisedExceptions() != 0) ClearExceptions();
  // volatile pins the single-precision sum between the two flag tests;
  // without FENV_ACCESS support the compiler could move it.
  volatile float position = read;
  volatile float sum = position + 1.0f;
  if (RaisedExceptions() != 0) {
    throw std::range_error("AdvanceProgress: adding 1 to the progress position " + std::to_string(position) +
                           " signalled a floating-point error (invalid operation, division by zero or overflow)");
  }
  return sum;
}

// The window's own words in a report; {1}: the journal's path.
constexpr language::Text kNestedRunFailed{
    "A run started during this one failed, and the program ended (its journal has the report).",
    "Een reparatie die tijdens deze werd gestart, is mislukt, en het programma is afgesloten (het journaal daarvan "
    "bevat de melding)."};
constexpr language::Text kJournalOfThisRun{"\n\nThe journal of this repair: {1}",
                                           "\n\nHet journaal van deze reparatie: {1}"};

void WriteToStandardError(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", kProgramTitle, text.c_str());
  std::fflush(stderr);
}


}  // namespace

RepairWindow::RepairWindow(Run run, Clock clock) : run_(std::move(run)), clock_(OrSteadyClock(std::move(clock))) {}

RepairWindow::~RepairWindow() = default;

void RepairWindow::JournalRuns(std::string folder, ConnectionSettings settings) {
  journaled_ = true;
  journal_folder_ = std::move(folder);
  settings_ = std::move(settings);
}

void RepairWindow::RunOnce(std::unique_ptr<Journal>& journal) {
  if (!journaled_) {
    run_(*this);
    return;
  }
  journal = std::make_unique<Journal>(journal_folder_, Journal::Action::kWindow, settings_.DataSource,
                                      settings_.UserName);
  RunRepair(settings_, *this, *journal);
}

void RepairWindow::ShowIndexName(const std::string& text) { SetIndexNameText(text); }

void RepairWindow::ResetProgress() {
  FloatProgressBar& bar = Bar();
  bar.SetMin(0.0f);
  bar.SetMax(1.0f);
  bar.SetValue(0.0f);
}

void RepairWindow::SetProgressRange(std::int32_t n) {
  FloatProgressBar& bar = Bar();
  bar.SetMin(0.0f);
  bar.SetValue(0.0f);
  // Round to nearest, ties to even: exact up to 2^24.
  bar.SetMax(static_cast<float>(n));
}

void RepairWindow::AdvanceProgress() {
  FloatProgressBar& bar = Bar();
  const float position = bar.Value();
  // Below 2^24 in magnitude, adding 1 to a number can neither overflow (in
  // any rounding mode) nor be invalid nor divide by zero: no flags to look
  // at. Everything else (the saturated 2^24 and beyond, infinities, NaNs)
  // takes the checked addition.
  const bool unchecked = position >= -kUncheckedBelow && position < kUncheckedBelow;
  const float sum = unchecked ? position + 1.0f : CheckedSum(position);
  bar.SetValue(sum);
  // A signal stops the run before its row, as a close would at PumpEvents.
  if (StopSignal() != 0) StopBySignal();
  if (--rows_to_clock_read_ == 0) ReadClock();
}

void RepairWindow::ReadClock() {
  const auto now = clock_();
  const auto since = now - last_clock_read_;
  last_clock_read_ = now;
  if (since < kClockReadSpacing) {
    rows_per_clock_read_ = std::min(2 * rows_per_clock_read_, kMostRowsPerClockRead);
  } else if (since > kClockReadSpacing) {
    // As many rows as took kClockReadSpacing at the pace just seen.
    const auto scaled = rows_per_clock_read_ * kClockReadSpacing / since;
    rows_per_clock_read_ = static_cast<unsigned>(std::max<decltype(scaled)>(1, scaled));
  }
  rows_to_clock_read_ = rows_per_clock_read_;
  if (now - last_alive_ < kAliveInterval) return;
  keeping_alive_ = true;
  KeepAlive();
  keeping_alive_ = false;
  last_alive_ = clock_();
  last_clock_read_ = last_alive_;
}

void RepairWindow::RestartClockReads(std::chrono::steady_clock::time_point now) {
  rows_per_clock_read_ = 1;
  rows_to_clock_read_ = 1;
  last_clock_read_ = now;
  last_alive_ = now;
}

void RepairWindow::StopBySignal() {
  if (stop_signal_ == 0) stop_signal_ = StopSignal();
  closed_ = true;
  if (IndexNameText() != kFinishText) throw RunStopped{};
}

void RepairWindow::PumpEvents() {
  ProcessPendingEvents();
  RestartClockReads(clock_());
  if (failed_) throw RunStopped{};
  if (StopSignal() != 0) StopBySignal();
  // A close at a run's last PumpEvents, after its finish text, stops nothing:
  // that run is done, and only a run it was nested in is cut short.
  if (closed_ && IndexNameText() != kFinishText) throw RunStopped{};
}

void RepairWindow::OnClosed() { closed_ = true; }

void RepairWindow::OnStartClicked() {
  // Once the program is ending, a click still delivered runs nothing.
  if (failed_ || closed_) return;
  if (depth_++ == 0) RestartClockReads(clock_());
  // The outermost run takes the signals that would end the program mid-run.
  std::optional<StopOnSignals> signals;
  if (depth_ == 1) signals.emplace();
  // Nothing may leave this handler: exceptions must not cross the event loop.
  std::unique_ptr<Journal> journal;
  try {
    RunOnce(journal);
    EndJournal(journal.get(), Journal::Outcome::kFinished, kFinishText, std::cerr);
    ReportTotals(journal.get(), std::cerr);
  } catch (const RunStopped&) {
    // The failure that stopped it has been reported already; a stop by
    // closing is noted once, however many runs were nested.
    const std::string stopped = stop_signal_ != 0 ? StoppedBySignalText(stop_signal_) : StoppedByCloseText();
    EndJournal(journal.get(), Journal::Outcome::kStopped, failed_ ? language::Say(kNestedRunFailed) : stopped,
               std::cerr);
    if (!failed_ && !stop_noted_) {
      stop_noted_ = true;
      WriteToStandardError(stopped);
    }
    ReportTotals(journal.get(), std::cerr);
  } catch (...) {
    ReportFailure(std::current_exception(), journal.get());
  }
  // Back in the main loop once the outermost run returns: a close during the
  // runs ends the program there, stopped or not; a stop by a signal with
  // the signal's status.
  if (--depth_ == 0 && closed_ && !failed_) {
    EndProgram(!stop_noted_ ? 0 : stop_signal_ != 0 ? StopExitStatus(stop_signal_) : kStatusStopped);
  }
}

void RepairWindow::ReportFailure(std::exception_ptr error, Journal* journal) {
  // Set before the report: its event loop may deliver clicks, and any run
  // this one was nested in must unwind rather than carry on.
  failed_ = true;
  const FloatProgressBar& bar = Bar();
  std::string text = FailureReport(error, RunPosition{IndexNameText(), bar.Value(), bar.Max()});
  EndJournal(journal, Journal::Outcome::kFailed, text, std::cerr);
  if (journal) text += language::Say(kJournalOfThisRun, {journal->path()});
  // Standard error has the whole report; the box, where it is very long,
  // the start of it.
  WriteToStandardError(text);
  ReportTotals(journal, std::cerr);
  ShowErrorBox(kProgramTitle, BoxText(text));
  EndProgram(kStatusFailed);
}

}  // namespace ui
