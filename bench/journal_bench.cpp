// What the journal costs the repair's row loop, in process: N broken keys in
// tblDocument on SQLite (WAL, the cheapest writes there are), repaired by
// the real RepairIndex with a view that does nothing, once recorded in a
// journal and once not, alternating, each after the keys are broken again.
// Prints the medians, their ratio (goal <= 1.03x) and the journal's cost per
// row.
//
//   journal_bench [--rows 100000] [--rounds 5] [--data-source KriSqliteWal]
//
// With the test servers' env sourced (scripts/servers.sh).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "database.h"
#include "median.h"
#include "repair/index_list.h"
#include "repair/index_repair.h"
#include "repair/journal.h"
#include "window_share.h"

using bench::Median;

int main(int argc, char** argv) {
  long rows = 100000;
  int rounds = 5;
  std::string data_source = "KriSqliteWal";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rows")) rows = std::atol(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--data-source")) data_source = argv[i + 1];
  }
  try {
    kri_test::LoadServersEnvironment();
    odbc::Connection connection;
    connection.Open(data_source, "", "");
    kri_test::CreateIndexTables(connection);
    kri_test::Execute(connection, "INSERT INTO tblDocument WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                  "FROM n WHERE x < " + std::to_string(rows) + ") SELECT x, 0 FROM n");
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kri-journal-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::vector<double> with, without, ratio;
    bench::NullView view;
    for (int round = 0; round < rounds; ++round) {
      double seconds[2] = {0, 0};
      for (int side = 0; side < 2; ++side) {
        const bool journalled = (side == 0) == (round % 2 == 0);
        kri_test::Execute(connection, "UPDATE tblDocument SET DocId = 0");
        kri_test::Execute(connection, "PRAGMA wal_checkpoint(TRUNCATE)");
        const auto start = std::chrono::steady_clock::now();
        if (journalled) {
          Journal journal(folder.string(), Journal::Action::kRun, data_source, "");
          journal.Connected(connection.Driver());
          RepairIndex<odbc::Recordset>(IndexList[0], connection, view, journal);
          journal.End(Journal::Outcome::kFinished, "");
        } else {
          RepairIndex<odbc::Recordset>(IndexList[0], connection, view);
        }
        seconds[journalled ? 0 : 1] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::filesystem::remove_all(folder);
      }
      with.push_back(seconds[0]);
      without.push_back(seconds[1]);
      ratio.push_back(seconds[0] / seconds[1]);
    }
    // The journal's own part alone, without the writes' noise: a walk of the
    // selection recording every row (its intent and its row record), against
    // the same walk without.
    kri_test::Execute(connection, "UPDATE tblDocument SET DocId = 0");
    double walk[2] = {1e9, 1e9};
    for (int round = 0; round < 2 * rounds; ++round) {
      const bool journalled = round % 2 == 0;
      odbc::Recordset records;
      records.Open(ZeroKeySelection(IndexList[0]), connection, odbc::kOpenKeyset, odbc::kLockOptimistic);
      Journal journal(folder.string(), Journal::Action::kRun, data_source, "");
      const auto start = std::chrono::steady_clock::now();
      for (; !records.Eof(); records.MoveNext()) {
        auto& key = records.Fields().Item(IndexList[0].KeyColumn);
        const odbc::Value old_key = key.Value();
        if (journalled) {
          const odbc::Value new_key = records.Fields().Item(IndexList[0].SourceColumn).Value();
          journal.Intent(records, old_key, new_key);
          journal.Row(records, old_key, new_key);
        }
      }
      journal.End(Journal::Outcome::kFinished, "");
      const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      walk[journalled ? 0 : 1] = std::min(walk[journalled ? 0 : 1], t);
      records.Close();
    }
    // Once the journals are closed: Windows removes no open file.
    std::filesystem::remove_all(folder);
    std::printf("the journal's own part (fastest walks): %.3f us a row\n",
                1e6 * (walk[0] - walk[1]) / static_cast<double>(rows));
    for (const IndexDefinition& index : IndexList) kri_test::DropTable(connection, std::string(index.TableName));
    connection.Close();
    const double a = Median(with), b = Median(without);
    std::printf("%ld rows, %d alternating rounds: with journal %.3f s, without %.3f s, ratio %.3fx (rounds %.3f-%.3f; "
                "goal <= 1.03x); the journal %.2f us a row\n",
                rows, rounds, a, b, a / b, *std::min_element(ratio.begin(), ratio.end()),
                *std::max_element(ratio.begin(), ratio.end()), 1e6 * (a - b) / static_cast<double>(rows));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "journal_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
