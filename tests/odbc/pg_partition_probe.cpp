// The program's repair run, in process, for pg_partition_test.sh: on a data
// source whose network the script cuts while the run is in tblDocument.
//
//   pg_partition_probe DATA_SOURCE ROWS
//
// Makes the eleven tables afresh with ROWS broken keys in tblDocument, each
// row's save slowed by 50 ms on the server (a trigger), so that the cut
// lands mid-table and most likely while a save waits for the server's
// answer. Prints "ready", runs the repair with the program's own bounds,
// and prints how it ended: "error <epoch ms> <kind>" and the message, or
// "finished". Exits 0 when it could say so, 1 otherwise.

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "database.h"
#include "odbc/error.h"
#include "repair/repair_run.h"
#include "shared/error_kinds.h"

namespace {

class SilentView : public ProgressView {
 public:
  void ShowIndexName(const std::string&) override {}
  void ResetProgress() override {}
  void SetProgressRange(std::int32_t) override {}
  void AdvanceProgress() override {}
  void PumpEvents() override {}
};

long long EpochMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pg_partition_probe DATA_SOURCE ROWS\n";
    return 1;
  }
  const std::string data_source = argv[1], rows = std::to_string(std::atoi(argv[2]));
  try {
    odbc::Connection setup;
    setup.Open(data_source, "", "");
    kri_test::CreateIndexTables(setup);
    kri_test::ExecuteAll(setup, {
        "INSERT INTO tblDocument (Id, DocId) SELECT g, 0 FROM generate_series(1, " + rows + ") AS g",
        "CREATE OR REPLACE FUNCTION kri_slow_save() RETURNS trigger LANGUAGE plpgsql AS "
        "'BEGIN PERFORM pg_sleep(0.05); RETURN NEW; END'",
        "CREATE TRIGGER kri_slow_save BEFORE UPDATE ON tblDocument FOR EACH ROW EXECUTE FUNCTION kri_slow_save()",
    });
    setup.Close();
  } catch (const std::exception& e) {
    std::cout << "setup failed: " << e.what() << std::endl;
    return 1;
  }
  std::cout << "ready" << std::endl;
  SilentView view;
  try {
    RunRepair({data_source, "", ""}, view);
  } catch (const odbc::Error& e) {
    const long long at = EpochMilliseconds();
    std::cout << "error " << at << " " << ui::KindName(e.kind()) << "\n" << e.what() << std::endl;
    return 0;
  }
  std::cout << "finished" << std::endl;
  return 0;
}
