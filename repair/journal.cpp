#include "repair/journal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "kri/version.h"
#include "language/language.h"
#include "repair_texts.h"

namespace fs = std::filesystem;

namespace {

// Stands in the first record of a journal. The reader has its own copy and refuses a journal with
// another text, so the two must change together.
constexpr const char* kProgram = "KelvarinRepairIndexes";
constexpr const char* kValuesNote =
    "null is SQL null; digits an integer; r: an approximate number; t: a text; x: bytes in hex. "
    "A field that starts with = + - @ or ' has a ' put before it so that no spreadsheet runs it; it is not part of "
    "the field.";

// Goes through char8_t because a path made from a plain std::string is read in the native narrow
// encoding, which on Windows need not be UTF-8.
fs::path PathFromUtf8(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Utf8FromPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string ErrorText(int error) { return std::strerror(error); }

// Seconds and milliseconds come from one clock reading, so the file name and the time record, both
// built from this result, cannot disagree.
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
  // Here d stands for a digit and any other character for itself. The 7 added below is the
  // shortest possible remainder, "1-1.csv".
  constexpr std::string_view shape = "ddddddddTdddddd.dddZ-";
  if (rest.size() < shape.size() + 7 || !rest.ends_with(".csv")) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char want = shape[i];
    if (want == 'd' ? !(rest[i] >= '0' && rest[i] <= '9') : rest[i] != want) return false;
  }
  // Cuts the 21 characters of the shape and the 4 of ".csv", which leaves "4242-1" of the example
  // name: process number, dash, sequence number.
  rest = rest.substr(shape.size(), rest.size() - shape.size() - 4);
  const std::size_t dash = rest.find('-');
  // Both numbers must be there: "-1" and "4242-" are refused here, and a second dash by the count
  // below.
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return false;
  return std::all_of(rest.begin(), rest.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; }) &&
         std::count(rest.begin(), rest.end(), '-') == 1;
}

// Drops "run-" or "undo-" so that both kinds share one order of age. The time stamp has fixed
// width with leading zeros, so comparing text compares times.
std::string SortKey(const std::string& name) { return name.substr(name.find('-') + 1); }

// Whether the journal at path lists a row a run wrote or meant to write
// (an intent or row record). One that cannot be read counts as holding rows:
// it is kept.
bool HoldsRows(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return true;
  std::string tail;  // the end of the chunk before: a record's start may span two
  char chunk[1 << 14];
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    std::string text = tail + std::string(chunk, static_cast<std::size_t>(file.gcount()));
    if (text.find("\nintent,") != std::string::npos || text.find("\nrow,") != std::string::npos) return true;
    tail = text.substr(text.size() - std::min<std::size_t>(text.size(), 8));
  }
  return !file.eof();
}

// Removes the oldest of our journals beyond kept, but never keep_path:
// first those that list no row, then, only where rows_too, those that do.
// One that cannot be removed stays.
void RemoveOldJournals(const fs::path& folder, int kept, const fs::path& keep_path, bool rows_too) {
  std::error_code error;
  std::vector<std::pair<std::string, fs::path>> journals;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = Utf8FromPath(entry.path().filename());
    if (IsOurJournalName(name) && entry.is_regular_file(error)) journals.emplace_back(SortKey(name), entry.path());
  }
  if (journals.size() <= static_cast<std::size_t>(kept)) return;
  std::sort(journals.begin(), journals.end());
  std::size_t excess = journals.size() - static_cast<std::size_t>(kept);
  std::vector<bool> removed(journals.size(), false);
  for (int pass = 0; pass < (rows_too ? 2 : 1); ++pass) {
    for (std::size_t i = 0; i < journals.size() && excess > 0; ++i) {
      const fs::path& path = journals[i].second;
      if (removed[i] || path.filename() == keep_path.filename()) continue;
      if (pass == 0 && HoldsRows(path)) continue;
      if (fs::remove(path, error)) {
        removed[i] = true;
        --excess;
      }
    }
  }
}

#ifdef _WIN32
// The journal's file, mapped: a record copied into the view is the system's
// at once (a killed program loses none of it), without a system call for
// each row. Its space is allocated ahead (SetEndOfFile), so that a full disk
// is an error of Write, never a fault of the copy. Closed, the file is cut
// to its records; a killed program's file ends in the NULs of the space
// allocated and not used, which a reader passes over.
class FileSink : public JournalSink {
 public:
  static constexpr std::size_t kChunk = 1 << 20;
  static constexpr std::size_t kPage = 1 << 16;  // the views' granularity

