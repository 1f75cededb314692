// The whole program against a bare ODBC loop. For N broken keys (DocId = 0)
// in tblDocument (the other ten tables there and empty), behind the data
// source Rodorivero (an odbc.ini of the bench's own), each round runs, one
// after the other and in an order that turns with the round, each in a child
// process of its own:
//
//   window   the real KelvarinRepairIndexes under an Xvfb of the bench's own,
//            clicked once with xdotool; the probe (bench/probe/bench_probe.cpp,
//            LD_PRELOAD) times from the release of the mouse button on
//            "Repareer" to the paint of the next table's name, right after
//            tblDocument's last row was saved (connecting included)
//   --run    the same program with --run (no window), its standard error a
//            pipe read here as it comes: from its line "journal ...", written
//            once the run's journal is made, before it connects, to its line
//            naming the next table, right after tblDocument's last row was
//            saved (connecting included); its CPU time read from /proc at
//            both lines
//   bare     connect, select Id,DocId where DocId = 0, then one prepared
//            UPDATE tblDocument SET DocId=? WHERE Id = ? AND DocId = ? per
//            row in autocommit, its row count checked
//
// and prints the medians of wall time and of CPU time (the process's user +
// system time, all its threads, over the same span), the ratio of each, the
// time per row, and each process's peak resident growth per row (peak
// resident size since the start of the timed part, minus the resident size
// then). The ratios: the window against the bare loop (goals <= 1.05x wall,
// <= 1.02x CPU), --run against the bare loop, and the window against --run
// (goal <= 1.02x): what the window itself costs. Every run must leave every
// key repaired.
//
//   program_bench [--rows 10000,100000,1000000] [--engines sqlite,postgresql,mariadb] [--rounds 5]
//                 [--journal-cost | --threaded-run]
//
// With --threaded-run (last), each round also runs the program with --run
// with one more thread in it that only sleeps (bench/probe/idle_thread.cpp,
// LD_PRELOAD), and prints it against --run: what being multi-threaded costs
// a run, as the window's process is (Qt starts threads of its own).
//
// With --journal-cost (last), the window is set against the same program
// without its journal (KRI_BENCH_WITHOUT_JOURNAL=1) instead: what the journal
// costs a run (goal <= 1.03x).
//
// Engines: sqlite (WAL, StepAPI=1), sqlite-stepapi0 (the same with StepAPI=0
// in the data source: the program asks for StepAPI=1 itself when it
// connects, the bare loop does not),
// postgresql, mariadb. Without --rows, the server engines run 10000 and
// 100000. Needs Xvfb, xdotool and the test data sources (scripts/servers.sh):
// the settings of KriSqliteWal, KriPg and KriMaria become Rodorivero. The
// SQLite databases live under $TMPDIR (or /tmp): TMPDIR=/dev/shm puts them
// in memory.

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "database.h"
#include "odbc/connection.h"
#include "odbc/error.h"
#include "bare_loop.h"
#include "process_memory.h"
#include "program_harness.h"
#include "repair/index_list.h"

