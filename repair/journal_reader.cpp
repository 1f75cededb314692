// Reading a journal back, for an undo: CSV records with the spreadsheet
// guard taken off, each value exactly as it was written, streamed from the
// file a block at a time.
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "language/language.h"
#include "repair/journal.h"
#include "repair_texts.h"

namespace {

// The journal line that opens a file must carry this text as its second field; any other is
// refused as no journal.
constexpr const char* kProgram = "KelvarinRepairIndexes";

// strerror may reuse its buffer at the next call, so the text is copied out at once.
std::string ErrorText(int error) { return std::strerror(error); }

// What an operator is told where a path given to --undo is no journal file.
constexpr language::Text kNoSuchJournal{
    "The journal {1} cannot be read: there is no such file. The journals of this user's runs are the run-*.csv "
    "and undo-*.csv files in {2}.",
    "Het journaal {1} kan niet worden gelezen: dat bestand bestaat niet. De journalen van de runs van deze "
    "gebruiker zijn de bestanden run-*.csv en undo-*.csv in {2}."};
// For a failed open, status call or read whose error is neither ENOENT nor ENOTDIR; {2} is the
// system's own text for it.
constexpr language::Text kJournalUnreadable{"The journal {1} cannot be read ({2}).",
                                            "Het journaal {1} kan niet worden gelezen ({2})."};
// Reached two ways: from the mode of a folder that could be looked up, and from a failed lookup
// whose path turns out to be a folder.
constexpr language::Text kJournalIsAFolder{
    "The journal {1} cannot be read: it is a folder, not a journal file. Give one of the run-*.csv files in it: "
    "the journal of the run to undo (or an undo-*.csv file, to undo an earlier --undo).",
    "Het journaal {1} kan niet worden gelezen: het is een map, geen journaalbestand. Geef een van de bestanden "
    "run-*.csv erin: het journaal van de run die ongedaan moet worden gemaakt (of een bestand undo-*.csv, om een "
    "eerdere --undo ongedaan te maken)."};
// {2} is one of the phrases below, itself said in the run's language first; {3} is the journal
// folder.
constexpr language::Text kJournalIsNoFile{
    "The journal {1} cannot be read: it is {2}, not a journal file. Give the path of a journal file: the "
    "run-*.csv and undo-*.csv files in {3}.",
    "Het journaal {1} kan niet worden gelezen: het is {2}, geen journaalbestand. Geef het pad van een "
    "journaalbestand: de bestanden run-*.csv en undo-*.csv in {3}."};
constexpr language::Text kAFifo{"a FIFO (named pipe)", "een FIFO (named pipe)"};
constexpr language::Text kADevice{"a device", "een apparaat"};
constexpr language::Text kASocket{"a socket", "een socket"};
constexpr language::Text kNoRegularFile{"no regular file", "geen gewoon bestand"};

// A regular file, opened so that neither a FIFO nor a device can block it.
class FileSource : public JournalSource {
 public:
  // Throws JournalError unless the path leads to a regular file that opens. A constructor that
  // throws gets no destructor call, so each failure after the open has to close the descriptor
  // itself.
  explicit FileSource(const std::string& path) : path_(path) {
#ifdef _WIN32
    // The bytes of the path are taken as UTF-8, whatever the code page of the system.
    const std::filesystem::path name(std::u8string(path.begin(), path.end()));
    struct _stat64 status {};
    if (_wstat64(name.c_str(), &status) != 0) Fail(errno);
    CheckRegular(status.st_mode);
    // Without _O_BINARY the C library would turn \r\n into \n and stop at a Ctrl-Z, so a value
    // with either would not come back as it was written.
    fd_ = _wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd_ < 0) Fail(errno);
#else
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The type is checked only afterwards, on the open
    // descriptor, so the file checked is the file read.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) Fail(errno);
    struct stat status {};
    if (fstat(fd_, &status) != 0) {
      // Kept first, because close may overwrite errno.
      const int error = errno;
      close(fd_);
      Fail(error);
    }
    if (!S_ISREG(status.st_mode)) {
      close(fd_);
      CheckRegular(status.st_mode);
    }
#endif
  }
  ~FileSource() override {
#ifdef _WIN32
    _close(fd_);
#else
    close(fd_);
#endif
  }
  // Returns 0 at the end of the file and may return less than size before it. A read broken off by
  // a signal is tried again; another error throws.
  std::size_t Read(char* data, std::size_t size) override {
    for (;;) {
#ifdef _WIN32
      const int n = _read(fd_, data, static_cast<unsigned>(size));
#else
      const ssize_t n = read(fd_, data, size);
#endif
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) Fail(errno);
    }
  }

 private:
  // Turns an errno value into the message an operator can act on: a folder, a missing file, or the
  // system's reason. It can run before fd_ is set, so it uses the path alone.
  [[noreturn]] void Fail(int error) const {
    if (error == ENOENT || error == ENOTDIR) {
      // Windows' C library cannot stat a folder named with a slash at its end: a folder all the same.
      std::error_code ignored;
      // The overload with an error_code does not throw for a failed lookup but answers false,
      // which leads to the message for a missing file.
      if (std::filesystem::is_directory(std::filesystem::path(std::u8string(path_.begin(), path_.end())), ignored)) {
        throw JournalError(language::Say(kJournalIsAFolder, {path_}));
      }
      throw JournalError(language::Say(kNoSuchJournal, {path_, JournalFolder()}));
    }
    throw JournalError(language::Say(kJournalUnreadable, {path_, ErrorText(error)}));
  }
  // Returns for a regular file only; for any other mode it throws, which the constructor relies on
  // after closing the descriptor.
  void CheckRegular(unsigned mode) const {
    if (S_ISREG(mode)) return;
    if (S_ISDIR(mode)) throw JournalError(language::Say(kJournalIsAFolder, {path_}));
    const language::Text& what = S_ISCHR(mode) ? kADevice :
#ifndef _WIN32
                                 S_ISFIFO(mode) ? kAFifo : S_ISBLK(mode) ? kADevice : S_ISSOCK(mode) ? kASocket :
#endif
                                 kNoRegularFile;
    throw JournalError(language::Say(kJournalIsNoFile, {path_, language::Say(what), JournalFolder()}));
  }
  std::string path_;
  int fd_ = -1;
};