  explicit FileSink(int fd) : fd_(fd), file_(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) {}
  ~FileSink() override {
    Unmap();
    _chsize_s(fd_, static_cast<long long>(size_));
    _close(fd_);
  }
  std::size_t Write(const char* data, std::size_t size, int* error) override {
    if (size_ + size > capacity_ && !Grow(size_ + size, error)) return 0;
    std::memcpy(view_ + size_, data, size);
    size_ += size;
    return size;
  }
  bool Cut(std::uint64_t size, int*) override {
    if (view_ && size < size_) std::memset(view_ + size, 0, size_ - static_cast<std::size_t>(size));
    size_ = static_cast<std::size_t>(size);
    return true;
  }

 private:
  void Unmap() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
    view_ = nullptr;
    mapping_ = nullptr;
  }
  bool Extend(std::size_t capacity) {
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(capacity);
    return SetFilePointerEx(file_, end, nullptr, FILE_BEGIN) && SetEndOfFile(file_);
  }
  // Allocates a chunk more or, where the disk has not that much left, what is needed.
  bool Grow(std::size_t needed, int* error) {
    std::size_t capacity = (needed + kChunk - 1) / kChunk * kChunk;
    if (!Extend(capacity)) {
      capacity = (needed + kPage - 1) / kPage * kPage;
      if (!Extend(capacity)) {
        const DWORD failed = GetLastError();
        *error = failed == ERROR_DISK_FULL || failed == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
        Extend(capacity_);
        return false;
      }
    }
    Unmap();
    mapping_ = CreateFileMappingW(file_, nullptr, PAGE_READWRITE, static_cast<DWORD>(std::uint64_t(capacity) >> 32),
                                  static_cast<DWORD>(capacity & 0xffffffffu), nullptr);
    void* view = mapping_ ? MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, capacity) : nullptr;
    if (!view) {
      *error = EIO;
      Unmap();
      capacity_ = 0;  // the next write maps again, or fails
      return false;
    }
    view_ = static_cast<char*>(view);
    capacity_ = capacity;
    return true;
  }

  int fd_;
  HANDLE file_;
  HANDLE mapping_ = nullptr;
  char* view_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};
#else
// The journal's file, mapped: a record copied into the mapping is the
// system's at once (a killed program loses none of it), without a system
// call for each row. Its space is reserved ahead (posix_fallocate), so that
// a full disk is an error of Write, never a fault of the copy. Closed, the
// file is cut to its records; a killed program's file ends in the NULs of
// the space reserved and not used, which a reader passes over.
class FileSink : public JournalSink {
 public:
  static constexpr std::size_t kChunk = 1 << 20;
  static constexpr std::size_t kPage = 1 << 12;

  explicit FileSink(int fd) : fd_(fd) {}
  ~FileSink() override {
    if (map_) munmap(map_, capacity_);
    if (ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
      // The NULs after its records stay: a reader passes over them.
    }
    close(fd_);
  }
  std::size_t Write(const char* data, std::size_t size, int* error) override {
    if (size_ + size > capacity_ && !Grow(size_ + size, error)) return 0;
    std::memcpy(map_ + size_, data, size);
    size_ += size;
    return size;
  }
  bool Cut(std::uint64_t size, int*) override {
    if (size < size_) std::memset(map_ + size, 0, size_ - static_cast<std::size_t>(size));
    size_ = static_cast<std::size_t>(size);
    return true;
  }

 private:
  // Reserves a chunk more or, where the disk has not that much left, the
  // pages needed. Mapped with its pages made writable at once: a first write
  // to each page would otherwise cost a fault, more than its rows' records.
  bool Grow(std::size_t needed, int* error) {
    std::size_t capacity = (needed + kChunk - 1) / kChunk * kChunk;
    int failed = posix_fallocate(fd_, static_cast<off_t>(capacity_), static_cast<off_t>(capacity - capacity_));
    if (failed != 0) {
      capacity = (needed + kPage - 1) / kPage * kPage;
      failed = posix_fallocate(fd_, static_cast<off_t>(capacity_), static_cast<off_t>(capacity - capacity_));
    }
    if (failed != 0) {
      *error = failed;
      return false;
    }
    void* map = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, 0);
    if (map == MAP_FAILED) {
      *error = errno;
      return false;
    }
    if (map_) munmap(map_, capacity_);
    map_ = static_cast<char*>(map);
    capacity_ = capacity;
    return true;
  }

  int fd_;
  char* map_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};
