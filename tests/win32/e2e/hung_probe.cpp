// What the system and other programs ask of a window to judge it alive, from
// a process of its own: finds the window "Repair indexes", sends it WM_NULL
// with SendMessageTimeout(SMTO_ABORTIFHUNG, 1 s) and asks IsHungAppWindow.
// Prints "answered in 3 ms, not hung"; exits 0 only when the window answered
// within the second and is not judged hung, 1 otherwise, 2 without a window.
#include <windows.h>

#include <chrono>
#include <cstdio>

int main() {
  HWND window = FindWindowW(nullptr, L"Repair indexes");
  if (window == nullptr) {
    std::printf("no window \"Repair indexes\"\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  DWORD_PTR result = 0;
  const bool answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0;
  const long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  const bool hung = IsHungAppWindow(window) != FALSE;
  std::printf("%s in %lld ms, %s\n", answered ? "answered" : "no answer", ms, hung ? "hung" : "not hung");
  return answered && ms < 1000 && !hung ? 0 : 1;
}