// The CSV records of a source, one at a time, each with the line it starts on.
class RecordReader {
 public:
  // Both arguments are kept as references and have to outlive the reader.
  RecordReader(JournalSource& source, const std::string& name) : source_(source), name_(name) {}

  // The next record; false at the end. *complete is false where the source
  // ends inside it, without its line end.
  bool Next(std::vector<std::string>* fields, int* start_line, bool* complete) {
    // Quotes are decoded byte by byte, and the guard comes off once the fields are whole. The line
    // "a""b",'c gives the two fields a"b and c.
    fields->clear();
    *start_line = line_;
    *complete = false;
    std::string field;
    // quoted: inside an open quote; closed: after the quote that ended the field, where only a
    // comma, a line end or the end of the source may follow; any: the record has at least one
    // byte.
    bool quoted = false, closed = false, any = false;
    int quote_line = 0;
    std::size_t bytes = 0;
    for (int c; (c = Get()) >= 0;) {
      // NULs from a record's start to the end: space the writer had reserved
      // and not used when it was killed.
      if (c == 0 && !any) {
        // Only the end of the source may follow such a run of NULs; one other byte after it makes
        // the journal unreadable.
        while ((c = Get()) == 0) {
        }
        if (c < 0) return false;
        Fail(line_, language::Say(repair_texts::kHoldsNul));
      }
      any = true;
      // The limit also bounds the memory that a quote left open can take, as everything after it
      // goes into one field.
      if (++bytes > kMaxJournalRecord) {
        Fail(*start_line, language::Say(repair_texts::kTooLong, {std::to_string(kMaxJournalRecord >> 20)}));
      }
      if (c == 0) Fail(line_, language::Say(repair_texts::kHoldsNul));
      if (quoted) {
        if (c == '"') {
          // Peek refills the buffer when needed, so a doubled quote split over two blocks still
          // counts as one quote character.
          if (Peek() == '"') {
            Get();
            field += '"';
          } else {
            quoted = false;
            closed = true;
          }
        } else {
          // Line breaks inside a value count too, so that later records are reported by their line
          // in the file.
          if (c == '\n') ++line_;
          field += static_cast<char>(c);
        }
        continue;
      }
      if (c == ',') {
        fields->push_back(std::move(field));
        // A moved-from string has no specified content, so it is emptied before the next field.
        field.clear();
        closed = false;
      } else if (c == '\r' || c == '\n') {
        // \r\n is one line end, and so is a lone \r or \n.
        if (c == '\r' && Peek() == '\n') Get();
        ++line_;
        *complete = true;
        break;
      } else if (closed) {
        Fail(line_, language::Say(repair_texts::kTextAfterQuote));
      } else if (c == '"') {
        // A quote may open a field only at its first byte: ab"c is refused.
        if (!field.empty()) Fail(line_, language::Say(repair_texts::kQuoteInsideField));
        quoted = true;
        quote_line = line_;
      } else {
        field += static_cast<char>(c);
      }
    }
    // The source ended between two records. An empty line is different: it is a record with one
    // empty field.
    if (!any) return false;
    // A quote still open at the end across a line break: the rest of the
    // file would be one field, not a record cut short.
    if (quoted && quote_line != line_) {
      Fail(quote_line, language::Say(repair_texts::kQuoteNeverClosed));
    }
    fields->push_back(std::move(field));
    // One apostrophe comes off, so a value that starts with one itself keeps it: ''x gives 'x.
    for (std::string& f : *fields) {
      if (!f.empty() && f[0] == '\'') f.erase(0, 1);
    }
    return true;
  }