#endif

#ifndef _WIN32
constexpr language::Text kFolderUnreadable{
    "The journal of this run cannot be made: the folder {1} cannot be opened ({2}). Nothing was changed in the "
    "database. Make the folder readable and writable for this user, and run again.",
    "Het journaal van deze run kan niet worden gemaakt: de map {1} kan niet worden geopend ({2}). Er is niets in de "
    "database gewijzigd. Maak de map leesbaar en schrijfbaar voor deze gebruiker en start opnieuw."};
constexpr language::Text kFolderOfAnotherUser{
    "The journal of this run cannot be made: the folder {1} belongs to another user ({2}), who could read, change "
    "or remove the journals in it. Nothing was changed in the database. Give the folder to this user "
    "(chown {3} {1}), or remove it so that the program makes it anew, and run again.",
    "Het journaal van deze run kan niet worden gemaakt: de map {1} is van een andere gebruiker ({2}), die de "
    "journalen erin zou kunnen lezen, wijzigen of verwijderen. Er is niets in de database gewijzigd. Geef de map "
    "aan deze gebruiker (chown {3} {1}), of verwijder haar zodat het programma haar opnieuw maakt, en start "
    "opnieuw."};
constexpr language::Text kFolderModeFixed{
    "The journal of this run cannot be made: the folder {1} cannot be made readable by its owner only ({2}). "
    "Nothing was changed in the database. Run chmod 700 {1}, and run again.",
    "Het journaal van deze run kan niet worden gemaakt: de map {1} kan niet alleen voor haar eigenaar leesbaar "
    "worden gemaakt ({2}). Er is niets in de database gewijzigd. Voer chmod 700 {1} uit en start opnieuw."};

// A user's login name, or where it has none, its number.
std::string UserName(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

// The journal folder is this user's own, and only its owner may enter it: a
// journal names rows of the database, and it is the only way back from a
// run. A folder that already exists with a wider mode (made by hand, or
// under another umask) loses every right of its group and of others, and
// any set-id or sticky bit, whatever its mode was: 0777 becomes 0700. The
// owner's own rights are left as the owner set them (a folder made read-only
// on purpose stays so, and a run then says it cannot write there). A folder
// of another user is refused rather than used: its owner could read the
// journals, or remove or replace them before an undo. A symbolic link in
// the folder's place is followed: what counts is the folder it leads to.
// Opened once and then asked and changed through that handle, so that what
// is checked is what is changed.
void MakeFolderOwnersOnly(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw JournalError(language::Say(kFolderUnreadable, {folder, std::strerror(errno)}));
  struct stat status {};
  std::string failure;
  if (fstat(fd, &status) != 0) {
    failure = language::Say(kFolderUnreadable, {folder, std::strerror(errno)});
  } else if (status.st_uid != geteuid()) {
    failure = language::Say(kFolderOfAnotherUser, {folder, UserName(status.st_uid), UserName(geteuid())});
  } else if ((status.st_mode & 07077) != 0 && fchmod(fd, status.st_mode & 0700) != 0) {
    failure = language::Say(kFolderModeFixed, {folder, std::strerror(errno)});
  }
  close(fd);
  if (!failure.empty()) throw JournalError(failure);
}
#endif

std::unique_ptr<JournalSink> OpenNewJournalFile(const fs::path& path, int* error) {
#ifdef _WIN32
  const int fd = _wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
  // Owner only: a journal names rows of the database. Read too: it is mapped.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
#endif
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  return std::make_unique<FileSink>(fd);
}

void AppendHex(std::string& out, const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Unsigned, because a signed char from 0x80 up would give a negative index after the shift. Byte
  // 0xaf gives index 10, then 15: "af".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
}

// A CSV field: quoted where CSV needs it, and a leading character a
// spreadsheet would take for a formula escaped by a '.
void AppendCsvField(std::string& out, std::string_view field) {
  // The apostrophe is in the set so that the reader can take off exactly one: 'x is written as ''x
  // and read back as 'x. strchr also finds the terminating zero, so a field starting with a zero
  // byte is guarded too, which the reader undoes in the same way.
  const bool guard = !field.empty() && std::strchr("=+-@'\t\r", field[0]) != nullptr;
  const bool quote = field.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!guard && !quote) {
    out += field;
    return;
  }
  // The guard goes inside the quotes: =a,b becomes "'=a,b". The reader removes the quotes first
  // and then the apostrophe, so this order must stay.
  if (quote) out += '"';
  if (guard) out += '\'';
  for (char c : field) {
    // A quote in the field has already set quote above, so doubling happens only inside a quoted
    // field.
    if (c == '"') out += '"';
    out += c;
  }
  if (quote) out += '"';
}

}  // namespace

