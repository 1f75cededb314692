#ifndef KRI_BENCH_PROGRAM_HARNESS_H_
#define KRI_BENCH_PROGRAM_HARNESS_H_

// What the benchmarks that run whole programs share (Linux only): an Xvfb of
// their own, a click on "Repareer", child processes started with the measuring probe
// (bench/probe/bench_probe.cpp) and a pipe for its lines, a private temporary
// folder with an odbc.ini of its own, and medians.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kri/form_geometry.h"

namespace bench {

inline long long MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

[[noreturn]] inline void Fail(const std::string& what) { throw std::runtime_error(what); }

// A folder of its own under $TMPDIR (or /tmp), removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kri-bench.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The sections of an odbc.ini: name -> ordered key=value lines.
using IniSections = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

inline IniSections ReadIni(const std::string& file) {
  std::ifstream in(file);
  if (!in) Fail("cannot read " + file);
  IniSections sections;
  std::string section, line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      sections[section];
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos && !section.empty()) {
      sections[section].emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
  }
  return sections;
}

// A section [name] with the settings of the data source from of ini_file,
// each key of overrides replaced or added.
inline std::string DataSourceSection(const std::string& ini_file, const std::string& from, const std::string& name,
                                     const std::vector<std::pair<std::string, std::string>>& overrides) {
  const IniSections sections = ReadIni(ini_file);
  const auto found = sections.find(from);
  if (found == sections.end()) Fail("no data source " + from + " in " + ini_file);
  std::vector<std::pair<std::string, std::string>> settings = found->second;
  for (const auto& [key, value] : overrides) {
    auto same = std::find_if(settings.begin(), settings.end(), [&](const auto& kv) { return kv.first == key; });
    if (same != settings.end()) same->second = value;
    else settings.emplace_back(key, value);
  }
  std::string text = "[" + name + "]\n";
  for (const auto& [key, value] : settings) text += key + "=" + value + "\n";
  return text + "\n";
}

// Writes text to file. It may hold a password: the file is made readable by
// its owner only, and its text is never printed.
inline void WritePrivateFile(const std::string& file, const std::string& text) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail("cannot write " + file);
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written) Fail("cannot write " + file);
}

// Time on a CPU of every live thread of pid (the first field of each
// /proc/PID/task/TID/schedstat, in ns); -1 when the process is gone.
inline long long ProcessCpuNs(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return -1;
  long long sum = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
    long long ns = 0;
    if (in >> ns) sum += ns;
  }
  closedir(dir);
  return sum;
}

