#ifndef KRI_TESTS_REPAIR_RECORDING_VIEW_H_
#define KRI_TESTS_REPAIR_RECORDING_VIEW_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "repair/progress_view.h"

// A progress view that writes down every call, in order, as text:
// "Show tblDocument", "Reset", "Pump", "Range 3", "Advance". The calls go to
// calls, or to sink when one is given (a log shared with a scripted data
// layer, so that the order of all calls shows).
class RecordingView : public ProgressView {
 public:
  RecordingView() = default;
  explicit RecordingView(std::function<void(const std::string&)> sink) : sink_(std::move(sink)) {}

  void ShowIndexName(const std::string& text) override { Record("Show " + text); }
  void ResetProgress() override { Record("Reset"); }
  void SetProgressRange(std::int32_t n) override { Record("Range " + std::to_string(n)); }
  void AdvanceProgress() override { Record("Advance"); }
  void PumpEvents() override {
    Record("Pump");
    if (on_pump) on_pump();
  }

  std::vector<std::string> calls;
  std::function<void()> on_pump;

 private:
  void Record(const std::string& call) {
    if (sink_) {
      sink_(call);
    } else {
      calls.push_back(call);
    }
  }
  std::function<void(const std::string&)> sink_;
};

#endif  // KRI_TESTS_REPAIR_RECORDING_VIEW_H_