namespace {

// --- the bare loop, in a child process of its own ------------------------------------------------------------------

long long CpuNs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

int BareChild() {
  const long rss = bench::StatusKiB("VmRSS:");
  bench::ResetPeakResident();
  const long long start = bench::MonotonicNs(), cpu_start = CpuNs();
  SQLHENV env;
  SQLHDBC dbc;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (bench::BareRepair(dbc) < 0) return 1;
  const long long end = bench::MonotonicNs(), cpu_end = CpuNs();
  const long hwm = bench::StatusKiB("VmHWM:");
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  char line[128];
  const int n = std::snprintf(line, sizeof line, "bare %lld %lld %ld %ld %lld %lld\n", start, end, rss, hwm, cpu_start,
                              cpu_end);
  return write(3, line, static_cast<size_t>(n)) == n ? 0 : 1;
}

// --- the parent ----------------------------------------------------------------------------------------------------

struct Engine {
  std::string name, from;  // from: the test data source whose settings Rodorivero takes
  std::vector<std::pair<std::string, std::string>> overrides;
  std::string fill;  // an INSERT of N zero keys, %ld for N
};

std::vector<Engine> AllEngines() {
  // Begins with INSERT: with StepAPI=1 the SQLite driver takes a statement
  // that begins with WITH for a query, and runs it only when fetched from.
  const std::string sqlite_fill =
      "INSERT INTO tblDocument WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %ld) "
      "SELECT x, 0 FROM n";
  return {
      {"sqlite", "KriSqliteWal", {{"StepAPI", "1"}}, sqlite_fill},
      {"sqlite-stepapi0", "KriSqliteWal", {{"StepAPI", "0"}}, sqlite_fill},
      {"postgresql", "KriPg", {}, "INSERT INTO tblDocument SELECT x, 0 FROM generate_series(1, %ld) AS x"},
      {"mariadb", "KriMaria", {}, "INSERT INTO tblDocument SELECT seq, 0 FROM seq_1_to_%ld"},
  };
}

bool IsSqlite(const Engine& engine) { return engine.name.rfind("sqlite", 0) == 0; }

struct Run {
  double seconds = 0;
  double cpu_seconds = 0;
  double bytes_per_row = 0;
  long growth_kb = 0;
};

struct Setup {
  std::string folder, display, ini;
};

// Sets every key back to 0 and tidies the engine's storage, untimed.
void Rebreak(odbc::Connection& connection, const Engine& engine) {
  kri_test::Execute(connection, "UPDATE tblDocument SET DocId = 0");
  if (IsSqlite(engine)) kri_test::Execute(connection, "PRAGMA wal_checkpoint(TRUNCATE)");
  if (engine.name == "postgresql") kri_test::Execute(connection, "VACUUM ANALYZE tblDocument");
}

void CheckRepaired(odbc::Connection& connection, long rows, const char* side) {
  const auto left = kri_test::QueryValue(connection, "SELECT COUNT(*) FROM tblDocument WHERE DocId IS NULL OR DocId <> Id");
  const auto all = kri_test::QueryValue(connection, "SELECT COUNT(*) FROM tblDocument");
  if (left != std::string("0") || all != std::to_string(rows)) {
    bench::Fail(std::string(side) + " left " + left.value_or("null") + " of " + all.value_or("null") +
                " keys unrepaired");
  }
}

Run RunProgram(const Setup& setup, long rows, bool journal = true) {
  std::vector<std::string> env = bench::QtChildEnvironment(setup.display, setup.folder);
  if (!journal) env.push_back("KRI_BENCH_WITHOUT_JOURNAL=1");
  // The journals of earlier rounds (about 25 bytes a row each) go.
  std::error_code ignored;
  std::filesystem::remove_all(setup.folder + "/state/kelvarin-repair-indexes", ignored);
  env.push_back("ODBCINI=" + setup.ini);
  env.push_back(std::string("LD_PRELOAD=") + KRI_PROBE_LIBRARY);
  env.push_back("KRI_PROBE_FD=3");
  const std::string log = setup.folder + "/program.log";
  bench::Child program({KRI_PROGRAM}, env, log);
  const std::vector<std::string> paint = program.Await("paint", 30);
  bench::ClickRepareer(paint.at(2), setup.display, log);
  const std::vector<std::string> clicked = program.Await("click", 10);
  const std::vector<std::string> next = program.Await("next", 3600);
  program.Await("finish", 60);
  program.Stop();
  Run run;
  run.seconds = (std::stoll(next.at(1)) - std::stoll(clicked.at(1))) / 1e9;
  run.cpu_seconds = (std::stoll(next.at(3)) - std::stoll(clicked.at(3))) / 1e9;
  run.growth_kb = std::stol(next.at(2)) - std::stol(clicked.at(2));
  run.bytes_per_row = run.growth_kb * 1024.0 / rows;
  return run;
}

// The program with --run, timed from outside by the lines of its standard
// error (see the top of this file).
Run RunUnattended(const Setup& setup, long rows, bool idle_thread = false) {
  std::vector<std::string> env = bench::QtChildEnvironment(setup.display, setup.folder);
  if (idle_thread) env.push_back(std::string("LD_PRELOAD=") + KRI_IDLE_THREAD_LIBRARY);
  std::error_code ignored;
  std::filesystem::remove_all(setup.folder + "/state/kelvarin-repair-indexes", ignored);
  env.push_back("ODBCINI=" + setup.ini);
  bench::Child program({KRI_PROGRAM, "--run"}, env, setup.folder + "/run.log", true);
  const std::string proc = "/proc/" + std::to_string(program.pid());
  const std::string prefix = "KelvarinRepairIndexes:";
  std::string said;  // its lines so far, for a failure
  auto await_line = [&](const std::string& second, const std::string& last, double timeout_s) {
    for (;;) {
      std::vector<std::string> words;
      try {
        words = program.Await(prefix, timeout_s);
      } catch (const std::exception& e) {
        bench::Fail(std::string("--run: ") + e.what() + "; it said:\n" + said);
      }
      for (const std::string& w : words) said += w + " ";
      said += "\n";
      if (words.size() >= 2 && words[1] == second && (last.empty() || words.back() == last)) return;
    }
  };
  await_line("journal", "", 30);
  Run run;
  const long long start = program.ReadAt(), cpu_start = bench::ProcessCpuNs(program.pid());
  const long rss = bench::StatusKiB("VmRSS:", proc.c_str());
  bench::ResetPeakResident(proc.c_str());
  await_line("table", std::string(IndexList[1].TableName), 3600);
  const long long end = program.ReadAt(), cpu_end = bench::ProcessCpuNs(program.pid());
  const long hwm = bench::StatusKiB("VmHWM:", proc.c_str());
  await_line("All", "", 60);  // "All done": the child has no locale, so its lines are English
  if (program.Wait() != 0) bench::Fail("--run failed (see " + setup.folder + "/run.log)");
  run.seconds = (end - start) / 1e9;
  run.cpu_seconds = (cpu_end - cpu_start) / 1e9;
  run.growth_kb = hwm - rss;
  run.bytes_per_row = run.growth_kb * 1024.0 / rows;
  return run;
}

Run RunBare(const Setup& setup, long rows) {
  bench::Child bare({"/proc/self/exe", "--bare-child"}, {"ODBCINI=" + setup.ini}, setup.folder + "/bare.log");
  const std::vector<std::string> line = bare.Await("bare", 3600);
  if (bare.Wait() != 0) bench::Fail("the bare loop failed (see " + setup.folder + "/bare.log)");
  Run run;
  run.seconds = (std::stoll(line.at(2)) - std::stoll(line.at(1))) / 1e9;
  run.cpu_seconds = (std::stoll(line.at(6)) - std::stoll(line.at(5))) / 1e9;
  run.growth_kb = std::stol(line.at(4)) - std::stol(line.at(3));
  run.bytes_per_row = run.growth_kb * 1024.0 / rows;
  return run;
}

struct Result {
  long rows = 0;
  bench::Spread program, bare, ratio, program_bytes, bare_bytes;
  bench::Spread program_cpu, bare_cpu, cpu_ratio;
  double program_growth_kb = 0, bare_growth_kb = 0;  // medians
  // --run (not with journal_cost): its times, and the window's against them.
  bench::Spread run, run_cpu, run_bytes, run_ratio, run_cpu_ratio, window_run_ratio, window_run_cpu_ratio;
  // --run with one more thread (threaded_run only): its times against --run's.
  bench::Spread threaded, threaded_ratio, threaded_cpu_ratio;
};

// With journal_cost, the other side is the program without its journal in
// place of the bare loop, and --run is left out.
Result Measure(odbc::Connection& connection, const Engine& engine, const Setup& setup, long rows, int rounds,
               bool journal_cost, bool threaded_run) {
  kri_test::CreateIndexTables(connection);
  char fill[256];
  std::snprintf(fill, sizeof fill, engine.fill.c_str(), rows);
  kri_test::Execute(connection, fill);
  enum Side { kWindow, kOther, kRunSide, kThreadedRun };
  const int sides = journal_cost ? 2 : threaded_run ? 4 : 3;
  std::vector<double> program, bare, ratio, program_bytes, bare_bytes, program_growth, bare_growth;
  std::vector<double> program_cpu, bare_cpu, cpu_ratio;
  std::vector<double> run, run_cpu, run_bytes, run_ratio, run_cpu_ratio, window_run_ratio, window_run_cpu_ratio;
  std::vector<double> threaded, threaded_ratio, threaded_cpu_ratio;
  for (int round = 0; round < rounds; ++round) {
    Run measured[4];
    for (int i = 0; i < sides; ++i) {
      const int side = (round + i) % sides;
      Rebreak(connection, engine);
      const char* name = "the bare loop";
      if (side == kWindow) {
        measured[side] = RunProgram(setup, rows);
        name = "the program";
      } else if (side == kRunSide) {
        measured[side] = RunUnattended(setup, rows);
        name = "the program with --run";
      } else if (side == kThreadedRun) {
        measured[side] = RunUnattended(setup, rows, true);
        name = "the program with --run and one more thread";
      } else if (journal_cost) {
        measured[side] = RunProgram(setup, rows, false);
        name = "the program without journal";
      } else {
        measured[side] = RunBare(setup, rows);
      }
      CheckRepaired(connection, rows, name);
    }
    const Run& p = measured[kWindow];
    const Run& b = measured[kOther];
    program.push_back(p.seconds);
    bare.push_back(b.seconds);
    ratio.push_back(p.seconds / b.seconds);
    program_cpu.push_back(p.cpu_seconds);
    bare_cpu.push_back(b.cpu_seconds);
    cpu_ratio.push_back(p.cpu_seconds / b.cpu_seconds);
    program_bytes.push_back(p.bytes_per_row);
    bare_bytes.push_back(b.bytes_per_row);
    program_growth.push_back(static_cast<double>(p.growth_kb));
    bare_growth.push_back(static_cast<double>(b.growth_kb));
    if (!journal_cost) {
      const Run& r = measured[kRunSide];
      run.push_back(r.seconds);
      run_cpu.push_back(r.cpu_seconds);
      run_bytes.push_back(r.bytes_per_row);
      run_ratio.push_back(r.seconds / b.seconds);
      run_cpu_ratio.push_back(r.cpu_seconds / b.cpu_seconds);
      window_run_ratio.push_back(p.seconds / r.seconds);
      window_run_cpu_ratio.push_back(p.cpu_seconds / r.cpu_seconds);
    }
    if (threaded_run) {
      const Run& t = measured[kThreadedRun];
      const Run& r = measured[kRunSide];
      threaded.push_back(t.seconds);
      threaded_ratio.push_back(t.seconds / r.seconds);
      threaded_cpu_ratio.push_back(t.cpu_seconds / r.cpu_seconds);
    }
  }
  Result result;
  result.rows = rows;
  result.program = bench::SpreadOf(program);
  result.bare = bench::SpreadOf(bare);
  result.ratio = bench::SpreadOf(ratio);
  result.program_cpu = bench::SpreadOf(program_cpu);
  result.bare_cpu = bench::SpreadOf(bare_cpu);
  result.cpu_ratio = bench::SpreadOf(cpu_ratio);
  result.program_bytes = bench::SpreadOf(program_bytes);
  result.bare_bytes = bench::SpreadOf(bare_bytes);
  result.program_growth_kb = bench::SpreadOf(program_growth).median;
  result.bare_growth_kb = bench::SpreadOf(bare_growth).median;
  result.run = bench::SpreadOf(run);
  result.run_cpu = bench::SpreadOf(run_cpu);
  result.run_bytes = bench::SpreadOf(run_bytes);
  result.run_ratio = bench::SpreadOf(run_ratio);
  result.run_cpu_ratio = bench::SpreadOf(run_cpu_ratio);
  result.window_run_ratio = bench::SpreadOf(window_run_ratio);
  result.window_run_cpu_ratio = bench::SpreadOf(window_run_cpu_ratio);
  result.threaded = bench::SpreadOf(threaded);
  result.threaded_ratio = bench::SpreadOf(threaded_ratio);
  result.threaded_cpu_ratio = bench::SpreadOf(threaded_cpu_ratio);
  return result;
}

void Print(const Engine& engine, const Result& r, bool journal_cost, bool threaded_run) {
  const double n = static_cast<double>(r.rows);
  std::printf(journal_cost ? "%-15s %8ld  window %8.3f s (%.3f-%.3f)  without journal %8.3f s (%.3f-%.3f)  ratio %.3fx (rounds %.3f-%.3f; goal <= 1.03x)\n"
                           : "%-15s %8ld  window %8.3f s (%.3f-%.3f)  bare %8.3f s (%.3f-%.3f)  ratio %.3fx (rounds %.3f-%.3f; goal <= 1.05x)\n",
              engine.name.c_str(), r.rows, r.program.median, r.program.low, r.program.high, r.bare.median, r.bare.low,
              r.bare.high, r.program.median / r.bare.median, r.ratio.low, r.ratio.high);
  std::printf("%-15s %8s  cpu    %8.3f s (%.3f-%.3f)  bare %8.3f s (%.3f-%.3f)  ratio %.3fx (rounds %.3f-%.3f; goal <= 1.02x)\n",
              "", "", r.program_cpu.median, r.program_cpu.low, r.program_cpu.high, r.bare_cpu.median, r.bare_cpu.low,
              r.bare_cpu.high, r.program_cpu.median / r.bare_cpu.median, r.cpu_ratio.low, r.cpu_ratio.high);
  if (!journal_cost) {
    std::printf("%-15s %8s  --run  %8.3f s (%.3f-%.3f)  cpu %.3f s;  --run / bare %.3fx (rounds %.3f-%.3f), cpu %.3fx"
                " (%.3f-%.3f)\n",
                "", "", r.run.median, r.run.low, r.run.high, r.run_cpu.median, r.run_ratio.median, r.run_ratio.low,
                r.run_ratio.high, r.run_cpu_ratio.median, r.run_cpu_ratio.low, r.run_cpu_ratio.high);
    std::printf("%-15s %8s  window / --run: wall %.3fx (rounds %.3f-%.3f), cpu %.3fx (rounds %.3f-%.3f; goal <= 1.02x)\n",
                "", "", r.window_run_ratio.median, r.window_run_ratio.low, r.window_run_ratio.high,
                r.window_run_cpu_ratio.median, r.window_run_cpu_ratio.low, r.window_run_cpu_ratio.high);
  }
  if (threaded_run) {
    std::printf("%-15s %8s  --run with one more thread %8.3f s (%.3f-%.3f);  against --run: wall %.3fx (rounds "
                "%.3f-%.3f), cpu %.3fx (rounds %.3f-%.3f)\n",
                "", "", r.threaded.median, r.threaded.low, r.threaded.high, r.threaded_ratio.median,
                r.threaded_ratio.low, r.threaded_ratio.high, r.threaded_cpu_ratio.median, r.threaded_cpu_ratio.low,
                r.threaded_cpu_ratio.high);
  }
  std::printf("%-15s %8s  per row: window %6.2f us (cpu %5.2f), bare %6.2f us (cpu %5.2f);  peak RSS growth per row: "
              "window %7.1f B (%.1f-%.1f), bare %7.1f B (%.1f-%.1f) (goal <= 40 B/row)\n",
              "", "", 1e6 * r.program.median / n, 1e6 * r.program_cpu.median / n, 1e6 * r.bare.median / n,
              1e6 * r.bare_cpu.median / n, r.program_bytes.median, r.program_bytes.low, r.program_bytes.high,
              r.bare_bytes.median, r.bare_bytes.low, r.bare_bytes.high);
  std::fflush(stdout);
}

// Growth between two sizes per added row: what a row costs without the
// fixed part (the driver's code and buffers).
void PrintSlope(const Engine& engine, const Result& small, const Result& large) {
  const double added = static_cast<double>(large.rows - small.rows);
  std::printf("%-15s %ld->%ld rows: peak RSS growth per added row: program %.1f B, bare %.1f B (goal <= 40 B/row)\n",
              engine.name.c_str(), small.rows, large.rows,
              (large.program_growth_kb - small.program_growth_kb) * 1024.0 / added,
              (large.bare_growth_kb - small.bare_growth_kb) * 1024.0 / added);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && !std::strcmp(argv[1], "--bare-child")) return BareChild();
  std::string rows_list, engines_list = "sqlite,postgresql,mariadb";
  int rounds = 5;
  bool journal_cost = false;
  bool threaded_run = false;
  if (argc >= 2 && !std::strcmp(argv[argc - 1], "--journal-cost")) {
    journal_cost = true;
    --argc;
  } else if (argc >= 2 && !std::strcmp(argv[argc - 1], "--threaded-run")) {
    threaded_run = true;
    --argc;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rows")) rows_list = argv[i + 1];
    else if (!std::strcmp(argv[i], "--engines")) engines_list = argv[i + 1];
    else if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
  }
  const char* servers_ini = std::getenv("ODBCINI");
  if (rounds < 1 || servers_ini == nullptr || (argc - 1) % 2 != 0) {
    std::fprintf(stderr,
                 "usage: program_bench [--rows 10000,100000,1000000] [--engines sqlite,sqlite-stepapi0,postgresql,mariadb]"
                 " [--rounds 5] [--journal-cost | --threaded-run], with the env of scripts/servers.sh sourced\n");
    return 2;
  }
  const std::string servers_ini_path = servers_ini;
  try {
    bench::TempFolder folder;
    bench::Xvfb xvfb(folder.path() + "/xvfb.log");
    std::printf("window: click to tblDocument's last row saved; --run: its journal made to the same; bare: connect, "
                "select, per-row prepared UPDATE; medians of %d rounds in turning order, (min-max)\n\n",
                rounds);
    // Each engine's Rodorivero for the children, and for this process one
    // file with a data source per engine, read once: unixODBC keeps what it
    // read of an odbc.ini, so ODBCINI cannot change between connections.
    std::vector<Engine> engines;
    for (const std::string& name : bench::SplitList(engines_list)) {
      const std::vector<Engine> all = AllEngines();
      auto engine = std::find_if(all.begin(), all.end(), [&](const Engine& e) { return e.name == name; });
      if (engine == all.end()) bench::Fail("unknown engine " + name);
      engines.push_back(*engine);
    }
    std::string own_ini;
    for (Engine& engine : engines) {
      if (IsSqlite(engine)) {
        const std::string db = folder.path() + "/" + engine.name + ".db";
        std::fclose(std::fopen(db.c_str(), "w"));  // an empty file is an empty SQLite database
        engine.overrides.emplace_back("Database", db);
      }
      bench::WritePrivateFile(folder.path() + "/odbc-" + engine.name + ".ini",
                              bench::DataSourceSection(servers_ini_path, engine.from, "Rodorivero", engine.overrides));
      own_ini += bench::DataSourceSection(servers_ini_path, engine.from, "KriBench-" + engine.name, engine.overrides);
    }
    bench::WritePrivateFile(folder.path() + "/odbc.ini", own_ini);
    setenv("ODBCINI", (folder.path() + "/odbc.ini").c_str(), 1);

    for (const Engine& engine : engines) {
      std::vector<long> sizes;
      for (const std::string& s : bench::SplitList(rows_list)) sizes.push_back(std::atol(s.c_str()));
      if (sizes.empty()) sizes = IsSqlite(engine) ? std::vector<long>{10000, 100000, 1000000} : std::vector<long>{10000, 100000};
      const Setup setup{folder.path(), xvfb.display(), folder.path() + "/odbc-" + engine.name + ".ini"};
      odbc::Connection connection;
      connection.Open("KriBench-" + engine.name, "", "");
      std::vector<Result> results;
      for (long rows : sizes) {
        if (rows < 1) bench::Fail("--rows takes positive numbers");
        results.push_back(Measure(connection, engine, setup, rows, rounds, journal_cost, threaded_run));
        Print(engine, results.back(), journal_cost, threaded_run);
      }
      if (results.size() >= 2) PrintSlope(engine, results[results.size() - 2], results.back());
      for (const IndexDefinition& index : IndexList) kri_test::DropTable(connection, std::string(index.TableName));
      connection.Close();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "program_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
