// The Windows program under wine against a bare MinGW ODBC loop under wine:
// program_bench's measurement for the Windows build. For N broken keys
// (DocId = 0) in tblDocument (the other ten tables there and empty), on
// SQLite (WAL) behind the data source Rodorivero (an odbc.ini of the bench's
// own), each round runs, one after the other and in alternating order, each
// in a wine process of its own, in one wine prefix (a copy of the build's) on
// one Xvfb of the bench's own:
//
//   program  the real KelvarinRepairIndexes.exe, clicked once with xdotool
//            on "Repareer"; timed by the lines it writes to its standard
//            error (KRI_WINDOW_TRACE=1, unbuffered, straight to a pipe this
//            process reads at once): from "trace: click", written as the
//            button reports the click (on the release), to "trace: label
//            tblDossierDbRelation", written as the label turns to the next
//            table's name, right after tblDocument's last row and the
//            journal's end of that table were saved (connecting included)
//   --run    the same program with --run (no window), timed by its own
//            lines on standard error: from "journal ...", written once the
//            run's journal is made, before it connects, to the line naming
//            tblDossierDbRelation (connecting included, as for the window)
//   bare     bench/win_bare_loop.exe: connect, select Id,DocId where
//            DocId = 0, then one prepared UPDATE per row in autocommit, its
//            row count checked; timed by itself (QueryPerformanceCounter)
//
// CPU time (user + system, all threads) of each wine process over the same
// span is read here from /proc (the threads' schedstat, in nanoseconds): for
// the program just before the click (the window idle) and at that line, for
// the bare loop while it waits before and after its timed part (--paused).
// The bare loop's own GetProcessTimes figure is printed beside (under wine in
// steps of 10 ms, as /proc/PID/stat counts), and so is the CPU time the
// prefix's wineserver spent over each span: under wine every window message
// and much of the rest of the Win32 API is a request to it.
//
//   win_program_bench WINE_RUN PREFIX PROGRAM.exe BARE.exe [--rows 10000,100000] [--rounds 5]
//                     [--journal-cost | --without-journal]
//
// WINE_RUN is cmake/wine-run.sh, PREFIX the Windows build's wine prefix
// (copied). With --journal-cost (last) the bare loop's place is taken by the
// same program without its journal (KRI_BENCH_WITHOUT_JOURNAL=1); with
// --without-journal (last) the program runs without its journal against the
// bare loop: the rest of what the program costs. Needs Xvfb, xdotool and
// the test data sources (scripts/servers.sh, its env sourced): the settings
// of KriSqliteWal become Rodorivero.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "database.h"
#include "odbc/connection.h"
#include "odbc/error.h"
#include "program_harness.h"
#include "repair/index_list.h"

namespace {

// --- CPU time of another process, from /proc -----------------------------------------------------------------------

// The same from /proc/PID/stat (user + system, clock ticks, threads that
// ended included), in ns.
long long ProcessStatCpuNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return -1;
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::atoll(field.c_str());
    if (i == 15) system = std::atoll(field.c_str());
  }
  return (user + system) * (1000000000LL / sysconf(_SC_CLK_TCK));
}

// The wineserver of prefix: a wine executable named wineserver whose
// environment names WINEPREFIX=prefix; -1 when none runs.
pid_t WineserverOf(const std::string& prefix) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  pid_t found = -1;
  const std::string wanted = "WINEPREFIX=" + prefix;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::error_code error;
    const std::string exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
    if (error || exe.find("wineserver") == std::string::npos) continue;
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    for (std::string item; std::getline(in, item, '\0');) {
      if (item == wanted) found = pid;
    }
    if (found > 0) break;
  }
  closedir(proc);
  return found;
}

// The state letter and start time (clock ticks since boot) of pid, from
// /proc/PID/stat; {'?', -1} when it is gone.
std::pair<char, long long> StateAndStart(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text) || text.rfind(')') == std::string::npos) return {'?', -1};
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  char state = '?';
  fields >> state;
  std::string field;
  for (int i = 4; i <= 22 && fields >> field; ++i) {
    if (i == 22) return {state, std::atoll(field.c_str())};
  }
  return {state, -1};
}

