// --run: one complete repair without a window, as a click runs it, its
// progress on standard error, recorded in a journal.
#include <csignal>
#include <chrono>
#include <exception>
#include <memory>
#include <ostream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "repair/journal.h"
#include "repair/repair_run.h"
#include "ui/command_line.h"
#include "journal_end.h"
#include "ui/failure_report.h"
#include "ui/program_identity.h"

namespace ui {
namespace {

// Set by SIGINT and SIGTERM (Ctrl+C, Ctrl+Break and a console's close on
// Windows): the run stops before its next row, as a close of the window stops it.
volatile std::sig_atomic_t g_stop_signal = 0;

struct Stopped {};

#ifdef _WIN32
volatile LONG g_running = 0;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  g_stop_signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
  // Windows ends the process once this returns from a close, log-off or
  // shut-down: give the run the moment it needs to stop and write its end.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    for (int waited = 0; g_running != 0 && waited < 4500; waited += 50) Sleep(50);
  }
  return TRUE;
}

class StopOnSignals {
 public:
  StopOnSignals() {
    g_running = 1;
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
  }
  ~StopOnSignals() {
    g_running = 0;
    SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
  }
};
#else
extern "C" void OnStopSignal(int signal) { g_stop_signal = signal; }

class StopOnSignals {
 public:
  StopOnSignals() {
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
  }
  ~StopOnSignals() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }

 private:
  struct sigaction old_int_ {}, old_term_ {};
};
#endif

const char* SignalName(int signal) { return signal == SIGINT ? "SIGINT (Ctrl+C)" : "SIGTERM"; }

// The run's progress as lines on standard error: each table as it begins,
// the rows it selected, and every few seconds the row in hand.
class StreamProgress : public ProgressView {
 public:
  static constexpr std::chrono::seconds kRowLineInterval{5};

  explicit StreamProgress(std::ostream& err) : err_(err) {}

  void ShowIndexName(const std::string& text) override {
    name_ = text;
    ++shown_;
    if (text == kFinishText) {
      err_ << kProgramTitle << ": " << text << '\n';
    } else {
      err_ << kProgramTitle << ": table " << shown_ << " of " << IndexList.size() << ": " << text << '\n';
    }
    err_.flush();
  }
  void ResetProgress() override {
    value_ = 0;
    max_ = 1;
  }
  void SetProgressRange(std::int32_t n) override {
    value_ = 0;
    max_ = n;
    err_ << kProgramTitle << ":   " << n << (n == 1 ? " row" : " rows") << " to repair\n";
    err_.flush();
    last_line_ = std::chrono::steady_clock::now();
  }
  void AdvanceProgress() override {
    if (g_stop_signal != 0) throw Stopped{};
    ++value_;
    if (++rows_since_clock_read_ < 8) return;
    rows_since_clock_read_ = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_line_ < kRowLineInterval) return;
    last_line_ = now;
    err_ << kProgramTitle << ":   row " << value_ << " of " << max_ << '\n';
    err_.flush();
  }
  void PumpEvents() override {
    // At the finish nothing is left to stop.
    if (g_stop_signal != 0 && name_ != kFinishText) throw Stopped{};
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
  g_stop_signal = 0;
  StopOnSignals signals;
  StreamProgress progress(err);
  std::unique_ptr<Journal> journal;
  try {
    journal = std::make_unique<Journal>(JournalFolder(), Journal::Action::kRun, settings.DataSource,
                                        settings.UserName);
    err << kProgramTitle << ": journal " << journal->path() << '\n';
    RunRepair(settings, progress, *journal);
    EndJournal(journal.get(), Journal::Outcome::kFinished, kFinishText, err);
    return kExitOk;
  } catch (const Stopped&) {
    const std::string text = std::string("Stopped by ") + SignalName(g_stop_signal) +
                             " before the next row; the rows repaired until then stay saved.";
    EndJournal(journal.get(), Journal::Outcome::kStopped, text, err);
    err << kProgramTitle << ": " << text << '\n';
    return kExitStopped;
  } catch (...) {
    const std::string text = FailureReport(std::current_exception(), progress.Position());
    EndJournal(journal.get(), Journal::Outcome::kFailed, text, err);
    err << kProgramTitle << ": " << text << '\n';
    if (journal) err << kProgramTitle << ": journal " << journal->path() << '\n';
    return kExitFailed;
  }
}

}  // namespace ui
