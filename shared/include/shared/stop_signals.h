#ifndef KRI_SHARED_STOP_SIGNALS_H_
#define KRI_SHARED_STOP_SIGNALS_H_

namespace ui {

// While one lives, SIGINT, SIGTERM, SIGHUP (its terminal closed) and SIGPIPE
// (its output's reader gone) no longer end the process (on Windows: Ctrl+C,
// Ctrl+Break, a console's close, a log-off or shut-down): they are noted,
// and the command that made it stops before its next row, so that its
// journal gets its end. A write to a closed output, noted by
// StopOnClosedOutput, stops it the same way. One at a time.
class StopOnSignals {
 public:
  StopOnSignals();
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;
};

// What StopSignal gives for a stop by StopOnClosedOutput, and (Windows) by
// a console's close, a log-off or shut-down, and by Ctrl+Break.
inline constexpr int kStopOutputClosed = -1;
inline constexpr int kStopConsoleClosed = -2;
inline constexpr int kStopCtrlBreak = -3;

#ifdef _WIN32
// The stop a console control event (CTRL_C_EVENT ...) notes: SIGINT for
// Ctrl+C, kStopCtrlBreak, kStopConsoleClosed for a close, a log-off or a
// shut-down.
int StopOfConsoleEvent(unsigned long event);
#endif

// The exit status of a command a stop ended, 128 + the signal's number as a
// shell gives it for a process the signal ended: 130 SIGINT (on Windows
// Ctrl+C and Ctrl+Break), 143 SIGTERM, 129 SIGHUP (on Windows its twin: the
// console closed, a log-off or a shut-down), 141 SIGPIPE and a write to
// standard error that failed (its reader gone, or closed). 1 for no stop.
int StopExitStatus(int stop);

// The signal noted while a StopOnSignals lives; 0 when none was, or none lives.
int StopSignal();
// Notes that a write to the command's standard error failed (closed, or its
// reader gone): the command stops before its next row, as on a signal,
// unless a signal was noted first.
void StopOnClosedOutput();
// "SIGINT (Ctrl+C)", "SIGTERM", "SIGHUP (its terminal was closed)" ..., in
// this run's language.
const char* StopSignalName(int signal);

}  // namespace ui

#endif  // KRI_SHARED_STOP_SIGNALS_H_
