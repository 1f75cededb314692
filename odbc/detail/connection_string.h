#ifndef KRI_ODBC_DETAIL_CONNECTION_STRING_H_
#define KRI_ODBC_DETAIL_CONNECTION_STRING_H_

// The connection string the layer connects with.

#include <string>
#include <string_view>

namespace odbc::detail {

// Whether name can be an ODBC data source name: not empty, none of the
// characters ODBC reserves.
bool IsDataSourceName(std::string_view name);

// The bounds of a connection's waits, in seconds (Connection::Timeouts).
struct WaitBounds {
  long login_seconds;
  long statement_seconds;
};

// The data source by name, the credentials where given (an empty one is left
// out, so that the driver takes the one stored with the data source), and the
// bounds each driver takes only from a connection string or data source (keys
// a driver does not know, it ignores), so that they hold whatever the data
// source says. The one exception is psqlODBC's pqopt: a data source that sets
// it keeps its own.
std::string BoundedConnectionString(std::string_view data_source, std::string_view user_id, std::string_view password,
                                    const WaitBounds& bounds);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_CONNECTION_STRING_H_
