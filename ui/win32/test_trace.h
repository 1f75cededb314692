#ifndef KRI_UI_WIN32_TEST_TRACE_H_
#define KRI_UI_WIN32_TEST_TRACE_H_

#include <string_view>

namespace win32 {

// For the end-to-end tests, which cannot look inside the window, and
// documented for operators (README, "What the window shows, on standard
// error"): with the environment variable KRI_WINDOW_TRACE=1 the window writes
// what it shows (its client area, each new text of lblIndexName, the error
// box) and each click on "Repareer" that starts a run to standard error, one
// "trace: " line each. Without it, nothing.
bool TraceEnabled();
void Trace(std::string_view line);

}  // namespace win32

#endif  // KRI_UI_WIN32_TEST_TRACE_H_