  // Public, so that ReadJournal reports what it finds wrong in a record in the same form as the
  // reader.
  [[noreturn]] void Fail(int line, const std::string& why) const {
    throw JournalError(language::Say(repair_texts::kLineCannotBeUndone, {name_, std::to_string(line), why}));
  }

 private:
  // The cast keeps byte 255 apart from the -1 that means the end.
  int Get() {
    if (at_ == size_ && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[at_++]);
  }
  int Peek() {
    if (at_ == size_ && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[at_]);
  }
  // Call it only when the buffer is used up, since it overwrites it. After a read of 0 bytes the
  // source is not asked again.
  bool Fill() {
    if (end_) return false;
    size_ = source_.Read(buffer_, sizeof buffer_);
    at_ = 0;
    end_ = size_ == 0;
    return !end_;
  }

  JournalSource& source_;
  const std::string& name_;
  char buffer_[1 << 16];
  std::size_t at_ = 0, size_ = 0;
  bool end_ = false;
  int line_ = 1;
};

// The records a journal opens with, in its first lines, and how many fields each has.
struct HeaderRecord {
  // The field counts include the kind itself: 2 and 2 mean the kind and exactly one value.
  const char* kind;
  std::size_t min_fields, max_fields;
  bool connected;  // written once connected: needed before a table record only
};
constexpr HeaderRecord kHeader[] = {
    {"time", 2, 2, false}, {"action", 2, 3, false}, {"program", 2, 2, false}, {"data source", 2, 2, false},
    {"user", 2, 2, false}, {"values", 2, 2, false}, {"driver", 3, 3, true},     {"dbms", 3, 3, true},
};

}  // namespace

JournalContents ReadJournal(const std::string& path) {
  FileSource source(path);
  return ReadJournal(source, path);
}

