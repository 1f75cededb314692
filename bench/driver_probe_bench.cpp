// What probing a driver costs a connection: the probe alone, run again and
// again on an open connection, and a whole Open (connect, probe, session
// set-up) beside it. Goal: the probe under 50 ms per connection.
//
//   driver_probe_bench [--runs N] [--sources KriSqlite,KriPg,...]
// with ODBCINI and ODBCSYSINI naming the test servers' files.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "detail/connection_state.h"
#include "detail/driver_probe.h"
#include "odbc/connection.h"
#include "odbc/error.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 21;
  std::string sources = "KriSqlite,KriPg,KriPostgresAnsi,KriMaria";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--sources")) sources = argv[i + 1];
  }
  if (!std::getenv("ODBCINI")) {
    std::fprintf(stderr, "%s: set ODBCINI and ODBCSYSINI (source the test servers' env file)\n", argv[0]);
    return 2;
  }
  std::printf("%-16s %12s %12s %12s   goal: probe < 50 ms\n", "data source", "probe ms", "probe max", "Open ms");
  std::istringstream list(sources);
  for (std::string source; std::getline(list, source, ',');) {
    try {
      std::vector<double> probes, opens;
      for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        odbc::Connection connection;
        connection.Open(source, "", "");
        opens.push_back(Milliseconds(Clock::now() - start));
        const Clock::time_point probe = Clock::now();
        odbc::detail::ProbeDriver(odbc::detail::StateOf(connection), {"Probe", "", "", ""});
        probes.push_back(Milliseconds(Clock::now() - probe));
        connection.Close();
      }
      std::printf("%-16s %12.2f %12.2f %12.2f   %s\n", source.c_str(), Median(probes),
                  *std::max_element(probes.begin(), probes.end()), Median(opens),
                  Median(probes) < 50 ? "met" : "NOT MET");
    } catch (const odbc::Error& e) {
      std::printf("%-16s failed: %s\n", source.c_str(), e.what());
      return 1;
    }
  }
  return 0;
}