// The wine process of prefix that runs the Windows program name (its first
// argument ends with it): a program started from Linux runs in a process of
// its own, beside the "start.exe /exec" that wine-run.sh became. The newest
// such live process (one of an earlier round may still be ending); -1 when
// none runs.
pid_t WineProcessOf(const std::string& prefix, const std::string& name) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  pid_t found = -1;
  long long newest = -1;
  const std::string wanted = "WINEPREFIX=" + prefix;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    const std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream cmdline(dir + "/cmdline", std::ios::binary);
    std::string first;
    if (!std::getline(cmdline, first, '\0') || first.size() < name.size() ||
        first.compare(first.size() - name.size(), name.size(), name) != 0) {
      continue;
    }
    std::ifstream environ(dir + "/environ", std::ios::binary);
    bool in_prefix = false;
    for (std::string item; std::getline(environ, item, '\0');) in_prefix = in_prefix || item == wanted;
    const auto [state, start] = StateAndStart(pid);
    if (in_prefix && state != 'Z' && state != 'X' && start > newest) {
      found = pid;
      newest = start;
    }
  }
  closedir(proc);
  return found;
}

struct CpuMark {
  long long process = 0, process_stat = 0, server = 0;
};

CpuMark ReadCpu(pid_t process, pid_t server) {
  return {bench::ProcessCpuNs(process), ProcessStatCpuNs(process), bench::ProcessCpuNs(server)};
}

// With KRI_BENCH_PERF=DIR, perf samples each wine process over its timed
// span (perf record -p, started while it waits, ended with SIGINT), into
// DIR/NAME.data: where a difference goes. The figures of such a run are not
// the benchmark's.
class Perf {
 public:
  Perf(pid_t pid, const std::string& name, const std::string& log) {
    const char* dir = std::getenv("KRI_BENCH_PERF");
    if (dir == nullptr || *dir == '\0') return;
    perf_ = std::make_unique<bench::Child>(
        std::vector<std::string>{"perf", "record", "-F", "1999", "-g", "-p", std::to_string(pid), "-o",
                                 std::string(dir) + "/" + name + ".data"},
        std::vector<std::string>{}, log);
    usleep(500000);  // attached
  }
  ~Perf() { Stop(); }
  Perf(const Perf&) = delete;
  Perf& operator=(const Perf&) = delete;
  void Stop() {
    if (!perf_) return;
    kill(perf_->pid(), SIGINT);
    if (!perf_->WaitFor(30)) perf_->Stop();
    perf_.reset();
  }

 private:
  std::unique_ptr<bench::Child> perf_;
};

// --- the runs ------------------------------------------------------------------------------------------------------

struct Setup {
  std::string folder, display, ini, wine_run, prefix, program, bare;
  pid_t server = -1;
};

struct Run {
  double seconds = 0;
  double cpu_seconds = 0;       // /proc, threads' schedstat
  double stat_cpu_seconds = 0;  // /proc/PID/stat
  double own_cpu_seconds = 0;   // the bare loop's GetProcessTimes
  double server_cpu_seconds = 0;
  double connect_seconds = 0;   // the program: click to the first table's label
};

// The environment of each wine child: the display, the bench's odbc.ini, and
// a wineserver that lingers (the bench ends it).
std::vector<std::string> WineEnvironment(const Setup& setup) {
  return {"DISPLAY=" + setup.display, "ODBCINI=" + setup.ini, "KRI_WINE_LINGER=3600", "WINEDEBUG=-all"};
}

std::string CommandOutput(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) bench::Fail("cannot run " + command);
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  pclose(pipe);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The program's next "trace:" line, its words after "trace:"; fails with the
// program's report when it writes one (its error box is up then).
std::vector<std::string> NextTrace(bench::Child& program, double timeout_s, const std::string& log) {
  for (;;) {
    std::vector<std::string> words = program.Await("", timeout_s);
    if (words.at(0) == "trace:") return {words.begin() + 1, words.end()};
    if (words.at(0) == "KelvarinRepairIndexes:") {
      std::string text;
      for (const std::string& w : words) text += w + " ";
      bench::Fail("the program failed: " + text + "(see " + log + ")");
    }
  }
}

