#include "repair/journal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "kri/version.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "KelvarinRepairIndexes";
constexpr const char* kValuesNote =
    "null is SQL null; digits an integer; r: an approximate number; t: a text; x: bytes in hex. "
    "A field that starts with = + - @ or ' has a ' put before it so that no spreadsheet runs it; it is not part of "
    "the field.";

fs::path PathFromUtf8(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Utf8FromPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string ErrorText(int error) { return std::strerror(error); }

std::tm UtcNow(int* milliseconds) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  *milliseconds = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &seconds);
#else
  gmtime_r(&seconds, &tm);
#endif
  return tm;
}

long ProcessId() {
#ifdef _WIN32
  return static_cast<long>(GetCurrentProcessId());
#else
  return static_cast<long>(getpid());
#endif
}

// run-20261219T034101.123Z-4242-1.csv: sorted by name after the prefix, oldest first.
bool IsOurJournalName(const std::string& name) {
  std::string_view rest;
  if (name.starts_with("run-")) {
    rest = std::string_view(name).substr(4);
  } else if (name.starts_with("undo-")) {
    rest = std::string_view(name).substr(5);
  } else {
    return false;
  }
  constexpr std::string_view shape = "ddddddddTdddddd.dddZ-";
  if (rest.size() < shape.size() + 7 || !rest.ends_with(".csv")) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char want = shape[i];
    if (want == 'd' ? !(rest[i] >= '0' && rest[i] <= '9') : rest[i] != want) return false;
  }
  rest = rest.substr(shape.size(), rest.size() - shape.size() - 4);
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return false;
  return std::all_of(rest.begin(), rest.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; }) &&
         std::count(rest.begin(), rest.end(), '-') == 1;
}

std::string SortKey(const std::string& name) { return name.substr(name.find('-') + 1); }

// Removes the oldest of our journals beyond kept; one that cannot be removed stays.
void RemoveOldJournals(const fs::path& folder, int kept) {
  std::error_code error;
  std::vector<std::pair<std::string, fs::path>> journals;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = Utf8FromPath(entry.path().filename());
    if (IsOurJournalName(name) && entry.is_regular_file(error)) journals.emplace_back(SortKey(name), entry.path());
  }
  if (journals.size() <= static_cast<std::size_t>(kept)) return;
  std::sort(journals.begin(), journals.end());
  for (std::size_t i = 0; i + kept < journals.size(); ++i) fs::remove(journals[i].second, error);
}

std::FILE* CreateFile(const fs::path& path, int* error) {
#ifdef _WIN32
  std::FILE* file = _wfopen(path.c_str(), L"wb");
  *error = errno;
  return file;
#else
  // Owner only: a journal names rows of the database.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    *error = errno;
    close(fd);
  }
  return file;
#endif
}

void AppendHex(std::string& out, const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
}

// A CSV field: quoted where CSV needs it, and a leading character a
// spreadsheet would take for a formula escaped by a '.
void AppendCsvField(std::string& out, std::string_view field) {
  const bool guard = !field.empty() && std::strchr("=+-@'\t\r", field[0]) != nullptr;
  const bool quote = field.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!guard && !quote) {
    out += field;
    return;
  }
  if (quote) out += '"';
  if (guard) out += '\'';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  if (quote) out += '"';
}

}  // namespace

std::string JournalFolder() {
#ifdef _WIN32
  auto variable = [](const wchar_t* name) -> std::string {
    const wchar_t* value = _wgetenv(name);
    return value && *value ? Utf8FromPath(fs::path(value)) : std::string();
  };
  std::string base = variable(L"LOCALAPPDATA");
  if (base.empty()) {
    base = variable(L"USERPROFILE");
    if (!base.empty()) base += "\\AppData\\Local";
  }
  return base + "\\KelvarinRepairIndexes";
#else
  // XDG: a relative XDG_STATE_HOME is invalid and is ignored.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/kelvarin-repair-indexes";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/state/kelvarin-repair-indexes";
#endif
}

std::string JournalValueText(const odbc::Value& value) {
  if (value.IsNull()) return "null";
  if (value.IsInteger()) return std::to_string(value.AsInteger());
  if (value.IsReal()) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "r:%.17g", value.AsReal());
    return buffer;
  }
  if (value.IsText()) return "t:" + value.AsText();
  std::string text = "x:";
  AppendHex(text, value.AsBytes());
  return text;
}

