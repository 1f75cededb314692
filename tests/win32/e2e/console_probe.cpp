// What a command prompt's user sees of a program: runs it in a console of
// the probe's own, as cmd.exe runs a program (no standard handles of its
// own: it must find the console itself), then writes the console's text,
// as UTF-8, to the probe's standard output, and exits with the program's
// exit status (125 when the probe itself failed).
//
//   console_probe.exe PROGRAM.exe [ARGUMENTS...]
//
// KRI_CONSOLE_COLUMNS=N makes the console's buffer N columns wide.
// KRI_CONSOLE_CTRL_C_WHEN=FILE sends the console's processes a Ctrl+C, as a
// press of the keys in the console does, once FILE exists (the probe itself
// takes no notice of it). Wine's console sends no other control event.
#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

void Put(HANDLE to, const std::string& text) {
  DWORD written = 0;
  WriteFile(to, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int Fail(HANDLE to, const char* what) {
  Put(to, std::string("console_probe: ") + what + " failed, error " + std::to_string(GetLastError()) + "\n");
  return 125;
}

// Every line of the console up to the cursor's, without its trailing blanks;
// false where it cannot be read.
bool ConsoleText(std::wstring* text) {
  const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) {
    if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
    return false;
  }
  text->clear();
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(line.size()), COORD{0, row}, &read);
    line.resize(read);
    line.erase(line.find_last_not_of(L' ') + 1);
    *text += line + L"\n";
  }
  CloseHandle(screen);
  return true;
}

// The probe's own answer to the Ctrl+C it sends: none.
BOOL WINAPI IgnoreEvent(DWORD) { return TRUE; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const HANDLE report = GetStdHandle(STD_OUTPUT_HANDLE);
  if (argc < 2) return Fail(report, "usage: console_probe.exe PROGRAM.exe [ARGUMENTS...]; the call");
  // A fresh console of a known code page, not the one wine gave the probe.
  FreeConsole();
  if (!AllocConsole()) return Fail(report, "AllocConsole");
  SetConsoleOutputCP(437);
  wchar_t columns[16] = L"";
  if (GetEnvironmentVariableW(L"KRI_CONSOLE_COLUMNS", columns, 16) > 0) {
    const HANDLE own = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(own, &info)) return Fail(report, "reading the console's size");
    info.dwSize.X = static_cast<SHORT>(_wtoi(columns));
    // A window wider than the buffer is refused: it is narrowed first.
    SMALL_RECT window{0, 0, static_cast<SHORT>(info.dwSize.X - 1),
                      static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top)};
    SetConsoleWindowInfo(own, TRUE, &window);
    if (!SetConsoleScreenBufferSize(own, info.dwSize)) return Fail(report, "SetConsoleScreenBufferSize");
  }

  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
  for (int i = 2; i < argc; ++i) command += L" \"" + std::wstring(argv[i]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // no handles: as a GUI program started from a prompt has
  PROCESS_INFORMATION process{};
  wchar_t when[MAX_PATH] = L"";
  const bool ctrl_c = GetEnvironmentVariableW(L"KRI_CONSOLE_CTRL_C_WHEN", when, MAX_PATH) > 0;
  if (ctrl_c) SetConsoleCtrlHandler(&IgnoreEvent, TRUE);
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return Fail(report, "CreateProcess");
  }
  std::wstring text;
  if (ctrl_c) {
    // Sent once the file is there, within 120 s, while the program runs.
    bool due = false;
    for (int waited = 0; waited < 120000 && !due; waited += 50) {
      if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
      due = GetFileAttributesW(when) != INVALID_FILE_ATTRIBUTES;
    }
    if (!due) Put(report, "console_probe: the program ended before the event was due, or it never was\n");
    // To every process of the console, as the keys pressed in it.
    if (due && !GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
      return Fail(report, "GenerateConsoleCtrlEvent");
    }
  }
  WaitForSingleObject(process.hProcess, 120000);
  DWORD status = 125;
  GetExitCodeProcess(process.hProcess, &status);

  if (!ConsoleText(&text)) return Fail(report, "reading the console");
  Put(report, Utf8(text));
  return static_cast<int>(status);
}