std::vector<std::string> AwaitLabel(bench::Child& program, const std::string& label, double timeout_s,
                                    const std::string& log) {
  for (;;) {
    std::vector<std::string> words = NextTrace(program, timeout_s, log);
    if (words.size() >= 2 && words[0] == "label") {
      std::string text = words[1];
      for (std::size_t i = 2; i < words.size(); ++i) text += " " + words[i];
      if (text == label) return words;
    }
  }
}

void RemoveJournals(const Setup& setup) {
  std::error_code ignored;
  for (const auto& user : std::filesystem::directory_iterator(setup.prefix + "/drive_c/users", ignored)) {
    std::filesystem::remove_all(user.path() / "AppData/Local/KelvarinRepairIndexes", ignored);
  }
}

Run RunProgram(const Setup& setup, const std::string& name, bool journal = true) {
  RemoveJournals(setup);  // about 25 bytes a row each
  std::vector<std::string> env = WineEnvironment(setup);
  env.push_back("KRI_WINDOW_TRACE=1");
  if (!journal) env.push_back("KRI_BENCH_WITHOUT_JOURNAL=1");
  const std::string log = setup.folder + "/program.log";
  // Its standard error (the trace lines) into the pipe, its output into the log.
  bench::Child program(
      {"bash", "-c", "exec bash \"$@\" 2>&3", "bash", setup.wine_run, setup.prefix, setup.program}, env, log);
  // "client 185x146 dpi 96 at 3,22 of 191x171 close 178,12"
  std::vector<std::string> client;
  while ((client = NextTrace(program, 60, log)).at(0) != "client") {
  }
  if (client.size() < 10) bench::Fail("cannot read the traced geometry (see " + log + ")");
  const int dpi = std::stoi(client.at(3));
  const int x0 = std::stoi(client.at(5)), y0 = std::stoi(client.at(5).substr(client.at(5).find(',') + 1));
  const std::string close_box = client.at(9);
  const std::string window = CommandOutput("DISPLAY=" + setup.display +
                                           " timeout 60 xdotool search --sync --onlyvisible --name '^Repair indexes$'"
                                           " 2>>" + log + " | head -n 1");
  if (window.empty()) bench::Fail("no window \"Repair indexes\" (see " + log + ")");

  const pid_t process = WineProcessOf(setup.prefix, std::filesystem::path(setup.program).filename().string());
  if (process <= 0) bench::Fail("cannot find the program's wine process");

  // The pointer onto the centre of "Repareer", scaled as the window scales
  // its form's pixels; then, the window idle, the CPU times; then the click.
  // xdotool takes some 100 ms to start and end, so the clock starts with the
  // click's own trace line, which the window writes as the button reports
  // the click (the release), before the run.
  constexpr int kButton[] = {KRI_FORM_CMDSTART};
  const int x = x0 + ((kButton[0] + kButton[2] / 2) * dpi + 48) / 96;
  const int y = y0 + ((kButton[1] + kButton[3] / 2) * dpi + 48) / 96;
  bench::Child move({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)},
                    {"DISPLAY=" + setup.display}, log);
  if (move.Wait() != 0) bench::Fail("xdotool failed (see " + log + ")");
  usleep(100000);  // the window has handled the move
  Perf perf(process, name, log);
  const CpuMark cpu_clicked = ReadCpu(process, setup.server);
  bench::Child click({"xdotool", "click", "1"}, {"DISPLAY=" + setup.display}, log);
  while (NextTrace(program, 30, log).at(0) != "click") {
  }
  const long long clicked = bench::MonotonicNs();

  AwaitLabel(program, std::string(IndexList[0].TableName), 60, log);
  const long long first = bench::MonotonicNs();
  AwaitLabel(program, std::string(IndexList[1].TableName), 3600, log);
  const long long next = bench::MonotonicNs();
  const CpuMark cpu_next = ReadCpu(process, setup.server);
  perf.Stop();
  // Only now: waiting for xdotool to end would leave the lines in the pipe
  // unread, and late by what it takes.
  if (click.Wait() != 0) bench::Fail("xdotool failed (see " + log + ")");
  AwaitLabel(program, "Alles afgehandeld", 60, log);

  // The close box ends it (status 0).
  bench::Child close_click({"xdotool", "mousemove", "--sync", "--window", window,
                            close_box.substr(0, close_box.find(',')), close_box.substr(close_box.find(',') + 1),
                            "click", "1"},
                           {"DISPLAY=" + setup.display}, log);
  close_click.Wait();
  if (!program.WaitFor(20)) program.Stop();

  Run run;
  run.seconds = (next - clicked) / 1e9;
  run.connect_seconds = (first - clicked) / 1e9;
  run.cpu_seconds = (cpu_next.process - cpu_clicked.process) / 1e9;
  run.stat_cpu_seconds = (cpu_next.process_stat - cpu_clicked.process_stat) / 1e9;
  run.server_cpu_seconds = (cpu_next.server - cpu_clicked.server) / 1e9;
  return run;
}

