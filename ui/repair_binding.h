#ifndef KRI_UI_REPAIR_BINDING_H_
#define KRI_UI_REPAIR_BINDING_H_

#include <functional>

#include "repair/connection_settings.h"
#include "ui/progress_view.h"

// A complete repair run, as the window's button starts it. The window calls it
// with its settings and itself as the view; whatever it throws is the run's
// failure.
using RepairRun = std::function<void(const ConnectionSettings&, ProgressView&)>;

// RunRepair from repair/, or, in a build without it, a run that fails at
// once saying so.
RepairRun DefaultRepairRun();

#endif  // KRI_UI_REPAIR_BINDING_H_
