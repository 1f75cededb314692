#include "detail/connection_string.h"

#include <algorithm>
#include <optional>

#include "detail/select_statement.h"
#include "detail/utf16.h"

// The driver manager's configuration, through odbcinst (unixODBC) or
// odbccp32 (Windows); after the ODBC headers, which bring what it needs.
#include <odbcinst.h>

namespace odbc::detail {
namespace {

// One entry of a section of odbc.ini or odbcinst.ini as the driver manager
// reads it (unixODBC: the user's and the system's file; Windows: the
// registry), or nothing when the section has no such entry. An entry that is
// there but empty is an empty text, as psqlODBC takes it.
std::optional<std::string> ConfigurationEntry(std::string_view section, const char* key, const char* file) {
  // A default no entry can read as, which tells "no entry" from "empty".
  static constexpr char kAbsent[] = "\x01kri-absent\x01";
#ifdef _WIN32
  // The wide call, so that a name beyond the code page is read as it is.
  WideString wide_section = Utf16FromUtf8(section), wide_key = Utf16FromUtf8(key), wide_file = Utf16FromUtf8(file);
  WideString absent = Utf16FromUtf8(kAbsent);
  SQLWCHAR buffer[1024] = {};
  const int length = SQLGetPrivateProfileStringW(wide_section.c_str(), wide_key.c_str(), absent.c_str(), buffer,
                                                 static_cast<int>(sizeof buffer / sizeof buffer[0]), wide_file.c_str());
  std::string value = Utf8FromUtf16(buffer, static_cast<std::size_t>(std::clamp(length, 0, 1023)));
#else
  const std::string narrow_section(section);
  char buffer[1024] = {};
  const int length = SQLGetPrivateProfileString(narrow_section.c_str(), key, kAbsent, buffer,
                                                static_cast<int>(sizeof buffer), file);
  std::string value(buffer, static_cast<std::size_t>(std::clamp(length, 0, 1023)));
#endif
  if (value == kAbsent) return std::nullopt;
  return value;
}

// Whether the data source's driver may be psqlODBC: its Driver entry, or the
// library that the driver of that name has in odbcinst.ini, names it. When
// the driver cannot be told (no Driver entry to read, as under wine, whose
// odbccp32 reads the registry while unixODBC holds the data sources), it may
// be: psqlODBC's keys then go along, and any other driver ignores them, as
// it does the other drivers' keys here.
bool MayBePostgreSql(std::string_view data_source) {
  const auto names_it = [](const std::string& text) {
    const std::string lower = detail::Lowered(text);
    return lower.find("postgres") != std::string::npos || lower.find("psql") != std::string::npos;
  };
  const std::optional<std::string> driver = ConfigurationEntry(data_source, "Driver", "odbc.ini");
  if (!driver || driver->empty()) return true;
  if (names_it(*driver)) return true;
  const std::optional<std::string> library = ConfigurationEntry(*driver, "Driver", "odbcinst.ini");
  return library && names_it(*library);
}

}  // namespace

std::string ConnectionStringValue(std::string_view value) {
  const bool plain = value.empty() || (value.find_first_of(";{}=") == std::string_view::npos && value.front() != ' ' &&
                                       value.back() != ' ');
  if (plain) return std::string(value);
  std::string braced = "{";
  for (char c : value) {
    braced += c;
    if (c == '}') braced += '}';
  }
  return braced + "}";
}

std::string PostgreSqlTcpBounds(long bound, bool own_keepalives) {
  std::string options = "tcp_user_timeout=" + std::to_string(bound * 1000);
  if (!own_keepalives) {
    const long interval = std::max(1L, bound / 7), idle = 2 * interval;
    const long count = std::max(1L, (bound - idle) / interval);
    options += " keepalives_idle=" + std::to_string(idle) + " keepalives_interval=" + std::to_string(interval) +
               " keepalives_count=" + std::to_string(count);
  }
  return options;
}

bool IsDataSourceName(std::string_view name) {
  // The characters ODBC reserves in data source names; they would also end or
  // change a connection string.
  return !name.empty() && name.find_first_of("[]{}(),;?*=!@\\") == std::string_view::npos;
}

std::string BoundedConnectionString(std::string_view data_source, std::string_view user_id, std::string_view password,
                                    const WaitBounds& bounds) {
  std::string text = "DSN=" + std::string(data_source) + ";";
  // Left out when empty, so that the driver takes those stored with the data source.
  if (!user_id.empty()) text += "UID=" + ConnectionStringValue(user_id) + ";";
  if (!password.empty()) text += "PWD=" + ConnectionStringValue(password) + ";";
  const long login = bounds.login_seconds, statement = bounds.statement_seconds;
  // MariaDB: the login bound (its driver ignores the login timeout), and a
  // bound on a server that stops answering, a little past the statement
  // timeout that the server itself applies first.
  text += "CONN_TIMEOUT=" + std::to_string(login) + ";READ_TIMEOUT=" + std::to_string(statement + 5) +
          ";WRITE_TIMEOUT=" + std::to_string(statement + 5) + ";";
  // SQLite: the busy timeout, in milliseconds; its driver tries a write a
  // second time after one timeout, and waits for ever when it is 0. No
  // empty database made for a mistyped file name. And a selection's rows
  // read one at a time: without StepAPI the driver first reads them all into
  // memory as text, about 170 bytes a row more at the peak.
  text += "Timeout=" + std::to_string(statement * 1000 / 2) + ";NoCreat=1;StepAPI=1";
  // psqlODBC: a selection read through a cursor, a thousand rows at a time,
  // rather than whole into the driver's memory (about 100 bytes a row) before
  // the first row is handed over. The cursor's transaction ends when its
  // statement is freed, before the first write.
  text += ";UseDeclareFetch=1;Fetch=1000";
  // psqlODBC: parameters put into the statement's text by the driver, not a
  // statement prepared on the server ("_PLAN0x..."), which lives in the
  // server's session: behind a pooler in transaction pooling the next
  // statement may reach another session, where it does not exist (26000).
  text += ";UseServerSidePrepare=0";
  // PostgreSQL: a network that stops carrying packets ends the connection
  // a little past the statement timeout, as MariaDB's read timeout does. A
  // pqopt entry of the data source (also an empty one) is the operator's,
  // and holds: one in the connection string would replace it whole.
  if (MayBePostgreSql(data_source) && !ConfigurationEntry(data_source, "pqopt", "odbc.ini")) {
    // psqlODBC's own KeepaliveTime or KeepaliveInterval keeps the data source's keepalives.
    const bool own_keepalives = ConfigurationEntry(data_source, "KeepaliveTime", "odbc.ini") ||
                                ConfigurationEntry(data_source, "KeepaliveInterval", "odbc.ini");
    text += ";pqopt=" + ConnectionStringValue(PostgreSqlTcpBounds(statement + 5, own_keepalives));
  }
  return text;
}

}  // namespace odbc::detail
