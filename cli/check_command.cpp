// --check: the counts of a run, table by table, without writing.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <ostream>
#include <string>

#include "language/language.h"
#include "repair/key_check.h"
#include "cli/command_line.h"
#include "shared/failure_report.h"
#include "shared/program_identity.h"

namespace ui {
namespace {

constexpr language::Text kReadOnly{
    "The connection is read-only: the database refuses any write of it.\n",
    "De verbinding is alleen-lezen: de database weigert elke schrijfopdracht ervan.\n"};
constexpr language::Text kNotReadOnly{
    "Neither the driver nor the database offers a read-only connection; the check sends only SELECT statements.\n",
    "Het stuurprogramma noch de database biedt een alleen-lezen verbinding; de controle stuurt alleen "
    "SELECT-opdrachten.\n"};
// The headings, each a single word.
constexpr language::Text kTableHeading{"TABLE", "TABEL"};
constexpr language::Text kKeyHeading{"KEY", "SLEUTEL"};
constexpr language::Text kZeroHeading{"ZERO", "NUL"};
constexpr language::Text kNullHeading{"NULL", "NULL"};
constexpr language::Text kSelectionHeading{"SELECTION", "SELECTIE"};
constexpr language::Text kWritesHeading{"WRITES", "SCHRIJFT"};
constexpr language::Text kUnfixableHeading{"UNFIXABLE", "ONHERSTELBAAR"};
constexpr language::Text kSelectZero{"zero", "nul"};
constexpr language::Text kSelectNull{"null", "null"};
constexpr language::Text kSelectNone{"none", "geen"};
constexpr language::Text kNothing{"Nothing to repair: a run would write no row.\n",
                                  "Niets te repareren: een reparatie zou geen rij schrijven.\n"};
// {1} rows {2} "row(s)", in {3} tables {4} "table(s)", {5} keys {6} "key(s)".
constexpr language::Text kWouldWrite{"A run would write {1} {2} in {3} {4} and repair {5} {6}.\n",
                                     "Een reparatie zou {1} {2} in {3} {4} schrijven en {5} {6} repareren.\n"};
constexpr language::Text kRow{"row", "rij"}, kRows{"rows", "rijen"};
constexpr language::Text kTable{"table", "tabel"}, kTables{"tables", "tabellen"};
constexpr language::Text kKey{"key", "sleutel"}, kKeys{"keys", "sleutels"};
constexpr language::Text kUnfixable{"Left 0 or null by a run, their source being 0 or null: {1}.\n",
                                    "Door een reparatie 0 of null gelaten, omdat hun bron 0 of null is: {1}.\n"};
constexpr language::Text kLater{"Null keys left for a second run: {1}.\n",
                                "Null-sleutels die op een tweede reparatie wachten: {1}.\n"};
constexpr language::Text kBlocked{
    "Null keys no run takes while a zero key's source is 0: {1}.\n",
    "Null-sleutels die geen reparatie aanpakt zolang de bron van een nulsleutel 0 is: {1}.\n"};
constexpr language::Text kNoKeyRepaired{
    "{1}: warning: no run repairs a key: every row a run would write keeps a key of 0 or null, its source being 0 "
    "or null. Such a row needs its source or its key set by hand.\n",
    "{1}: waarschuwing: geen reparatie herstelt een sleutel: elke rij die een reparatie zou schrijven, houdt een "
    "sleutel van 0 of null, omdat haar bron 0 of null is. Bij zo'n rij moet de bron of de sleutel met de hand "
    "worden ingevuld.\n"};

std::string Plural(long long n, const language::Text& one, const language::Text& many) {
  return language::Say(n == 1 ? one : many);
}

// Plain aligned columns of single words, so that the table reads well and
// splits on blanks: the header, then one line per table in run order. In
// English the line is 79 columns wide, so that a Windows console of 80
// shows it on one line; a heading longer than its column (Dutch words are)
// widens the column. A column of numbers starts with a blank, and a number
// too wide for it widens the line rather than touch its neighbour.
struct ColumnWidths {
  int table = 21, key = 17, zero = 7, null = 7, selection = 9, writes = 7, unfixable = 10;

