// --check: the counts of a run, table by table, without writing.
#include <cstdio>
#include <exception>
#include <ostream>
#include <string>

#include "repair/key_check.h"
#include "cli/command_line.h"
#include "shared/failure_report.h"

namespace ui {
namespace {

// Plain aligned columns of single words, so that the table reads well and
// splits on blanks: the header, then one line per table in run order.
constexpr int kTableWidth = 22, kKeyWidth = 18, kCountWidth = 8, kSelectionWidth = 11;

std::string Padded(std::string_view text, int width) {
  std::string padded(text);
  if (static_cast<int>(padded.size()) < width) padded.append(static_cast<std::size_t>(width) - padded.size(), ' ');
  return padded;
}

std::string RightAligned(std::int32_t number, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%*d", width, static_cast<int>(number));
  return text;
}

const char* SelectionName(KeyCount::Selection selection) {
  switch (selection) {
    case KeyCount::Selection::kZeroKeys:
      return "zero";
    case KeyCount::Selection::kNullKeys:
      return "null";
    case KeyCount::Selection::kNone:
      break;
  }
  return "none";
}

class TableOutput : public CheckReport {
 public:
  TableOutput(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  void Connected(bool read_only) override {
    err_ << (read_only ? "The connection is read-only: the database refuses any write of it.\n"
                       : "Neither the driver nor the database offers a read-only connection; the check sends only "
                         "SELECT statements.\n");
    out_ << Padded("TABLE", kTableWidth) << Padded("KEY", kKeyWidth) << RightAlignedText("ZERO")
         << RightAlignedText("NULL") << "  " << Padded("SELECTION", kSelectionWidth) << RightAlignedText("WRITES")
         << '\n' << std::flush;
  }
  void Counting(const IndexDefinition& index) override { position_.index_name = std::string(index.TableName); }
  void Counted(const IndexDefinition& index, const KeyCount& count) override {
    out_ << Padded(index.TableName, kTableWidth) << Padded(index.KeyColumn, kKeyWidth)
         << RightAligned(count.zero_keys, kCountWidth) << RightAligned(count.null_keys, kCountWidth) << "  "
         << Padded(SelectionName(count.selection()), kSelectionWidth)
         << RightAligned(count.rows_to_write(), kCountWidth) << '\n' << std::flush;
    if (count.rows_to_write() > 0) {
      rows_ += count.rows_to_write();
      ++tables_;
    }
    // A run takes the zero keys first: these null keys wait for a second run.
    if (count.zero_keys > 0 && count.null_keys > 0) {
      if (!later_.empty()) later_ += ", ";
      later_ += std::string(index.TableName) + " (" + std::to_string(count.null_keys) + ")";
    }
  }

  // The verdict, after a blank line; true when a run would write rows.
  bool Finish() {
    out_ << '\n';
    if (rows_ == 0) {
      out_ << "Nothing to repair: a run would write no row.\n";
    } else {
      out_ << "A run would write " << rows_ << (rows_ == 1 ? " row in " : " rows in ") << tables_
           << (tables_ == 1 ? " table.\n" : " tables.\n");
      if (!later_.empty()) out_ << "Null keys left for a second run: " << later_ << ".\n";
    }
    out_ << std::flush;
    return rows_ > 0;
  }

  const RunPosition& position() const { return position_; }

 private:
  static std::string RightAlignedText(const char* text) {
    return std::string(static_cast<std::size_t>(kCountWidth) - std::string_view(text).size(), ' ') + text;
  }

  std::ostream& out_;
  std::ostream& err_;
  RunPosition position_;
  long long rows_ = 0;
  int tables_ = 0;
  std::string later_;
};

}  // namespace

int RunCheck(const ConnectionSettings& settings, std::ostream& out, std::ostream& err) {
  TableOutput output(out, err);
  try {
    CheckKeys(settings, output);
  } catch (...) {
    out << std::flush;
    err << FailureReport(std::current_exception(), output.position(), FailedAction::kCheck) << '\n' << std::flush;
    return kExitFailed;
  }
  return output.Finish() ? kExitNeedsRepair : kExitOk;
}

}  // namespace ui
