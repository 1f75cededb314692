#include "console_output.h"

#include <windows.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>

#include "wide_text.h"

namespace win32 {
namespace {

bool IsHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return IsHandle(handle) && GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

// A file, a pipe, or a character device that is no console (NUL): where
// someone sent the stream, which wins over any console.
bool IsRedirected(HANDLE handle) {
  if (!IsHandle(handle)) return false;
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
    case FILE_TYPE_PIPE:
      return true;
    case FILE_TYPE_CHAR: {
      DWORD mode = 0;
      return !GetConsoleMode(handle, &mode);
    }
    default:
      return false;
  }
}

// The length of text without an incomplete UTF-8 sequence at its end, which
// waits for the rest of its bytes: a console must get whole characters.
std::size_t CompleteLength(std::string_view text) {
  for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t needs = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return needs > back ? text.size() - back : text.size();
  }
  return text.size();
}

}  // namespace

class ConsoleOutput::Buffer : public std::streambuf {
 public:
  enum class Target { kNone, kBytes, kConsole };
  Buffer(HANDLE handle, Target target) : handle_(handle), target_(target) {}
  HANDLE handle() const { return handle_; }
  bool IsConsole() const { return target_ == Target::kConsole; }

  // Writes what is pending; at the end (final) also a character cut off,
  // which the console then shows as U+FFFD.
  void Write(bool final) {
    const std::size_t length = target_ == Target::kConsole && !final ? CompleteLength(pending_) : pending_.size();
    if (length == 0) return;
    const std::string_view text(pending_.data(), length);
    if (target_ == Target::kBytes) {
      for (std::size_t done = 0; done < text.size();) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 20));
        if (!WriteFile(handle_, text.data() + done, chunk, &written, nullptr) || written == 0) break;
        done += written;
      }
    } else if (target_ == Target::kConsole) {
      const std::wstring wide = WideFromUtf8(text);
      for (std::size_t done = 0; done < wide.size();) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
        if (!WriteConsoleW(handle_, wide.data() + done, chunk, &written, nullptr) || written == 0) break;
        done += written;
      }
    }
    pending_.erase(0, length);
  }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      pending_ += traits_type::to_char_type(c);
      if (pending_.size() >= kFlushSize) Write(false);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<std::size_t>(count));
    if (pending_.size() >= kFlushSize) Write(false);
    return count;
  }
  int sync() override {
    Write(false);
    return 0;
  }

 private:
  static constexpr std::size_t kFlushSize = 4096;
  HANDLE handle_;
  Target target_;
  std::string pending_;
};

ConsoleOutput::ConsoleOutput() {
  using Target = Buffer::Target;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
  // The parent's console, for a stream that was not redirected. This fails,
  // harmlessly, where there is none (a double-click, the Task Scheduler),
  // and with ERROR_ACCESS_DENIED where the process has a console already
  // (wine gives a GUI program its parent's).
  bool attached = false;
  if (!IsRedirected(out) || !IsRedirected(err)) {
    attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0 || GetLastError() == ERROR_ACCESS_DENIED;
  }
  HANDLE console = INVALID_HANDLE_VALUE;
  const auto make = [&](HANDLE handle) {
    if (IsRedirected(handle)) return std::make_unique<Buffer>(handle, Target::kBytes);
    if (IsConsole(handle)) return std::make_unique<Buffer>(handle, Target::kConsole);
    // The console's own screen: a GUI program's standard handles stay empty
    // when it attaches.
    if (attached && !IsHandle(console)) {
      console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    }
    if (IsConsole(console)) return std::make_unique<Buffer>(console, Target::kConsole);
    return std::make_unique<Buffer>(INVALID_HANDLE_VALUE, Target::kNone);
  };
  out_ = make(out);
  err_ = make(err);
  // One column less than the buffer's: a console moves to the next line as
  // a line's last column is written, so a full line and its newline would
  // leave a blank line after it.
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (out_->IsConsole() && GetConsoleScreenBufferInfo(out_->handle(), &info) && info.dwSize.X > 1) {
    out_width_ = info.dwSize.X - 1;
  }
  old_out_ = std::cout.rdbuf(out_.get());
  old_err_ = std::cerr.rdbuf(err_.get());
}

ConsoleOutput::~ConsoleOutput() {
  std::cout.flush();
  std::cerr.flush();
  out_->Write(true);
  err_->Write(true);
  std::cout.rdbuf(old_out_);
  std::cerr.rdbuf(old_err_);
}

}  // namespace win32