  // The widths for this run's language.
  static ColumnWidths OfHeadings() {
    ColumnWidths widths;
    const auto fit = [](int& width, const language::Text& heading, int margin) {
      width = std::max(width, static_cast<int>(std::string_view(language::Say(heading)).size()) + margin);
    };
    fit(widths.table, kTableHeading, 1);
    fit(widths.key, kKeyHeading, 1);
    fit(widths.zero, kZeroHeading, 1);
    fit(widths.null, kNullHeading, 1);
    fit(widths.selection, kSelectionHeading, 0);
    for (const language::Text* value : {&kSelectZero, &kSelectNull, &kSelectNone}) fit(widths.selection, *value, 0);
    fit(widths.writes, kWritesHeading, 1);
    fit(widths.unfixable, kUnfixableHeading, 1);
    return widths;
  }
};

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

std::string RightAlignedText(std::string_view text, int width) {
  return std::string(static_cast<std::size_t>(std::max(1, width - static_cast<int>(text.size()))), ' ') +
         std::string(text);
}

const char* SelectionName(KeyCount::Selection selection) {
  switch (selection) {
    case KeyCount::Selection::kZeroKeys:
      return language::Say(kSelectZero);
    case KeyCount::Selection::kNullKeys:
      return language::Say(kSelectNull);
    case KeyCount::Selection::kNone:
      break;
  }
  return language::Say(kSelectNone);
}

class TableOutput : public CheckReport {
 public:
  TableOutput(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  void Connected(bool read_only) override {
    err_ << language::Say(read_only ? kReadOnly : kNotReadOnly);
    const ColumnWidths& w = widths_;
    out_ << Padded(language::Say(kTableHeading), w.table) << Padded(language::Say(kKeyHeading), w.key)
         << RightAlignedText(language::Say(kZeroHeading), w.zero)
         << RightAlignedText(language::Say(kNullHeading), w.null) << ' '
         << Padded(language::Say(kSelectionHeading), w.selection)
         << RightAlignedText(language::Say(kWritesHeading), w.writes)
         << RightAlignedText(language::Say(kUnfixableHeading), w.unfixable) << '\n' << std::flush;
  }
  void Counting(const IndexDefinition& index) override { position_.index_name = std::string(index.TableName); }
  void Counted(const IndexDefinition& index, const KeyCount& count) override {
    const ColumnWidths& w = widths_;
    out_ << Padded(index.TableName, w.table) << Padded(index.KeyColumn, w.key) << RightAligned(count.zero_keys, w.zero)
         << RightAligned(count.null_keys, w.null) << ' ' << Padded(SelectionName(count.selection()), w.selection)
         << RightAligned(count.rows_to_write(), w.writes) << RightAligned(count.rows_left_broken(), w.unfixable)
         << '\n' << std::flush;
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
      out_ << language::Say(kNothing);
    } else {
      out_ << language::Say(kWouldWrite, {std::to_string(rows_), Plural(rows_, kRow, kRows), std::to_string(tables_),
                                          Plural(tables_, kTable, kTables), std::to_string(repaired_),
                                          Plural(repaired_, kKey, kKeys)});
      if (!unfixable_.empty()) out_ << language::Say(kUnfixable, {unfixable_});
      if (!later_.empty()) out_ << language::Say(kLater, {later_});
      if (!blocked_.empty()) out_ << language::Say(kBlocked, {blocked_});
    }
    out_ << std::flush;
    // Rows that only a run would write, and leave broken, are no reason to
    // run: the status says so, and the warning why the keys stay.
    if (rows_ > 0 && repaired_ == 0) {
      err_ << language::Say(kNoKeyRepaired, {kProgramTitle}) << std::flush;
    }
    return repaired_ > 0;
  }

  const RunPosition& position() const { return position_; }

 private:
  // Adds "table (rows)" to a list of tables, where rows > 0.
  static void Name(std::string& list, const IndexDefinition& index, std::int32_t rows) {
    if (rows <= 0) return;
    if (!list.empty()) list += ", ";
    list += std::string(index.TableName) + " (" + std::to_string(rows) + ")";
  }

  std::ostream& out_;
  std::ostream& err_;
  const ColumnWidths widths_ = ColumnWidths::OfHeadings();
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
    out << std::flush;
    err << FailureReport(std::current_exception(), output.position(), FailedAction::kCheck) << '\n' << std::flush;
    return kExitFailed;
  }
  return output.Finish() ? kExitNeedsRepair : kExitOk;
}

}  // namespace ui
