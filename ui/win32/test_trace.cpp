#include "test_trace.h"

#include <windows.h>

#include <string>

namespace win32 {

bool TraceEnabled() {
  static const bool enabled = [] {
    wchar_t value[4] = {};
    return GetEnvironmentVariableW(L"KRI_WINDOW_TRACE", value, 4) == 1 && value[0] == L'1';
  }();
  return enabled;
}

void Trace(std::string_view line) {
  if (!TraceEnabled()) return;
  // Straight to the handle, unbuffered: a test that ends the program still
  // has every line written before.
  const std::string text = "trace: " + std::string(line) + "\n";
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace win32