bool ParseJournalValue(std::string_view text, odbc::Value* value) {
  if (text == "null") {
    *value = odbc::Value();
    return true;
  }
  if (text.starts_with("t:")) {
    *value = odbc::Value::FromText(std::string(text.substr(2)));
    return true;
  }
  if (text.starts_with("r:")) {
    const std::string digits(text.substr(2));
    char* end = nullptr;
    errno = 0;
    const double real = std::strtod(digits.c_str(), &end);
    if (digits.empty() || end != digits.c_str() + digits.size() || errno == ERANGE) return false;
    *value = odbc::Value(real);
    return true;
  }
  if (text.starts_with("x:")) {
    const std::string_view hex = text.substr(2);
    if (hex.size() % 2 != 0) return false;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      unsigned byte = 0;
      auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
      if (error != std::errc() || end != hex.data() + i + 2) return false;
      bytes += static_cast<char>(byte);
    }
    *value = odbc::Value(odbc::Value::Binary{std::move(bytes)});
    return true;
  }
  std::int64_t integer = 0;
  if (text.empty() || text[0] == '+') return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  *value = odbc::Value(integer);
  return true;
}

Journal::Journal(const std::string& folder, Action action, const std::string& data_source,
                 const std::string& user_name, const std::string& undone_journal) {
  static std::atomic<int> sequence{0};
  const fs::path dir = PathFromUtf8(folder);
  std::error_code error;
  if (!fs::is_directory(dir, error)) {
    fs::create_directories(dir, error);
    if (error) {
      throw JournalError("The journal of this run cannot be made: the folder " + folder + " cannot be created (" +
                         error.message() + "). Nothing was changed in the database. Make the folder, or let the "
                         "program make it, and run again.");
    }
#ifndef _WIN32
    fs::permissions(dir, fs::perms::owner_all, error);
#endif
  }
  int milliseconds = 0;
  const std::tm now = UtcNow(&milliseconds);
  char stamp[64], time_text[64];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d%02d%02d.%03dZ", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, milliseconds);
  std::snprintf(time_text, sizeof time_text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", now.tm_year + 1900,
                now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, milliseconds);
  const std::string name = std::string(action == Action::kUndo ? "undo-" : "run-") + stamp + "-" +
                           std::to_string(ProcessId()) + "-" + std::to_string(++sequence) + ".csv";
  const fs::path file = dir / PathFromUtf8(name);
  path_ = Utf8FromPath(file);
  int open_error = 0;
  file_ = CreateFile(file, &open_error);
  if (!file_) {
    throw JournalError("The journal of this run cannot be made: " + path_ + " cannot be created (" +
                       ErrorText(open_error) + "). Nothing was changed in the database. Make the folder " + folder +
                       " writable for this user, and run again.");
  }
  std::setvbuf(file_, nullptr, _IONBF, 0);  // the journal's own buffer is the only one
  buffer_.reserve(1 << 16);

  Line({"journal", kProgram, "1"});
  Line({"time", time_text});
  const char* action_name = action == Action::kWindow ? "window" : action == Action::kRun ? "run" : "undo";
  if (action == Action::kUndo) {
    Line({"action", action_name, undone_journal});
  } else {
    Line({"action", action_name});
  }
  Line({"program", std::string(kProgram) + " " + kri::kVersion});
  Line({"data source", data_source});
  Line({"user", user_name});
  Line({"values", kValuesNote});
  Flush();
  last_flush_ = std::chrono::steady_clock::now();
  RemoveOldJournals(dir, kKept);
}

Journal::~Journal() {
  if (!file_) return;
  try {
    Flush();
  } catch (const JournalError&) {
    // Reported where a run could still be stopped; here there is no one to tell.
  }
  std::fclose(file_);
}

void Journal::AddField(std::string_view field) {
  if (!first_field_) buffer_ += ',';
  first_field_ = false;
  AppendCsvField(buffer_, field);
}

// The field AddField would make of the integer's digits, without its scans:
// digits never need quoting, and only a minus sign needs the formula guard.
void Journal::AddInteger(std::int64_t value) {
  char text[32];
  char* next = text;
  if (!first_field_) *next++ = ',';
  first_field_ = false;
  if (value < 0) *next++ = '\'';
  const auto [end, error] = std::to_chars(next, text + sizeof text, value);
  (void)error;  // 20 characters at most
  buffer_.append(text, static_cast<std::size_t>(end - text));
}

