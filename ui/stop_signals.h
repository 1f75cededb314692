#ifndef KRI_UI_STOP_SIGNALS_H_
#define KRI_UI_STOP_SIGNALS_H_

namespace ui {

// While one lives, SIGINT and SIGTERM (on Windows: Ctrl+C, Ctrl+Break, a
// console's close, a log-off or shut-down) no longer end the process: they
// are noted, and the command that made it stops before its next row, so
// that its journal gets its end. One at a time.
class StopOnSignals {
 public:
  StopOnSignals();
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;
};

// The signal noted while a StopOnSignals lives; 0 when none was, or none lives.
int StopSignal();
// "SIGINT (Ctrl+C)" or "SIGTERM".
const char* StopSignalName(int signal);

}  // namespace ui

#endif  // KRI_UI_STOP_SIGNALS_H_
