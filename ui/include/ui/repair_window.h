#ifndef KRI_UI_REPAIR_WINDOW_H_
#define KRI_UI_REPAIR_WINDOW_H_

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "repair/connection_settings.h"
#include "repair/journal.h"
#include "repair/progress_view.h"
#include "ui/clock.h"
#include "ui/float_progress_bar.h"

namespace ui {

// What the program's window "Repair indexes" does, the same on every
// toolkit; each toolkit's window derives from it and maps it onto its own
// controls and event loop.
//
// It is the ProgressView of every run: ShowIndexName sets the text of
// lblIndexName, the bar operations write and read Min, Max and Value of
// prgBar (each assignment a separate write, in order, Value read back from
// the bar), and PumpEvents has the toolkit process the pending events.
//
// A click on cmdStart (OnStartClicked) runs the repair to its end inside the
// click, on the window's thread; a click that waits at a PumpEvents point
// runs a complete nested run there.
//
// Ending: an error that leaves a run is reported once (to standard error and
// in a message box titled with the program's title, with where the run got
// to and what to do), then the program ends with status 1. Closing the
// window while a run waits at PumpEvents (OnClosed) stops the run there,
// unless that is the run's last PumpEvents, after its finish text. In both
// cases every run still on the stack unwinds from its PumpEvents point,
// releasing what it holds, and no click runs anything afterwards. A run
// stopped by a close ends the program with kStatusStopped; a close with no
// run stopped (none started, or at a finish) with 0. While a run goes,
// SIGINT, SIGTERM, SIGHUP and SIGPIPE (StopOnSignals) stop it as a close
// does, at its next row or PumpEvents, its journal ended "stopped", and the
// program ends with 128 + the signal's number (StopExitStatus). Each run
// journalled says its totals on standard error at its end (ReportTotals):
// the window's texts stay as they are.
//
// Staying alive during a table: between PumpEvents points the window
// processes no input, but a table can take many minutes. So AdvanceProgress
// reads a steady clock now and then, and once kAliveInterval has passed since
// the last PumpEvents or the last such pass, has the toolkit do only what
// keeps the window visibly alive (KeepAlive): repaints and the window
// system's liveness checks. Clicks and closes still wait for the next
// PumpEvents.
//
// How often the clock is read follows the rows' pace, so that a fast walk
// does not pay for a clock read every few rows and a slow one still gets its
// passes on time: the clock is read every so many rows, at first every row;
// where less than kClockReadSpacing passed since the last read, the number
// doubles (up to kMostRowsPerClockRead), and where more passed, it shrinks in
// proportion (down to 1). A table's first rows, and the rows after each
// PumpEvents, start again from every row.
class RepairWindow : public ProgressView {
 public:
  static constexpr int kStatusFailed = 1;
  static constexpr int kStatusStopped = 5;
  static constexpr std::chrono::milliseconds kAliveInterval{100};
  static constexpr std::chrono::milliseconds kClockReadSpacing{1};
  static constexpr unsigned kMostRowsPerClockRead = 256;

  // A complete repair run as the button starts it, with its settings bound:
  // RunRepair, or a stand-in in tests. Whatever it throws is its failure.
  using Run = std::function<void(ProgressView& view)>;

  // clock times the passes that keep the window alive (ui/clock.h).
  explicit RepairWindow(Run run, Clock clock = {});
  ~RepairWindow() override;

  // From now on every click runs RunRepair with settings, recorded in a
  // journal of its own in folder (a nested run too): its end record is the
  // finish, the stop by a close, or the failure with the report's text. A
  // journal that cannot be made fails the run before it connects.
  void JournalRuns(std::string folder, ConnectionSettings settings);

  void ShowIndexName(const std::string& text) final;
  void ResetProgress() final;
  void SetProgressRange(std::int32_t n) final;
  // Throws std::range_error when the addition signals an invalid operation,
  // a division by zero or an overflow; the position is then not written.
  // The flags are looked at only from 2^24 on in magnitude and for
  // infinities and NaNs: below, adding 1 can signal none of the three.
  void AdvanceProgress() final;
  void PumpEvents() final;

 protected:
  // For the toolkit window: the operator clicked cmdStart, or closed the window.
  void OnStartClicked();
  void OnClosed();
  // The toolkit's part. Texts are UTF-8.
  virtual void SetIndexNameText(const std::string& text) = 0;
  virtual std::string IndexNameText() const = 0;
  virtual FloatProgressBar& Bar() = 0;
  // Processes every event already waiting; never waits for new ones.
  virtual void ProcessPendingEvents() = 0;
  // A modal message box; returns once the operator has dismissed it.
  virtual void ShowErrorBox(const std::string& title, const std::string& text) = 0;
  // Ends the program with status once control is back in its main loop.
  virtual void EndProgram(int status) = 0;
  // Repaints what needs it and answers the window system's liveness checks;
  // processes no input, no click and no close.
  virtual void KeepAlive() = 0;

  // A run is on the stack, waiting at a PumpEvents point or working (the
  // toolkit window ends the program itself only when none is).
  bool RunActive() const { return depth_ > 0; }
  // Inside KeepAlive: a click or a close the toolkit delivers anyway (a
  // message another process sent, an event the program posted itself) is
  // put back for the next PumpEvents.
  bool KeepingAlive() const { return keeping_alive_; }

 private:
  void ReportFailure(std::exception_ptr error, Journal* journal);
  void RunOnce(std::unique_ptr<Journal>& journal);
  void ReadClock();
  void RestartClockReads(std::chrono::steady_clock::time_point now);
  void StopBySignal();

  Run run_;
  Clock clock_;
  bool journaled_ = false;
  std::string journal_folder_;
  ConnectionSettings settings_;
  bool failed_ = false;      // a run failed: the program is ending
  bool closed_ = false;      // the operator closed the window
  bool stop_noted_ = false;  // the stop by closing is on standard error
  int stop_signal_ = 0;      // the signal that stopped the runs, if one did
  int depth_ = 0;            // runs on the stack, nested ones included
  bool keeping_alive_ = false;
  unsigned rows_per_clock_read_ = 1;
  unsigned rows_to_clock_read_ = 1;  // rows left until the next read
  std::chrono::steady_clock::time_point last_clock_read_{};
  std::chrono::steady_clock::time_point last_alive_{};
};

}  // namespace ui

#endif  // KRI_UI_REPAIR_WINDOW_H_
