// --check: the counts of a run, table by table, without writing.
#include <cstdio>
#include <exception>
#include <ostream>
#include <string>

#include "repair/key_check.h"
#include "ui/command_line.h"
#include "ui/failure_report.h"
#include "ui/program_identity.h"

namespace ui {
namespace {

// Plain aligned columns of single words, so that the table reads well and
// splits on blanks: the header, then one line per table in run order. The
// line is 79 columns wide, so that a Windows console of 80 shows it on one
// line; a column of numbers starts with a blank, and a number too wide for
// it widens the line rather than touch its neighbour.
constexpr int kTableWidth = 21, kKeyWidth = 17, kCountWidth = 7, kSelectionWidth = 9, kUnfixableWidth = 10;

// Pads on the right and never cuts: a text of width characters or more comes back whole with no
// blank behind it, so table and key names must stay shorter than their columns for a line to split
// on blanks.
std::string Padded(std::string_view text, int width) {
  std::string padded(text);
  if (static_cast<int>(padded.size()) < width) padded.append(static_cast<std::size_t>(width) - padded.size(), ' ');
  return padded;
}

std::string RightAligned(std::int32_t number, int width) {
  char text[16];
  std::snprintf(text, sizeof text, " %*d", width - 1, static_cast<int>(number));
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
         << RightAlignedText("NULL") << ' ' << Padded("SELECTION", kSelectionWidth) << RightAlignedText("WRITES")
         << " UNFIXABLE\n" << std::flush;
  }
  void Counting(const IndexDefinition& index) override { position_.index_name = std::string(index.TableName); }
  void Counted(const IndexDefinition& index, const KeyCount& count) override {
    out_ << Padded(index.TableName, kTableWidth) << Padded(index.KeyColumn, kKeyWidth)
         << RightAligned(count.zero_keys, kCountWidth) << RightAligned(count.null_keys, kCountWidth) << ' '
         << Padded(SelectionName(count.selection()), kSelectionWidth)
         << RightAligned(count.rows_to_write(), kCountWidth)
         << RightAligned(count.rows_left_broken(), kUnfixableWidth) << '\n' << std::flush;
    if (count.rows_to_write() > 0) {
      rows_ += count.rows_to_write();
      repaired_ += count.rows_repaired();
      ++tables_;
    }
    Name(unfixable_, index, count.rows_left_broken());
    // A run takes the zero keys first: these null keys wait for a second
    // run, or for ever where a zero key's source is 0.
    if (count.zero_keys > 0) Name(count.null_keys_blocked() > 0 ? blocked_ : later_, index, count.null_keys);
  }

  // The verdict, after a blank line; true when a run would repair a key.
  bool Finish() {
    out_ << '\n';
    if (rows_ == 0) {
      out_ << "Nothing to repair: a run would write no row.\n";
    } else {
      out_ << "A run would write " << rows_ << (rows_ == 1 ? " row in " : " rows in ") << tables_
           << (tables_ == 1 ? " table" : " tables") << " and repair " << repaired_
           << (repaired_ == 1 ? " key.\n" : " keys.\n");
      if (!unfixable_.empty()) out_ << "Left 0 or null by a run, their source being 0 or null: " << unfixable_ << ".\n";
      if (!later_.empty()) out_ << "Null keys left for a second run: " << later_ << ".\n";
      if (!blocked_.empty()) out_ << "Null keys no run takes while a zero key's source is 0: " << blocked_ << ".\n";
    }
    out_ << std::flush;
    // Rows that only a run would write, and leave broken, are no reason to
    // run: the status says so, and the warning why the keys stay.
    if (rows_ > 0 && repaired_ == 0) {
      err_ << kProgramTitle
           << ": warning: no run repairs a key: every row a run would write keeps a key of 0 or null, its source "
              "being 0 or null. Such a row needs its source or its key set by hand.\n"
           << std::flush;
    }
    return repaired_ > 0;
  }

  const RunPosition& position() const { return position_; }

 private:
  // The text may have at most kCountWidth characters, because the unsigned subtraction would wrap
  // below zero. "ZERO" gets 4 blanks, "WRITES" 2.
  static std::string RightAlignedText(const char* text) {
    return std::string(static_cast<std::size_t>(kCountWidth) - std::string_view(text).size(), ' ') + text;
  }

  // Adds "table (rows)" to a list of tables, where rows > 0.
  static void Name(std::string& list, const IndexDefinition& index, std::int32_t rows) {
    if (rows <= 0) return;
    if (!list.empty()) list += ", ";
    list += std::string(index.TableName) + " (" + std::to_string(rows) + ")";
  }

  std::ostream& out_;
  std::ostream& err_;
  RunPosition position_;
  long long rows_ = 0, repaired_ = 0;
  int tables_ = 0;
  std::string unfixable_, later_, blocked_;
};

}  // namespace

int RunCheck(const ConnectionSettings& settings, std::ostream& out, std::ostream& err) {
  TableOutput output(out, err);
  try {
    CheckKeys(settings, output);
  } catch (...) {
    // The lines of the tables already counted come out before the report. Finish is not called on
    // this path, so a check cut short gives no verdict.
    out << std::flush;
    err << FailureReport(std::current_exception(), output.position(), FailedAction::kCheck) << '\n' << std::flush;
    return kExitFailed;
  }
  return output.Finish() ? kExitNeedsRepair : kExitOk;
}

}  // namespace ui