// Checks order and shape as it goes and throws at the first fault, with its line. A journal
// without an end record is still returned, with complete left as it was.
JournalContents ReadJournal(JournalSource& source, const std::string& name) {
  RecordReader reader(source, name);
  JournalContents contents;
  std::vector<std::string> f;
  int line = 0, records = 0;
  bool totals_in_end = false;  // format 3 on: the end record carries the totals
  bool complete = false, rows_begun = false;
  std::set<std::string> seen;
  JournalContents::Table* table = nullptr;
  // Does not return, as reader.Fail throws; the code after each check relies on that.
  auto fail = [&](const std::string& why) { reader.Fail(line, why); };
  auto value = [&](const std::string& text, odbc::Value* v) {
    if (!ParseJournalValue(text, v)) fail(language::Say(repair_texts::kNoJournalValue, {text}));
  };
  // Where the first record past the header comes, every record of the header is there.
  bool connected_checked = false;
  // Closes the header. A table record needs all eight kinds; a row, left, done or end record that
  // comes first needs only the six written without a connection.
  auto header_read = [&](bool connected) {
    if (connected ? connected_checked : rows_begun) return;
    rows_begun = true;
    connected_checked = connected_checked || connected;
    for (const HeaderRecord& h : kHeader) {
      if ((connected || !h.connected) && !seen.count(h.kind)) {
        fail(language::Say(repair_texts::kBeforeHeaderRecord, {h.kind}));
      }
    }
  };
  // An intent, row, held or left record of the current table, its fields checked.
  auto row_fields = [&](std::size_t before_identity) {
    if (f.size() < 2 || !table || f[1] != table->name) fail(language::Say(repair_texts::kRowOutsideTable));
    // An intent has 4 fields before its identity, so with 2 identity columns it must have 6.
    if (f.size() != before_identity + table->identity_columns.size()) {
      fail(language::Say(repair_texts::kRowFields));
    }
  };
  while (reader.Next(&f, &line, &complete)) {
    ++records;
    // The cut record is dropped but has been counted, so a file with nothing else is not reported
    // as empty.
    if (!complete) break;  // cut short by a writer stopped mid-write
    const std::string& kind = f[0];
    if (records == 1) {
      if (f.size() != 3 || kind != "journal" || f[1] != kProgram) fail(language::Say(repair_texts::kNotFirstLine));
      if (f[2] != "1" && f[2] != "2" && f[2] != "3") fail(language::Say(repair_texts::kUnknownFormat, {f[2]}));
      totals_in_end = f[2] == "3";
      continue;
    }
    if (contents.complete) fail(language::Say(repair_texts::kFollowsEnd));
    const HeaderRecord* header = nullptr;
    for (const HeaderRecord& h : kHeader) {
      if (kind == h.kind) header = &h;
    }
    if (header) {
      // The insert does two jobs: it refuses a second record of the kind and notes the first for
      // header_read.
      if (rows_begun || !seen.insert(kind).second) fail(language::Say(repair_texts::kRepeatsHeader, {kind}));
      if (f.size() < header->min_fields || f.size() > header->max_fields) {
        fail(language::Say(repair_texts::kNoRecordOfKind, {kind}));
      }
      if (kind == "time") contents.time = f[1];
      if (kind == "action") contents.action = f[1];
      if (kind == "data source") contents.data_source = f[1];
      if (kind == "dbms") contents.dbms_name = f[1];
    } else if (kind == "database") {
      if (contents.has_database || rows_begun) fail(language::Say(repair_texts::kSecondDatabase));
      // The kind plus pairs makes an odd count: 5 fields are two pairs, and 1 field is none.
      if (f.size() % 2 != 1) fail(language::Say(repair_texts::kDatabasePairs));
      contents.has_database = true;
      for (std::size_t k = 1; k + 1 < f.size(); k += 2) contents.database.emplace_back(f[k], f[k + 1]);
    } else if (kind == "table") {
      header_read(true);
      if (f.size() < 7 || (f[5] != "values" && f[5] != "key")) fail(language::Say(repair_texts::kNoTableRecord));
      JournalContents::Table t;
      t.name = f[1];
      t.key_column = f[2];
      t.identity_is_values = f[5] == "values";
      t.identity_columns.assign(f.begin() + 6, f.end());
      contents.tables.push_back(std::move(t));
      // Taken anew after each push_back, which may move the tables and leave the old pointer
      // dangling.
      table = &contents.tables.back();
    } else if (kind == "intent" || kind == "row" || kind == "held") {
      header_read(false);
      row_fields(4);
      JournalContents::Row row;
      row.line = line;
      row.state = kind == "intent" ? JournalContents::Row::State::kIntended
                  : kind == "row"  ? JournalContents::Row::State::kWritten
                                   : JournalContents::Row::State::kAlreadyHeld;
      value(f[2], &row.old_key);
      value(f[3], &row.new_key);
      row.identity.resize(table->identity_columns.size());
      for (std::size_t k = 0; k < row.identity.size(); ++k) value(f[4 + k], &row.identity[k]);
      // A row or held record settles the intent just before it: one row.
      JournalContents::Row* intent = nullptr;
      // An intent from key 0 to 17 followed by a row record with the same keys becomes one written
      // row. An intent with nothing after it stays kIntended.
      if (!table->rows.empty() && table->rows.back().state == JournalContents::Row::State::kIntended &&
          kind != "intent") {
        intent = &table->rows.back();
      }
      if (intent) {
        if (!(intent->old_key == row.old_key) || !(intent->new_key == row.new_key)) {
          fail(language::Say(repair_texts::kDoesNotSettleIntent, {std::to_string(intent->line)}));
        }
        intent->state = row.state;
        intent->identity = std::move(row.identity);  // as the row is found after the write
      } else {
        table->rows.push_back(std::move(row));
      }
    } else if (kind == "left") {
      // Checked for its shape; nothing of it is kept.
      header_read(false);
      row_fields(5);
    } else if (kind == "done") {
      header_read(false);
      if (f.size() != 3 || !table || f[1] != table->name) fail(language::Say(repair_texts::kNoDoneRecord));
    } else if (kind == "end") {
      header_read(false);
      // Format 3 has a total and then pairs of table and count, so the number of fields is even:
      // end, finished, a text, 5, A, 3, B, 2 makes 8.
      const bool shaped = totals_in_end ? f.size() >= 4 && f.size() % 2 == 0 : f.size() == 3;
      if (!shaped || (f[1] != "finished" && f[1] != "stopped" && f[1] != "failed")) {
        fail(language::Say(repair_texts::kNoEndRecord));
      }
      contents.complete = true;
      contents.outcome = f[1];
      contents.outcome_text = f[2];
      if (totals_in_end) {
        // The whole text must be a number from 0 up that fits 64 bits: 12x, -1, +5 and an empty
        // text are refused.
        const auto count = [&](const std::string& text) {
          std::int64_t n = 0;
          const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
          if (text.empty() || error != std::errc() || end != text.data() + text.size() || n < 0) {
            fail(language::Say(repair_texts::kEndNoCount, {text}));
          }
          return n;
        };
        contents.has_totals = true;
        contents.rows_written = count(f[3]);
        std::int64_t sum = 0;
        for (std::size_t k = 4; k + 1 < f.size(); k += 2) {
          contents.table_totals.emplace_back(f[k], count(f[k + 1]));
          const std::int64_t n = contents.table_totals.back().second;
          // Subtracting cannot overflow as sum + n could, since sum never exceeds the total. With
          // a total of 5, counts of 3 and 3 fail here, as 3 is more than the 2 left.
          if (n > contents.rows_written - sum) fail(language::Say(repair_texts::kEndTotalsDoNotAddUp));
          sum += n;
        }
        // Catches the other side, a sum that falls short: 3 and 1 under a total of 5.
        if (sum != contents.rows_written) fail(language::Say(repair_texts::kEndTotalsDoNotAddUp));
      }
    } else {
      fail(language::Say(repair_texts::kUnknownKind, {kind}));
    }
  }
  // Also the outcome for a file that holds nothing but NULs.
  if (records == 0) throw JournalError(language::Say(repair_texts::kEmpty, {name}));
  return contents;
}
