#ifndef KRI_UI_WIN32_CONSOLE_OUTPUT_H_
#define KRI_UI_WIN32_CONSOLE_OUTPUT_H_

#include <memory>
#include <streambuf>

namespace win32 {

// std::cout and std::cerr of the Windows program when it runs an option. A
// GUI-subsystem program gets no console of its own, so each stream goes
// where it is sent: a handle redirected to a file or a pipe (`> log.txt`,
// the Task Scheduler's, a parent's pipe) takes the program's UTF-8 bytes as
// they are; otherwise the console of the parent process (a command prompt)
// is attached and takes the text as characters (WriteConsoleW), whatever its
// code page. With neither, the output is dropped.
//
// Made once, before anything is written, and only when an option is given:
// the window never takes a console. Destroying it writes out what is
// pending and gives the streams their own buffers back.
class ConsoleOutput {
 public:
  ConsoleOutput();
  ~ConsoleOutput();
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  // The columns a line may fill in the console std::cout writes to (its
  // buffer's width less one); 0 where it goes to a file, a pipe or nowhere.
  int OutputWidth() const { return out_width_; }

  class Buffer;

 private:
  std::unique_ptr<Buffer> out_, err_;
  std::streambuf* old_out_ = nullptr;
  std::streambuf* old_err_ = nullptr;
  int out_width_ = 0;
};

}  // namespace win32

#endif  // KRI_UI_WIN32_CONSOLE_OUTPUT_H_
