#ifndef KRI_BENCH_WINDOW_SHARE_H_
#define KRI_BENCH_WINDOW_SHARE_H_

// The window's share of a run's time, the same measurement for each
// toolkit's window: a whole RunRepair over one table of N broken keys
// (SQLite in WAL mode, the cheapest per-row write there is, so the share is
// the largest it gets), with the real, shown window as the progress view and
// with a view that does nothing. Needs the test data sources
// (scripts/servers.sh: KriSqliteWal).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "database.h"
#include "odbc/connection.h"
#include "repair/index_list.h"
#include "repair/repair_run.h"

namespace bench {

class NullView : public ProgressView {
 public:
  void ShowIndexName(const std::string&) override {}
  void ResetProgress() override {}
  void SetProgressRange(std::int32_t) override {}
  void AdvanceProgress() override {}
  void PumpEvents() override {}
};

// Forwards to the window and adds up the time spent inside its calls: a
// figure that the noise of a shared machine on the whole run does not drown.
class TimingView : public ProgressView {
 public:
  explicit TimingView(ProgressView& inner) : inner_(inner) {}
  void ShowIndexName(const std::string& text) override { Time(0, [&] { inner_.ShowIndexName(text); }); }
  void ResetProgress() override { Time(1, [&] { inner_.ResetProgress(); }); }
  void SetProgressRange(std::int32_t n) override { Time(2, [&] { inner_.SetProgressRange(n); }); }
  void AdvanceProgress() override { Time(3, [&] { inner_.AdvanceProgress(); }); }
  void PumpEvents() override { Time(4, [&] { inner_.PumpEvents(); }); }
  double seconds = 0;
  double by_operation[5] = {};

 private:
  template <typename F>
  void Time(int operation, F call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    seconds += spent;
    by_operation[operation] += spent;
  }
  ProgressView& inner_;
};

using kri_test::Execute;

// The eleven tables, empty but for tblDocument's N zero keys.
inline void Prepare(odbc::Connection& connection, long rows) {
  kri_test::CreateIndexTables(connection);
  // Begins with INSERT: with StepAPI=1 the SQLite driver takes a statement
  // that begins with WITH for a query, and runs it only when fetched from.
  Execute(connection, "INSERT INTO tblDocument WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
                          std::to_string(rows) + ") SELECT x, 0 FROM n");
}

inline double TimedRun(odbc::Connection& connection, ProgressView& view, const ConnectionSettings& settings) {
  Execute(connection, "UPDATE tblDocument SET DocId = 0");
  const auto start = std::chrono::steady_clock::now();
  RunRepair(settings, view);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// "--rows N", default 100000; 0 for a bad argument.
inline long RowsArgument(int argc, char** argv) {
  long rows = 100000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::atol(argv[i + 1]);
  }
  return rows < 1 ? 0 : rows;
}

// Runs the measurement with window, shown, as the progress view, and prints
// it under the heading platform. Returns the exit status.
inline int MeasureWindowShare(ProgressView& window, const char* platform, long rows) {
  const ConnectionSettings settings{"KriSqliteWal", "", ""};
  try {
    odbc::Connection connection;
    connection.Open(settings.DataSource, "", "");
    Prepare(connection, rows);
    NullView null_view;
    // Each way three times, alternating, keeping the fastest: the machine is shared.
    double bare = 1e300, shown = 1e300;
    for (int round = 0; round < 3; ++round) {
      bare = std::min(bare, TimedRun(connection, null_view, settings));
      shown = std::min(shown, TimedRun(connection, window, settings));
    }
    std::printf("platform %s, %ld rows in one table\n", platform, rows);
    std::printf("run with a view that does nothing  %8.3f s\n", bare);
    std::printf("run with the window                %8.3f s\n", shown);
    std::printf("difference                         %8.2f %%  (noisy)\n", 100.0 * (shown - bare) / shown);
    // The timing's own cost, two clock reads per call (some 100 ns each
    // under wine), counted from a view that does nothing and taken off.
    TimingView timed_null(null_view);
    TimedRun(connection, timed_null, settings);
    TimingView timed(window);
    const double total = TimedRun(connection, timed, settings);
    const double inside = timed.seconds - timed_null.seconds;
    std::printf("timing's own cost                  %8.3f s\n", timed_null.seconds);
    std::printf("time inside the window's calls     %8.3f s of %.3f s: the window's share %.2f %% (goal: under 2 %%)\n",
                inside, total, 100.0 * inside / total);
    const char* names[] = {"ShowIndexName", "ResetProgress", "SetProgressRange", "AdvanceProgress", "PumpEvents"};
    for (int i = 0; i < 5; ++i) std::printf("  %-18s %8.4f s\n", names[i], timed.by_operation[i]);
    for (const IndexDefinition& index : IndexList) Execute(connection, "DROP TABLE " + std::string(index.TableName));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window share: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace bench

#endif  // KRI_BENCH_WINDOW_SHARE_H_
