#ifndef KRI_REPAIR_REPAIR_RUN_H_
#define KRI_REPAIR_REPAIR_RUN_H_

#include "repair/connection_settings.h"
#include "ui/progress_view.h"

// One complete repair: opens one connection with settings, repairs the
// tables of IndexList in order, closes the connection and shows the finish
// text "Alles afgehandeld". Any error leaves at once as an exception
// (odbc::Error from the data layer, or whatever the view throws); rows saved
// before it stay saved, and the tables after it are not touched.
void RunRepair(const ConnectionSettings& settings, ProgressView& view);

#endif  // KRI_REPAIR_REPAIR_RUN_H_