void Journal::AddValue(const odbc::Value& value) {
  // Integers, the common case, without a string of their own.
  if (value.IsInteger()) {
    AddInteger(value.AsInteger());
    return;
  }
  AddField(JournalValueText(value));
}

void Journal::EndLine() {
  buffer_ += "\r\n";
  first_field_ = true;
}

void Journal::Line(std::initializer_list<std::string_view> fields) {
  if (ended_ || broken_) return;
  for (std::string_view field : fields) AddField(field);
  EndLine();
}

void Journal::Connected(const odbc::Connection::DriverInfo& driver) {
  Line({"driver", driver.driver_name, driver.driver_version});
  Line({"dbms", driver.dbms_name, driver.dbms_version});
  Flush();
}

void Journal::Connected(const odbc::Connection::DriverInfo& driver,
                        const odbc::Connection::DatabaseIdentity& database) {
  Line({"driver", driver.driver_name, driver.driver_version});
  Line({"dbms", driver.dbms_name, driver.dbms_version});
  if (!ended_ && !broken_) {
    AddField("database");
    for (const auto& [name, value] : database) {
      AddField(name);
      AddField(value);
    }
    EndLine();
  }
  Flush();
}

void Journal::BeginTable(const IndexDefinition& index, const std::string& selection, const odbc::Recordset& records) {
  if (ended_ || broken_) return;
  table_ = std::string(index.TableName);
  row_start_ = "row,";
  AppendCsvField(row_start_, table_);
  AddField("table");
  AddField(index.TableName);
  AddField(index.KeyColumn);
  AddField(std::to_string(records.RecordCount()));
  AddField(selection);
  AddField(records.IdentityIsValues() ? "values" : "key");
  for (const std::string& column : records.IdentityColumns()) AddField(column);
  EndLine();
  FlushIfDue();
}

void Journal::Row(const odbc::Recordset& records, const odbc::Value& old_key, const odbc::Value& new_key) {
  if (ended_ || broken_) return;
  buffer_ += row_start_;
  first_field_ = false;
  AddValue(old_key);
  AddValue(new_key);
  const std::size_t columns = records.IdentityColumns().size();
  for (std::size_t k = 0; k < columns; ++k) AddValue(records.IdentityValue(k));
  EndLine();
  // A clock read costs more than formatting a row: every 8 rows, as the window does.
  if (++rows_since_clock_read_ >= 8) {
    rows_since_clock_read_ = 0;
    FlushIfDue();
  }
}

void Journal::Left(const std::string& why, const odbc::Value& key_now, const odbc::Value& key,
                   const std::vector<odbc::Value>& identity) {
  if (ended_ || broken_) return;
  AddField("left");
  AddField(table_);
  AddField(why);
  AddValue(key_now);
  AddValue(key);
  for (const odbc::Value& value : identity) AddValue(value);
  EndLine();
  FlushIfDue();
}

void Journal::EndTable(std::int64_t rows_written) {
  Line({"done", table_, std::to_string(rows_written)});
  Flush();
}

void Journal::End(Outcome outcome, const std::string& text) {
  if (ended_ || broken_) return;
  const char* name = outcome == Outcome::kFinished ? "finished" : outcome == Outcome::kStopped ? "stopped" : "failed";
  Line({"end", name, text});
  ended_ = true;
  Flush();
}

void Journal::FlushIfDue() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_flush_ >= kFlushInterval || buffer_.size() >= (1u << 16)) {
    Flush();
    last_flush_ = now;
  }
}

void Journal::Flush() {
  if (broken_ || buffer_.empty() || !file_) return;
  errno = 0;
  const bool written = std::fwrite(buffer_.data(), 1, buffer_.size(), file_) == buffer_.size() &&
                       std::fflush(file_) == 0;
  if (written) {
    buffer_.clear();
    return;
  }
  const int error = errno;
  broken_ = true;
  std::string lost;
  lost.swap(buffer_);
  throw JournalError("The journal " + path_ + " cannot be written (" + ErrorText(error != 0 ? error : EIO) +
                     "). The run stopped before its next row; the rows written before stay saved. Free space on its "
                     "disk or make its folder writable, then run again: a new run takes the keys still broken. The "
                     "journal lacks its last records, which follow here; keep them with the journal:\n" + lost);
}