std::string JournalFolder() {
#ifdef _WIN32
  // Reads the wide form of the variable and converts it to UTF-8, the encoding the constructor
  // expects of its folder. A variable that is set but empty counts as not set.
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

// ParseJournalValue is the inverse and must change along with this. The prefixes keep types apart:
// the text null is written t:null and the text 5 is t:5, while SQL null and the integer 5 have no
// prefix.
std::string JournalValueText(const odbc::Value& value) {
  if (value.IsNull()) return "null";
  if (value.IsInteger()) return std::to_string(value.AsInteger());
  if (value.IsReal()) {
    char buffer[40];
    // 17 significant digits are enough to read the same double back: 0.1 becomes
    // r:0.10000000000000001. The longest result fits well within the 40 bytes.
    std::snprintf(buffer, sizeof buffer, "r:%.17g", value.AsReal());
    return buffer;
  }
  if (value.IsText()) return "t:" + value.AsText();
  std::string text = "x:";
  AppendHex(text, value.AsBytes());
  return text;
}

// Returns false for text in none of the written forms and then leaves *value as it was.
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
    // strtod sets errno on a range error but does not clear it, so an old value would otherwise
    // count as a failure here.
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
      // Both digits must be used up: for "4g" the conversion succeeds with 4 but stops after one
      // character, so the end test refuses it.
      if (error != std::errc() || end != hex.data() + i + 2) return false;
      bytes += static_cast<char>(byte);
    }
    *value = odbc::Value(odbc::Value::Binary{std::move(bytes)});
    return true;
  }
  std::int64_t integer = 0;
  if (text.empty() || text[0] == '+') return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
  // Refuses what does not fit 64 bits, and digits followed by anything else, such as "12a".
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
      throw JournalError(language::Say(repair_texts::kFolderCannotBeCreated, {folder, error.message()}));
    }
  }
#ifndef _WIN32
  MakeFolderOwnersOnly(folder);
#endif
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
  folder_ = folder;
  int open_error = 0;
  sink_ = OpenNewJournalFile(file, &open_error);
  if (!sink_) {
    throw JournalError(language::Say(repair_texts::kFileCannotBeCreated, {path_, ErrorText(open_error), folder}));
  }
  time_ = time_text;
  try {
    Header(action, data_source, user_name, undone_journal);
  } catch (const JournalError&) {
    sink_.reset();
    fs::remove(file, error);
    throw JournalError(language::Say(repair_texts::kFirstRecordsNotWritten, {path_}));
  }
  RemoveOldJournals(dir, kKept, file, false);
}

Journal::Journal(std::unique_ptr<JournalSink> sink, const std::string& name, Action action,
                 const std::string& data_source, const std::string& user_name, const std::string& undone_journal)
    : path_(name), sink_(std::move(sink)) {
  int milliseconds = 0;
  const std::tm now = UtcNow(&milliseconds);
  char time_text[64];
  std::snprintf(time_text, sizeof time_text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", now.tm_year + 1900,
                now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, milliseconds);
  time_ = time_text;
  Header(action, data_source, user_name, undone_journal);
}

void Journal::Header(Action action, const std::string& data_source, const std::string& user_name,
                     const std::string& undone_journal) {
  action_ = action;
  buffer_.reserve(1 << 16);
  Line({"journal", kProgram, "3"});
  Line({"time", time_});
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
}

Journal::~Journal() {
  try {
    Flush();
  } catch (const JournalError&) {
    // Reported where a run could still be stopped; here there is no one to tell.
  }
}

void Journal::AddField(std::string_view field) {
  if (!first_field_) buffer_ += ',';
  first_field_ = false;
  AppendCsvField(buffer_, field);
}

