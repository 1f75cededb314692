#ifndef KRI_ODBC_CONNECTION_H_
#define KRI_ODBC_CONNECTION_H_

#include <string>
#include <string_view>

#include "odbc/handle.h"

namespace odbc {

// Open's only accepted Options: a synchronous open.
inline constexpr int kConnectUnspecified = -1;

// One connection to a database through an ODBC data source, in autocommit
// mode: every statement is committed as it completes.
//
// Destroying a Connection without Close still disconnects and frees
// everything (a release without Close). Not copyable; not thread-safe.
class Connection {
 public:
  Connection() = default;
  ~Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects to the data source named by connection_string, which is passed
  // whole as a data source name. user_id and password reach the driver as
  // given, an empty text as an empty text (the driver then takes the
  // credentials stored with the data source). options must be
  // kConnectUnspecified. Returns once connected, or throws Error; the login
  // waits at most kLoginTimeoutSeconds.
  void Open(std::string_view connection_string, std::string_view user_id, std::string_view password,
            int options = kConnectUnspecified);

  // Disconnects. Throws Error if the driver refuses, or if not open.
  void Close();

  bool IsOpen() const { return static_cast<bool>(dbc_); }

  static constexpr long kLoginTimeoutSeconds = 15;
  // Applied to every statement the layer runs, so a locked row ends in an
  // error rather than a hang.
  static constexpr long kStatementTimeoutSeconds = 30;

  // For the record-set layer: what the driver told about the database.
  enum class Engine { kSqlite, kPostgreSql, kMySql, kOther };
  SQLHDBC handle() const { return dbc_.get(); }
  Engine engine() const { return engine_; }
  const std::string& dbms_name() const { return dbms_name_; }
  // The identifier quote character, or empty when the database has none.
  const std::string& identifier_quote() const { return identifier_quote_; }

 private:
  detail::Handle dbc_;
  Engine engine_ = Engine::kOther;
  std::string dbms_name_;
  std::string identifier_quote_;
};

}  // namespace odbc

#endif  // KRI_ODBC_CONNECTION_H_
