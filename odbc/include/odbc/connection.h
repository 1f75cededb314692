#ifndef KRI_ODBC_CONNECTION_H_
#define KRI_ODBC_CONNECTION_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace odbc {

// Open's only accepted Options: a synchronous open.
inline constexpr int kConnectUnspecified = -1;

// One connection to a database through an ODBC data source, in autocommit
// mode: every statement is committed as it completes.
//
// Every wait is bounded by the layer itself, whatever the data source says:
// the login by kLoginTimeoutSeconds, each statement (lock and metadata waits
// included) by kStatementTimeoutSeconds, unless SetTimeouts says otherwise.
//
// Destroying a Connection without Close still disconnects and frees
// everything (a release without Close). Not copyable; not thread-safe.
class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects to the data source named by connection_string, which is passed
  // whole as a data source name. user_id and password reach the driver as
  // given; an empty one is left out of the connection, so that the driver
  // takes the one stored with the data source. options must be
  // kConnectUnspecified. Returns once connected, or throws Error.
  void Open(std::string_view connection_string, std::string_view user_id, std::string_view password,
            int options = kConnectUnspecified);

  // Disconnects. Throws Error if the driver refuses, or if not open.
  void Close();

  bool IsOpen() const;

  // Asks the driver to make the open connection read-only (ODBC's access
  // mode), and the database to make the session read-only (PostgreSQL's and
  // MariaDB's read-only transactions, SQLite's query_only), each read back.
  // Returns whether either holds: then a write is refused. Drivers and
  // engines may offer neither. Throws Error if not open.
  bool RequestReadOnly();

  // What the driver told about itself and the database when the connection
  // opened, as it told it. Throws Error if not open.
  struct DriverInfo {
    std::string driver_name, driver_version, dbms_name, dbms_version;
  };
  DriverInfo Driver() const;

  // What tells the database the connection reaches apart from every other
  // one, as (name, value) pairs, from what the engine answers, not from the
  // data source's name: SQLite's database file (its full path);
  // PostgreSQL's system identifier, database name and database oid;
  // MariaDB's (MySQL's) server UUID or else its host name, port and data
  // folder, and the database; on any other engine the driver's server name,
  // database name and DBMS. Asked once, on first use. Empty where the
  // engine answers none of it. Throws Error if not open.
  using DatabaseIdentity = std::vector<std::pair<std::string, std::string>>;
  const DatabaseIdentity& Database();

  static constexpr long kLoginTimeoutSeconds = 15;
  static constexpr long kStatementTimeoutSeconds = 30;

  struct Timeouts {
    long login_seconds = kLoginTimeoutSeconds;
    long statement_seconds = kStatementTimeoutSeconds;
  };
  // Replaces the bounds from the next Open on. The program keeps the
  // defaults; tests that wait on purpose make them short.
  void SetTimeouts(Timeouts timeouts) { timeouts_ = timeouts; }

  // What the layer keeps of an open connection: its own, and opaque here.
  struct Impl;

 private:
  Timeouts timeouts_;
  std::unique_ptr<Impl> impl_;  // null while not open
};

}  // namespace odbc

#endif  // KRI_ODBC_CONNECTION_H_
