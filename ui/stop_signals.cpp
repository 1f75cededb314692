#include "stop_signals.h"

#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ui {
namespace {

volatile std::sig_atomic_t g_stop_signal = 0;

#ifdef _WIN32
volatile LONG g_running = 0;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  g_stop_signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
  // Windows ends the process once this returns from a close, log-off or
  // shut-down: give the command the moment it needs to stop and write its end.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    for (int waited = 0; g_running != 0 && waited < 4500; waited += 50) Sleep(50);
  }
  return TRUE;
}
#else
extern "C" void OnStopSignal(int signal) { g_stop_signal = signal; }

struct sigaction g_old_int {}, g_old_term {};
#endif

}  // namespace

StopOnSignals::StopOnSignals() {
  g_stop_signal = 0;
#ifdef _WIN32
  g_running = 1;
  SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &g_old_int);
  sigaction(SIGTERM, &action, &g_old_term);
#endif
}

StopOnSignals::~StopOnSignals() {
#ifdef _WIN32
  g_running = 0;
  SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
#else
  sigaction(SIGINT, &g_old_int, nullptr);
  sigaction(SIGTERM, &g_old_term, nullptr);
#endif
  g_stop_signal = 0;
}

int StopSignal() { return g_stop_signal; }

const char* StopSignalName(int signal) { return signal == SIGINT ? "SIGINT (Ctrl+C)" : "SIGTERM"; }

}  // namespace ui