// The program with --run (no window), timed by its own lines on standard
// error (a pipe read here as they come): from "KelvarinRepairIndexes:
// journal ...", written once the run's journal is made, before it connects,
// to the line that names tblDossierDbRelation, right after tblDocument's last
// row was saved (connecting included, as for the window).
Run RunUnattended(const Setup& setup, const std::string& name) {
  RemoveJournals(setup);
  const std::string log = setup.folder + "/run.log";
  bench::Child program({"bash", "-c", "exec bash \"$@\" 2>&3", "bash", setup.wine_run, setup.prefix, setup.program,
                        "--run"},
                       WineEnvironment(setup), log);
  const std::string exe = std::filesystem::path(setup.program).filename().string();
  pid_t process = -1;
  for (int i = 0; i < 6000 && (process = WineProcessOf(setup.prefix, exe)) <= 0; ++i) usleep(10000);
  if (process <= 0) bench::Fail("cannot find the wine process of the program with --run");
  std::string said;  // its lines so far, for a failure
  auto await_line = [&](const std::string& second, const std::string& last, double timeout_s) {
    for (;;) {
      std::vector<std::string> words;
      try {
        words = program.Await("KelvarinRepairIndexes:", timeout_s);
      } catch (const std::exception& e) {
        bench::Fail(std::string("--run: ") + e.what() + "; it said:\n" + said + "(see " + log + ")");
      }
      for (const std::string& w : words) said += w + " ";
      said += "\n";
      if (words.size() >= 2 && words[1] == second && (last.empty() || words.back() == last)) return;
    }
  };
  Perf perf(process, name, log);
  await_line("journal", "", 120);
  const long long start = program.ReadAt();
  const CpuMark cpu_start = ReadCpu(process, setup.server);
  await_line("table", std::string(IndexList[1].TableName), 3600);
  const long long end = program.ReadAt();
  const CpuMark cpu_end = ReadCpu(process, setup.server);
  perf.Stop();
  await_line("All", "", 60);  // "All done": the child has no locale, so its lines are English
  int status = 0;
  if (!program.WaitFor(60, &status) || status != 0) bench::Fail("--run failed (see " + log + ")");
  Run run;
  run.seconds = (end - start) / 1e9;
  run.cpu_seconds = (cpu_end.process - cpu_start.process) / 1e9;
  run.stat_cpu_seconds = (cpu_end.process_stat - cpu_start.process_stat) / 1e9;
  run.server_cpu_seconds = (cpu_end.server - cpu_start.server) / 1e9;
  return run;
}

