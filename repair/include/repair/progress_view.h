#ifndef KRI_REPAIR_PROGRESS_VIEW_H_
#define KRI_REPAIR_PROGRESS_VIEW_H_

#include <cstdint>
#include <string>

// What the key repair shows the operator while it works: the table in hand,
// how far the walk over its rows has come, and that the run is over.
// PumpEvents is the only point at which a run lets the window process its
// pending events; whatever it processes may call back into the view (a
// waiting click on "Repareer" runs a complete nested repair there).
//
// No operation returns a value or checks its argument. Each may throw; the
// callers do not catch.
class ProgressView {
 public:
  virtual ~ProgressView() = default;

  // Shows text unchanged (a table name, or the finish text).
  virtual void ShowIndexName(const std::string& text) = 0;
  // Min := 0, Max := 1, Value := 0, in this order: an empty bar.
  virtual void ResetProgress() = 0;
  // Min := 0, Value := 0, Max := n rounded to the nearest float, in this order.
  virtual void SetProgressRange(std::int32_t n) = 0;
  // Value := Value + 1, read back from the bar and summed in single precision.
  virtual void AdvanceProgress() = 0;
  // Processes the window events already waiting; never waits for new ones.
  virtual void PumpEvents() = 0;
};

#endif  // KRI_REPAIR_PROGRESS_VIEW_H_
