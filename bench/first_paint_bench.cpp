// From exec to the first completed paint of the window: the real program
// (KelvarinRepairIndexes, on a data source that exists, nothing clicked)
// against a bare Qt program with the same four controls and window size
// (first_paint_bare), started one after the other, alternating, under an Xvfb
// of the bench's own with no window manager. The paint is reported by the
// probe (bench/probe/bench_probe.cpp, LD_PRELOAD) once every widget of the
// window has painted; the bench takes its own CLOCK_MONOTONIC before fork.
//
//   first_paint_bench [--runs N]       (default 30 of each)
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

double FirstPaintMs(const std::string& program, const std::vector<std::string>& env, const std::string& log) {
  const long long start = bench::MonotonicNs();
  bench::Child child({program}, env, log);
  const std::vector<std::string> paint = child.Await("paint", 30);
  child.Stop();
  if (paint.size() < 2) bench::Fail("malformed probe line");
  return (std::stoll(paint[1]) - start) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 30;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
  }
  const char* odbc_ini = std::getenv("ODBCINI");
  if (runs < 1 || odbc_ini == nullptr) {
    std::fprintf(stderr, "usage: first_paint_bench [--runs N], with the env of scripts/servers.sh sourced\n");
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
    FirstPaintMs(KRI_PROGRAM, env, log);
    FirstPaintMs(KRI_BARE_PROGRAM, env, log);
    std::vector<double> real, bare;
    for (int i = 0; i < runs; ++i) {
      if (i % 2 == 0) {
        real.push_back(FirstPaintMs(KRI_PROGRAM, env, log));
        bare.push_back(FirstPaintMs(KRI_BARE_PROGRAM, env, log));
      } else {
        bare.push_back(FirstPaintMs(KRI_BARE_PROGRAM, env, log));
        real.push_back(FirstPaintMs(KRI_PROGRAM, env, log));
      }
    }
    const bench::Spread r = bench::SpreadOf(real), b = bench::SpreadOf(bare);
    std::printf("exec to the first completed paint of the window, %d runs of each, alternating (Xvfb, no window manager)\n",
                runs);
    std::printf("  %-22s median %7.1f ms  (min %.1f, max %.1f)\n", "KelvarinRepairIndexes", r.median, r.low, r.high);
    std::printf("  %-22s median %7.1f ms  (min %.1f, max %.1f)\n", "bare Qt window", b.median, b.low, b.high);
    std::printf("  ratio of the medians   %.2fx  (goal <= 1.2x)\n", r.median / b.median);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "first_paint_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