// A child process with a pipe whose write end it holds as fd 3.
class Child {
 public:
  // Runs argv with env added to this process's environment; its output goes
  // to log, or with stderr_to_pipe its standard error to the pipe.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log,
        bool stderr_to_pipe = false) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) Fail("pipe failed");
    pid_ = fork();
    if (pid_ < 0) Fail("fork failed");
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // an interrupted bench leaves nothing running
      dup2(fds[1], 3);  // dup2 clears close-on-exec on the copy
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      if (stderr_to_pipe) dup2(3, 2);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    read_fd_ = fds[0];
  }
  ~Child() {
    Stop();
    if (read_fd_ >= 0) close(read_fd_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // When the line the last Await returned was read from the pipe
  // (MonotonicNs).
  long long ReadAt() const { return read_at_; }

  // The next line whose first word is word (other lines are kept for later);
  // fails after timeout_s seconds or when the child closes the pipe first.
  // An empty word takes the next line, whatever it says.
  std::vector<std::string> Await(const std::string& word, double timeout_s) {
    const long long deadline = MonotonicNs() + static_cast<long long>(timeout_s * 1e9);
    for (;;) {
      for (auto line = lines_.begin(); line != lines_.end(); ++line) {
        std::istringstream words(line->second);
        std::vector<std::string> parts;
        for (std::string w; words >> w;) parts.push_back(w);
        if (!parts.empty() && (word.empty() || parts[0] == word)) {
          read_at_ = line->first;
          lines_.erase(line);
          return parts;
        }
      }
      const long long left = deadline - MonotonicNs();
      if (left <= 0) Fail("no \"" + word + "\" from the child within " + std::to_string(timeout_s) + " s");
      pollfd p{read_fd_, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left / 1000000 + 1, 1000)));
      if (ready < 0 && errno != EINTR) Fail("poll failed");
      if (ready <= 0) continue;
      char buffer[512];
      const ssize_t n = read(read_fd_, buffer, sizeof buffer);
      if (n == 0) Fail("the child ended before \"" + word + "\"" + ExitText());
      if (n < 0) continue;
      const long long now = MonotonicNs();
      pending_.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        lines_.emplace_back(now, pending_.substr(0, end));
        pending_.erase(0, end + 1);
      }
    }
  }

  // Waits for the child to end by itself; returns its status.
  int Wait() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return status;
  }

  // Waits up to timeout_s seconds for the child to end by itself; true when
  // it did (and is reaped), its status then in *status.
  bool WaitFor(double timeout_s, int* status = nullptr) {
    const long long deadline = MonotonicNs() + static_cast<long long>(timeout_s * 1e9);
    while (pid_ > 0) {
      if (waitpid(pid_, status, WNOHANG) == pid_) pid_ = -1;
      else if (MonotonicNs() > deadline) return false;
      else usleep(10000);
    }
    return true;
  }

  // Ends the child (SIGTERM, then SIGKILL after 5 s) and reaps it.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 500; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  std::string ExitText() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
      pid_ = -1;
      if (WIFEXITED(status)) return " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
      if (WIFSIGNALED(status)) return " (signal " + std::to_string(WTERMSIG(status)) + ")";
    }
    return "";
  }

  pid_t pid_ = -1;
  int read_fd_ = -1;
  std::string pending_;
  std::vector<std::pair<long long, std::string>> lines_;  // each with when it was read
  long long read_at_ = 0;
};

// An Xvfb on a free display, ended with the object: it writes the display's
// number to the pipe of its Child (-displayfd 3).
class Xvfb {
 public:
  explicit Xvfb(const std::string& log)
      : server_({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", "640x480x24"}, {}, log) {
    try {
      display_ = ":" + server_.Await("", 20).at(0);
    } catch (const std::exception& e) {
      Fail(std::string("Xvfb gave no display number (is it installed? see ") + log + "): " + e.what());
    }
  }
  const std::string& display() const { return display_; }

 private:
  Child server_;
  std::string display_;
};

// One real click with xdotool on the centre of "Repareer" in window, as the
// form places it (kri/form_geometry.h).
inline void ClickRepareer(const std::string& window, const std::string& display, const std::string& log) {
  constexpr int kButton[] = {KRI_FORM_CMDSTART};
  Child click({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(kButton[0] + kButton[2] / 2),
               std::to_string(kButton[1] + kButton[3] / 2), "click", "1"},
              {"DISPLAY=" + display}, log);
  if (click.Wait() != 0) Fail("xdotool failed (see " + log + ")");
}

// The environment every Qt child gets: the display, xcb, no session bus, and
// runtime, config and state folders of the bench's own (the program's
// journals go to the state folder).
inline std::vector<std::string> QtChildEnvironment(const std::string& display, const std::string& folder) {
  for (const char* sub : {"/runtime", "/config", "/state"}) mkdir((folder + sub).c_str(), 0700);
  return {"DISPLAY=" + display,
          "QT_QPA_PLATFORM=xcb",
          "DBUS_SESSION_BUS_ADDRESS=disabled:",
          "XDG_RUNTIME_DIR=" + folder + "/runtime",
          "XDG_CONFIG_HOME=" + folder + "/config",
          "XDG_STATE_HOME=" + folder + "/state"};
}

struct Spread {
  double median = 0, low = 0, high = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

// "a,b c" -> {"a", "b", "c"}
inline std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::string item;
  for (char c : text + ",") {
    if (c == ',' || c == ' ') {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  return items;
}

}  // namespace bench

#endif  // KRI_BENCH_PROGRAM_HARNESS_H_