Run RunBare(const Setup& setup, const std::string& name) {
  const std::string fifo = setup.folder + "/bare.fifo";
  unlink(fifo.c_str());
  if (mkfifo(fifo.c_str(), 0600) != 0) bench::Fail("mkfifo failed");
  // Read and write: opening it does not wait for the child, and the child's
  // standard input ends when this is closed.
  const int go = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  if (go < 0) bench::Fail("cannot open " + fifo);
  const std::string log = setup.folder + "/bare.log";
  bench::Child bare(
      {"bash", "-c", "exec bash \"$@\" >&3 <\"$0\"", fifo, setup.wine_run, setup.prefix, setup.bare, "--paused"},
      WineEnvironment(setup), log);
  bare.Await("ready", 120);
  const pid_t process = WineProcessOf(setup.prefix, std::filesystem::path(setup.bare).filename().string());
  if (process <= 0) bench::Fail("cannot find the bare loop's wine process");
  Perf perf(process, name, log);
  const CpuMark before = ReadCpu(process, setup.server);
  if (write(go, "go\n", 3) != 3) bench::Fail("cannot start the bare loop");
  const std::vector<std::string> line = bare.Await("bare", 3600);
  const CpuMark after = ReadCpu(process, setup.server);
  perf.Stop();
  close(go);
  int status = 0;
  if (!bare.WaitFor(60, &status) || status != 0) bench::Fail("the bare loop failed (see " + log + ")");
  unlink(fifo.c_str());
  Run run;
  run.seconds = std::stoll(line.at(1)) / 1e9;
  run.own_cpu_seconds = std::stoll(line.at(2)) / 1e9;
  run.cpu_seconds = (after.process - before.process) / 1e9;
  run.stat_cpu_seconds = (after.process_stat - before.process_stat) / 1e9;
  run.server_cpu_seconds = (after.server - before.server) / 1e9;
  return run;
}

// --- rounds --------------------------------------------------------------------------------------------------------

void Rebreak(odbc::Connection& connection) {
  kri_test::Execute(connection, "UPDATE tblDocument SET DocId = 0");
  kri_test::Execute(connection, "PRAGMA wal_checkpoint(TRUNCATE)");
}

void CheckRepaired(odbc::Connection& connection, long rows, const char* side) {
  const auto left =
      kri_test::QueryValue(connection, "SELECT COUNT(*) FROM tblDocument WHERE DocId IS NULL OR DocId <> Id");
  const auto all = kri_test::QueryValue(connection, "SELECT COUNT(*) FROM tblDocument");
  if (left != std::string("0") || all != std::to_string(rows)) {
    bench::Fail(std::string(side) + " left " + left.value_or("null") + " of " + all.value_or("null") +
                " keys unrepaired");
  }
}

struct Series {
  std::vector<double> seconds, cpu, stat_cpu, own_cpu, server_cpu, connect;
  void Add(const Run& r) {
    seconds.push_back(r.seconds);
    cpu.push_back(r.cpu_seconds);
    stat_cpu.push_back(r.stat_cpu_seconds);
    own_cpu.push_back(r.own_cpu_seconds);
    server_cpu.push_back(r.server_cpu_seconds);
    connect.push_back(r.connect_seconds);
  }
};

struct Result {
  long rows = 0;
  Series program, other, run;  // run: --run, when measured
  std::vector<double> ratio, cpu_ratio, window_run_ratio, window_run_cpu_ratio, run_ratio, run_cpu_ratio;
};

Result Measure(odbc::Connection& connection, const Setup& setup, long rows, int rounds, bool journal_cost,
               bool program_journal) {
  kri_test::CreateIndexTables(connection);
  // Begins with INSERT: with StepAPI=1 the SQLite driver takes a statement
  // that begins with WITH for a query, and runs it only when fetched from.
  kri_test::Execute(connection, "INSERT INTO tblDocument WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                "FROM n WHERE x < " + std::to_string(rows) + ") SELECT x, 0 FROM n");
  Result result;
  result.rows = rows;
  // --run beside the window and the bare loop, unless the journal's cost is
  // measured.
  const bool with_run = !journal_cost && program_journal;
  const int sides = with_run ? 3 : 2;
  for (int round = 0; round < rounds; ++round) {
    Run measured[3];
    for (int i = 0; i < sides; ++i) {
      const int side = (round + i) % sides;  // 0 the window, 1 the other, 2 --run
      Rebreak(connection);
      const std::string tag = std::to_string(rows) + "-" + std::to_string(round + 1);
      const char* what = "the bare loop";
      if (side == 0) {
        measured[side] = RunProgram(setup, "program-" + tag, program_journal);
        what = "the program";
      } else if (side == 2) {
        measured[side] = RunUnattended(setup, "run-" + tag);
        what = "the program with --run";
      } else if (journal_cost) {
        measured[side] = RunProgram(setup, "without-journal-" + tag, false);
        what = "the program without journal";
      } else {
        measured[side] = RunBare(setup, "bare-" + tag);
      }
      CheckRepaired(connection, rows, what);
    }
    const Run& p = measured[0];
    const Run& o = measured[1];
    result.program.Add(p);
    result.other.Add(o);
    result.ratio.push_back(p.seconds / o.seconds);
    result.cpu_ratio.push_back(p.cpu_seconds / o.cpu_seconds);
    if (with_run) {
      const Run& r = measured[2];
      result.run.Add(r);
      result.window_run_ratio.push_back(p.seconds / r.seconds);
      result.window_run_cpu_ratio.push_back(p.cpu_seconds / r.cpu_seconds);
      result.run_ratio.push_back(r.seconds / o.seconds);
      result.run_cpu_ratio.push_back(r.cpu_seconds / o.cpu_seconds);
    }
  }
  return result;
}