// The field AddField would make of the integer's digits, without its scans:
// digits never need quoting, and only a minus sign needs the formula guard.
void Journal::AddInteger(std::int64_t value) {
  // Room for a comma, the apostrophe and 20 characters. As a second field, -5 becomes ,'-5.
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

// The methods that write to the buffer without Line repeat this test, so that no record is left
// half made.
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
  totals_.push_back(TableTotal{table_, 0});
  table_field_ = ",";
  AppendCsvField(table_field_, table_);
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

void Journal::AddRow(std::string_view start, const odbc::Recordset& records, const odbc::Value& old_key,
                     const odbc::Value& new_key) {
  buffer_ += start;
  buffer_ += table_field_;
  first_field_ = false;
  AddValue(old_key);
  AddValue(new_key);
  const std::size_t columns = records.IdentityColumns().size();
  for (std::size_t k = 0; k < columns; ++k) AddValue(records.IdentityValue(k));
  EndLine();
}

void Journal::Intent(const odbc::Recordset& records, const odbc::Value& old_key, const odbc::Value& new_key) {
  // No row may be written without its intent in the file.
  if (ended_ || broken_) {
    throw JournalError(
        language::Say(ended_ ? repair_texts::kTakesNoMoreEnded : repair_texts::kTakesNoMoreBroken, {path_}));
  }
  AddRow("intent", records, old_key, new_key);
  changed_ = true;
  // With the row record before it, in one write: in the file before the row's UPDATE.
  Flush();
}

void Journal::Row(const odbc::Recordset& records, const odbc::Value& old_key, const odbc::Value& new_key) {
  // Written to the database whatever becomes of its record.
  ++rows_written_;
  if (!totals_.empty()) ++totals_.back().rows;
  if (ended_ || broken_) return;
  AddRow("row", records, old_key, new_key);
  changed_ = true;
  // A clock read costs more than formatting a row: every 8 rows, as the window does.
  if (++rows_since_clock_read_ >= 8) {
    rows_since_clock_read_ = 0;
    FlushIfDue();
  }
}

void Journal::Held(const odbc::Recordset& records, const odbc::Value& old_key, const odbc::Value& new_key) {
  if (ended_ || broken_) return;
  AddRow("held", records, old_key, new_key);
}

// Notes a row with the reason why, the key values key_now and key, and its identity. ReadJournal
// passes over these records.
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
  // Does not wait for the interval, so a finished table's records are handed to the system at
  // once.
  Flush();
}

void Journal::End(Outcome outcome, const std::string& text) {
  if (ended_ || broken_) return;
  const char* name = outcome == Outcome::kFinished ? "finished" : outcome == Outcome::kStopped ? "stopped" : "failed";
  AddField("end");
  AddField(name);
  AddField(text);
  AddInteger(rows_written_);
  for (const TableTotal& total : totals_) {
    AddField(total.table);
    AddInteger(total.rows);
  }
  EndLine();
  ended_ = true;
  Flush();
  sink_.reset();  // closed: on Linux, cut to its records
  if (changed_ && !folder_.empty()) RemoveOldJournals(PathFromUtf8(folder_), kKept, PathFromUtf8(path_), true);
}

void Journal::FlushIfDue() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_flush_ >= kFlushInterval || buffer_.size() >= (1u << 16)) Flush();
}

// Hands the buffer's whole records to the sink; on a failed or short write,
// cuts what it took of them back off, so that the file ends with a whole
// record, and throws with the records the file lacks.
void Journal::Flush() {
  if (broken_ || buffer_.empty() || !sink_) return;
  std::size_t at = 0;
  int error = 0;
  while (at < buffer_.size()) {
    const std::size_t n = sink_->Write(buffer_.data() + at, buffer_.size() - at, &error);
    if (n == 0) break;
    at += n;
  }
  last_flush_ = std::chrono::steady_clock::now();
  if (at == buffer_.size()) {
    written_ += at;
    buffer_.clear();
    return;
  }
  broken_ = true;
  int cut_error = 0;
  const bool cut = at == 0 || sink_->Cut(written_, &cut_error);
  std::string lost;
  lost.swap(buffer_);
  std::string text = language::Say(repair_texts::kCannotBeWritten, {path_, ErrorText(error != 0 ? error : EIO)});
  if (cut) {
    text += language::Say(repair_texts::kEndsWithWholeRecord);
  } else {
    text += language::Say(repair_texts::kLastLineCutShort, {ErrorText(cut_error)});
  }
  text += language::Say(repair_texts::kLacksRecords) + std::string(kLackedRecordsStart) + "\n" + lost +
          kLackedRecordsEnd;
  throw JournalError(text);
}
