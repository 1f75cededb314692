#ifndef KRI_TESTS_REPAIR_RECORDING_VIEW_H_
#define KRI_TESTS_REPAIR_RECORDING_VIEW_H_

#include <functional>
#include <string>
#include <vector>

#include "repair/progress_view.h"

// A progress view that writes down every call, in order, as text:
// "Show tblDocument", "Reset", "Pump", "Range 3", "Advance".
class RecordingView : public ProgressView {
 public:
  void ShowIndexName(const std::string& text) override { calls.push_back("Show " + text); }
  void ResetProgress() override { calls.push_back("Reset"); }
  void SetProgressRange(std::int32_t n) override { calls.push_back("Range " + std::to_string(n)); }
  void AdvanceProgress() override { calls.push_back("Advance"); }
  void PumpEvents() override {
    calls.push_back("Pump");
    if (on_pump) on_pump();
  }

  std::vector<std::string> calls;
  std::function<void()> on_pump;
};

#endif  // KRI_TESTS_REPAIR_RECORDING_VIEW_H_
