// From exec to the first completed paint of the window: the real program
// (KelvarinRepairIndexes, on a data source that exists, nothing clicked)
// against a bare Qt program with the same four controls and window size
// (first_paint_bare), started one after the other, alternating, under an Xvfb
// of the bench's own with no window manager. The paint is reported by the
// probe (bench/probe/bench_probe.cpp, LD_PRELOAD) once every widget of the
// window has painted; the bench takes its own CLOCK_MONOTONIC before fork.
//
//   first_paint_bench [--runs N] [--program PATH]
//
// N runs of each (default 30); PATH: another build of the program to time
// (default: this build's). It also prints the time to the window's first
// expose (mapped and visible, not yet painted).
//
// Needs Xvfb and the test data sources (scripts/servers.sh: its KriSqliteWal
// settings become the data source Rodorivero of the run).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "program_harness.h"

namespace {

struct Start {
  double expose_ms = 0, paint_ms = 0;
};

Start TimeStart(const std::string& program, const std::vector<std::string>& env, const std::string& log) {
  const long long start = bench::MonotonicNs();
  bench::Child child({program}, env, log);
  const std::vector<std::string> paint = child.Await("paint", 30);
  const std::vector<std::string> expose = child.Await("expose", 1);
  child.Stop();
  return {(std::stoll(expose.at(1)) - start) / 1e6, (std::stoll(paint.at(1)) - start) / 1e6};
}

void PrintLine(const char* what, const std::vector<double>& times) {
  const bench::Spread s = bench::SpreadOf(times);
  std::printf("  %-22s median %7.1f ms  (min %.1f, max %.1f)\n", what, s.median, s.low, s.high);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 30;
  std::string program = KRI_PROGRAM;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--program")) program = argv[i + 1];
  }
  const char* odbc_ini = std::getenv("ODBCINI");
  if (runs < 1 || odbc_ini == nullptr) {
    std::fprintf(stderr, "usage: first_paint_bench [--runs N] [--program PATH], with the env of scripts/servers.sh sourced\n");
    return 2;
  }
  try {
    bench::TempFolder folder;
    const std::string db = folder.path() + "/kelvarin.db";
    std::fclose(std::fopen(db.c_str(), "w"));  // an empty file is an empty SQLite database
    bench::WritePrivateFile(folder.path() + "/odbc.ini",
                            bench::DataSourceSection(odbc_ini, "KriSqliteWal", "Rodorivero", {{"Database", db}}));
    bench::Xvfb xvfb(folder.path() + "/xvfb.log");
    std::vector<std::string> env = bench::QtChildEnvironment(xvfb.display(), folder.path());
    env.push_back("ODBCINI=" + folder.path() + "/odbc.ini");
    env.push_back(std::string("LD_PRELOAD=") + KRI_PROBE_LIBRARY);
    env.push_back("KRI_PROBE_FD=3");
    const std::string log = folder.path() + "/programs.log";

    // One of each first, untimed: caches (fontconfig's, the page cache) warm.
    TimeStart(program, env, log);
    TimeStart(KRI_BARE_PROGRAM, env, log);
    std::vector<double> real_paint, bare_paint, real_expose, bare_expose;
    auto time = [&](const std::string& which, std::vector<double>& paint, std::vector<double>& expose) {
      const Start s = TimeStart(which, env, log);
      paint.push_back(s.paint_ms);
      expose.push_back(s.expose_ms);
    };
    for (int i = 0; i < runs; ++i) {
      if (i % 2 == 0) {
        time(program, real_paint, real_expose);
        time(KRI_BARE_PROGRAM, bare_paint, bare_expose);
      } else {
        time(KRI_BARE_PROGRAM, bare_paint, bare_expose);
        time(program, real_paint, real_expose);
      }
    }
    std::printf("%d runs of each, alternating, under Xvfb with no window manager; from fork:\n", runs);
    std::printf("to the first completed paint of the window:\n");
    PrintLine("KelvarinRepairIndexes", real_paint);
    PrintLine("bare Qt window", bare_paint);
    std::printf("  ratio of the medians   %.2fx  (goal <= 1.2x)\n",
                bench::SpreadOf(real_paint).median / bench::SpreadOf(bare_paint).median);
    std::printf("to the first expose (mapped, before the paint):\n");
    PrintLine("KelvarinRepairIndexes", real_expose);
    PrintLine("bare Qt window", bare_expose);
    std::printf("  ratio of the medians   %.2fx\n",
                bench::SpreadOf(real_expose).median / bench::SpreadOf(bare_expose).median);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "first_paint_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
