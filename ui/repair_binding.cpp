/*
 * Chooses the repair run at compile time; without the repair code, the returned function throws
 * only when called.
 */
#include "ui/repair_binding.h"

#if KRI_UI_HAS_REPAIR
#include "repair/repair_run.h"
#else
#include <stdexcept>
#endif

RepairRun DefaultRepairRun() {
#if KRI_UI_HAS_REPAIR
  return &RunRepair;
#else
  return [](const ConnectionSettings&, ProgressView&) {
    throw std::logic_error("this build of KelvarinRepairIndexes holds no repair run");
  };
#endif
}
