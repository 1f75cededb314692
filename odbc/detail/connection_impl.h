#ifndef KRI_ODBC_DETAIL_CONNECTION_IMPL_H_
#define KRI_ODBC_DETAIL_CONNECTION_IMPL_H_

// The inside of odbc::Connection, for connection.cpp and StateOf only: the
// rest of the layer takes a ConnectionState (connection_state.h).

#include <optional>

#include "detail/connection_state.h"
#include "odbc/connection.h"

namespace odbc {

struct Connection::Impl {
  detail::ConnectionState state;
  std::optional<DatabaseIdentity> database;  // once asked

  // The connection's, or null while it is not open.
  static const Impl* Of(const Connection& connection) { return connection.impl_.get(); }
};

}  // namespace odbc

#endif  // KRI_ODBC_DETAIL_CONNECTION_IMPL_H_
