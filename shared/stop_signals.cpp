/*
 * Turns signals and console events into a number that a command can poll, instead of letting them
 * end the process. StopOnSignals clears g_stop_signal and installs the handlers; a handler or
 * StopOnClosedOutput then stores the cause. The destructor sets it back to 0, so StopSignal must
 * be read while the object lives.
 */
#include "shared/stop_signals.h"

#include <csignal>

#include "language/language.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ui {
namespace {

// Set inside a signal handler, hence volatile sig_atomic_t. 0 means no stop; the kStop constants
// are negative, so they cannot collide with signal numbers.
volatile std::sig_atomic_t g_stop_signal = 0;
volatile std::sig_atomic_t g_living = 0;

#ifdef _WIN32
// Windows runs the console handler on a thread of its own; this tells that thread whether the
// StopOnSignals object still lives.
volatile LONG g_running = 0;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const int stop = StopOfConsoleEvent(event);
  g_stop_signal = stop;
  // Windows ends the process once this returns from a close, log-off or
  // shut-down: give the command the moment it needs to stop and write its end.
  if (stop == kStopConsoleClosed) {
    // At most 90 sleeps of 50 ms, 4.5 seconds in all, and fewer once the destructor clears
    // g_running.
    for (int waited = 0; g_running != 0 && waited < 4500; waited += 50) Sleep(50);
  }
  // For Ctrl+C and Ctrl+Break, TRUE keeps the default handler from ending the process.
  return TRUE;
}
#else
extern "C" void OnStopSignal(int signal) {
  // The first noted stands: a SIGPIPE from writing the stop's own message is no new cause.
  if (g_stop_signal == 0) g_stop_signal = signal;
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction g_old[sizeof kSignals / sizeof kSignals[0]];
#endif

}  // namespace

#ifdef _WIN32
int StopOfConsoleEvent(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT:
      return SIGINT;
    case CTRL_BREAK_EVENT:
      return kStopCtrlBreak;
    default:  // CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT
      return kStopConsoleClosed;
  }
}
#endif

int StopExitStatus(int stop) {
  // The numbers of Linux (and every POSIX system's): Windows has no SIGHUP or SIGPIPE to take them from.
  constexpr int kHangUp = 1, kInterrupt = 2, kPipe = 13, kTerminate = 15;
  switch (stop) {
    case 0:
      return 1;
    case kStopOutputClosed:
      return 128 + kPipe;
    case kStopConsoleClosed:
      return 128 + kHangUp;
    case kStopCtrlBreak:
      return 128 + kInterrupt;
    default:
      // SIGINT, 2, gives 130; a number outside 1 to 127 without a case above, such as -7, gives
      // 143.
      return stop > 0 && stop < 128 ? 128 + stop : 128 + kTerminate;
  }
}

StopOnSignals::StopOnSignals() {
  // Cleared before the handlers go in: done afterwards, it could wipe a signal that had just
  // arrived.
  g_stop_signal = 0;
  g_living = 1;
#ifdef _WIN32
  g_running = 1;
  SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
#else
  // The zeroed flags leave out SA_RESTART, so a blocking call that a signal interrupts can fail
  // with EINTR.
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &action, &g_old[i]);
#endif
}

StopOnSignals::~StopOnSignals() {
#ifdef _WIN32
  g_running = 0;
  SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
#else
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &g_old[i], nullptr);
#endif
  g_living = 0;
  g_stop_signal = 0;
}

int StopSignal() { return g_stop_signal; }

void StopOnClosedOutput() {
  if (g_living != 0 && g_stop_signal == 0) g_stop_signal = kStopOutputClosed;
}

const char* StopSignalName(int signal) {
  static constexpr language::Text kInterrupt{"SIGINT (Ctrl+C)", "SIGINT (Ctrl+C)"};
  static constexpr language::Text kOutputClosed{
      "a write to its standard error that failed (closed, or its reader gone)",
      "een schrijfpoging naar de standaardfoutuitvoer die mislukte (gesloten, of de lezer is weg)"};
  static constexpr language::Text kConsoleClosed{"the close of its console (or a log-off or shut-down)",
                                                 "het sluiten van de console (of een afmelding of het afsluiten)"};
  static constexpr language::Text kTerminate{"SIGTERM", "SIGTERM"};
  switch (signal) {
    case SIGINT:
      return language::Say(kInterrupt);
#ifndef _WIN32
    case SIGHUP: {
      static constexpr language::Text kHangUp{"SIGHUP (its terminal was closed)", "SIGHUP (de terminal is gesloten)"};
      return language::Say(kHangUp);
    }
    case SIGPIPE: {
      static constexpr language::Text kPipe{"SIGPIPE (the reader of its output went away)",
                                            "SIGPIPE (het programma dat de uitvoer las, is weg)"};
      return language::Say(kPipe);
    }
#endif
    case kStopOutputClosed:
      return language::Say(kOutputClosed);
    case kStopConsoleClosed:
      return language::Say(kConsoleClosed);
    case kStopCtrlBreak:
      return "Ctrl+Break";
    default:
      // SIGTERM lands here, as does every number without a case, 0 included.
      return language::Say(kTerminate);
  }
}

}  // namespace ui
