// The exit status of each way a command is stopped: 128 + the signal's
// number, as a shell gives it for a process the signal ended; on Windows the
// stop each console event notes, and so its status.
#include "shared/stop_signals.h"

#include <gtest/gtest.h>

#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

TEST(StopExitStatusTest, EachStopEndsWith128PlusItsSignalsNumber) {
  struct Case {
    int stop, status;
  };
  const Case cases[] = {
      {SIGINT, 130},
      {SIGTERM, 143},
#ifndef _WIN32
      {SIGHUP, 129},
      {SIGPIPE, 141},
#endif
      // A write to standard error that failed is the reader gone, as SIGPIPE.
      {ui::kStopOutputClosed, 141},
      {ui::kStopConsoleClosed, 129},
      {ui::kStopCtrlBreak, 130},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::StopExitStatus(c.stop), c.status) << ui::StopSignalName(c.stop);
  }
}

#ifdef _WIN32
// Ctrl+C and Ctrl+Break as SIGINT; a console's close, a log-off and a
// shut-down as SIGHUP, its twin where a terminal closes.
TEST(StopExitStatusTest, EachConsoleEventStopsWithTheStatusOfItsSignal) {
  struct Case {
    DWORD event;
    int status;
    const char* name;
  };
  const Case cases[] = {
      {CTRL_C_EVENT, 130, "SIGINT (Ctrl+C)"},
      {CTRL_BREAK_EVENT, 130, "Ctrl+Break"},
      {CTRL_CLOSE_EVENT, 129, "the close of its console (or a log-off or shut-down)"},
      {CTRL_LOGOFF_EVENT, 129, "the close of its console (or a log-off or shut-down)"},
      {CTRL_SHUTDOWN_EVENT, 129, "the close of its console (or a log-off or shut-down)"},
  };
  for (const Case& c : cases) {
    const int stop = ui::StopOfConsoleEvent(c.event);
    EXPECT_EQ(ui::StopExitStatus(stop), c.status) << c.event;
    EXPECT_STREQ(ui::StopSignalName(stop), c.name) << c.event;
  }
}
#endif

}  // namespace