void Print(const Result& r, bool journal_cost) {
  const double n = static_cast<double>(r.rows);
  const auto s = [](const std::vector<double>& v) { return bench::SpreadOf(v); };
  const bench::Spread pw = s(r.program.seconds), ow = s(r.other.seconds), rw = s(r.ratio);
  const bench::Spread pc = s(r.program.cpu), oc = s(r.other.cpu), rc = s(r.cpu_ratio);
  const char* other = journal_cost ? "without journal" : "bare";
  std::printf("sqlite %8ld  wall  program %8.3f s (%.3f-%.3f)  %s %8.3f s (%.3f-%.3f)  ratio %.3fx (rounds %.3f-%.3f; "
              "goal <= %s)\n",
              r.rows, pw.median, pw.low, pw.high, other, ow.median, ow.low, ow.high, pw.median / ow.median, rw.low,
              rw.high, journal_cost ? "1.03x" : "1.05x");
  std::printf("%15s  cpu   program %8.3f s (%.3f-%.3f)  %s %8.3f s (%.3f-%.3f)  ratio %.3fx (rounds %.3f-%.3f)\n", "",
              pc.median, pc.low, pc.high, other, oc.median, oc.low, oc.high, pc.median / oc.median, rc.low, rc.high);
  if (!r.run.seconds.empty()) {
    const bench::Spread uw = s(r.run.seconds), uc = s(r.run.cpu), wr = s(r.window_run_ratio),
                        wrc = s(r.window_run_cpu_ratio), ur = s(r.run_ratio), urc = s(r.run_cpu_ratio);
    std::printf("%15s  --run %8.3f s (%.3f-%.3f), cpu %.3f s;  --run / bare %.3fx (rounds %.3f-%.3f), cpu %.3fx "
                "(rounds %.3f-%.3f)\n",
                "", uw.median, uw.low, uw.high, uc.median, ur.median, ur.low, ur.high, urc.median, urc.low, urc.high);
    std::printf("%15s  window / --run: wall %.3fx (rounds %.3f-%.3f), cpu %.3fx (rounds %.3f-%.3f; goal <= 1.02x)\n",
                "", wr.median, wr.low, wr.high, wrc.median, wrc.low, wrc.high);
  }
  std::printf("%15s  per row: program %6.2f us (cpu %5.2f), %s %6.2f us (cpu %5.2f)\n", "", 1e6 * pw.median / n,
              1e6 * pc.median / n, other, 1e6 * ow.median / n, 1e6 * oc.median / n);
  std::printf("%15s  cpu from /proc/PID/stat: program %.3f s, %s %.3f s", "", s(r.program.stat_cpu).median, other,
              s(r.other.stat_cpu).median);
  if (!journal_cost) std::printf(" (its own GetProcessTimes %.3f s)", s(r.other.own_cpu).median);
  std::printf("\n%15s  wineserver cpu over the span: program %.3f s, %s %.3f s;  click to first label %.3f s\n", "",
              s(r.program.server_cpu).median, other, s(r.other.server_cpu).median, s(r.program.connect).median);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool journal_cost = false, program_journal = true;
  if (argc >= 2 && !std::strcmp(argv[argc - 1], "--journal-cost")) {
    journal_cost = true;
    --argc;
  } else if (argc >= 2 && !std::strcmp(argv[argc - 1], "--without-journal")) {
    program_journal = false;
    --argc;
  }
  std::string rows_list = "10000,100000";
  int rounds = 5;
  for (int i = 5; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rows")) rows_list = argv[i + 1];
    else if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
  }
  const char* servers_ini = std::getenv("ODBCINI");
  if (argc < 5 || (argc - 5) % 2 != 0 || rounds < 1 || servers_ini == nullptr) {
    std::fprintf(stderr,
                 "usage: win_program_bench WINE_RUN PREFIX PROGRAM.exe BARE.exe [--rows 10000,100000] [--rounds 5]"
                 " [--journal-cost | --without-journal], with the env of scripts/servers.sh sourced\n");
    return 2;
  }
  const std::string servers_ini_path = servers_ini;
  std::error_code error;
  Setup setup;
  setup.wine_run = std::filesystem::absolute(argv[1], error).string();
  setup.program = std::filesystem::absolute(argv[3], error).string();
  setup.bare = std::filesystem::absolute(argv[4], error).string();
  const std::string build_prefix = std::filesystem::absolute(argv[2], error).string();
  try {
    bench::TempFolder folder;
    setup.folder = folder.path();
    bench::Xvfb xvfb(folder.path() + "/xvfb.log");
    setup.display = xvfb.display();

    // A prefix of the bench's own, its wineserver and helpers up before the
    // first round, ended when the bench ends.
    setup.prefix = folder.path() + "/prefix";
    setenv("DISPLAY", setup.display.c_str(), 1);
    struct StopWine {
      const Setup& setup;
      ~StopWine() {
        if (std::system(("bash '" + setup.wine_run + "' --stop '" + setup.prefix + "'").c_str()) != 0) {
          std::fprintf(stderr, "win_program_bench: stopping the wine prefix %s failed\n", setup.prefix.c_str());
        }
      }
    } stop_wine{setup};
    // Only the bench's own prefix lingers between rounds: the build's, which
    // the copy starts, ends as it always does once idle.
    const std::string wine_run = "bash '" + setup.wine_run + "' ";
    if (std::system((wine_run + "--copy '" + build_prefix + "' '" + setup.prefix + "'").c_str()) != 0 ||
        std::system(("KRI_WINE_LINGER=3600 " + wine_run + "--start '" + setup.prefix + "'").c_str()) != 0) {
      bench::Fail("no wine prefix of the bench's own");
    }
    setup.server = WineserverOf(setup.prefix);
    if (setup.server <= 0) bench::Fail("no wineserver of " + setup.prefix);

    const std::string db = folder.path() + "/sqlite.db";
    std::fclose(std::fopen(db.c_str(), "w"));  // an empty file is an empty SQLite database
    const std::vector<std::pair<std::string, std::string>> overrides = {{"StepAPI", "1"}, {"Database", db}};
    setup.ini = folder.path() + "/odbc-program.ini";
    bench::WritePrivateFile(setup.ini,
                            bench::DataSourceSection(servers_ini_path, "KriSqliteWal", "Rodorivero", overrides));
    bench::WritePrivateFile(folder.path() + "/odbc.ini",
                            bench::DataSourceSection(servers_ini_path, "KriSqliteWal", "KriBench-sqlite", overrides));
    setenv("ODBCINI", (folder.path() + "/odbc.ini").c_str(), 1);

    std::printf("program: KelvarinRepairIndexes.exe under wine%s, click to tblDocument's last row saved; %s; medians "
                "of %d rounds in turning order, (min-max)\n\n",
                program_journal ? "" : " without its journal",
                journal_cost ? "the same without its journal" : "bare: win_bare_loop.exe under wine", rounds);
    std::fflush(stdout);
    odbc::Connection connection;
    connection.Open("KriBench-sqlite", "", "");
    for (const std::string& size : bench::SplitList(rows_list)) {
      const long rows = std::atol(size.c_str());
      if (rows < 1) bench::Fail("--rows takes positive numbers");
      Print(Measure(connection, setup, rows, rounds, journal_cost, program_journal), journal_cost);
    }
    for (const IndexDefinition& index : IndexList) kri_test::DropTable(connection, std::string(index.TableName));
    connection.Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "win_program_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
