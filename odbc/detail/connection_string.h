#ifndef KRI_ODBC_DETAIL_CONNECTION_STRING_H_
#define KRI_ODBC_DETAIL_CONNECTION_STRING_H_

// The connection string the layer connects with.

#include <string>
#include <string_view>

namespace odbc::detail {

// Whether name can be an ODBC data source name: not empty, none of the
// characters ODBC reserves.
bool IsDataSourceName(std::string_view name);

// A connection-string value as it stands where it needs no quoting, else in
// braces with a closing brace inside doubled: one that holds ';', '=', a
// brace, or a space at either end. (Drivers differ in where they take
// braces: psqlODBC keeps them in a user name. The program passes no
// credentials, so this matters only for callers that do.)
std::string ConnectionStringValue(std::string_view value);

// psqlODBC: libpq's TCP bounds, for a network that stops carrying packets
// (psqlODBC has no read timeout, and the statement timeout is the server's,
// which a partitioned server cannot send back): the connection breaks at
// most bound seconds after the server last answered. The TCP user timeout
// bounds data sent and not acknowledged; the keepalive probes, which the
// server's machine answers while a statement of up to the statement timeout
// runs, bound the wait for an answer to a statement already acknowledged
// (with the user timeout set, Linux ends the connection after it, at a
// probe; elsewhere the probes' count does, at idle + interval * count).
// keepalives=1 is libpq's default and stays out: psqlODBC refuses a pqopt
// key that differs from one it sets itself, and it sets keepalives=0 for a
// data source that turns keepalives off. For the same reason a data source
// with keepalives of its own (own_keepalives: psqlODBC's KeepaliveTime or
// KeepaliveInterval) keeps them, and only the user timeout is added.
std::string PostgreSqlTcpBounds(long bound, bool own_keepalives);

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
