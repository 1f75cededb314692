#ifndef KRI_ODBC_DETAIL_DRIVER_PROBE_H_
#define KRI_ODBC_DETAIL_DRIVER_PROBE_H_

// Learning, once per connection, what the driver does (DriverProfile).

#include "detail/connection_state.h"

namespace odbc::detail {

// Probes the driver behind connection's open handle: its names and
// versions, whether wide text reads back a known text in 2-byte units,
// whether 64-bit integers round-trip as parameters and columns, which
// catalog functions it has, what SQLGetData allows beside bound columns. A
// few round trips; errors of a probe are its answer, never the connection's
// failure, but for the DBMS's name, which every driver must tell (thrown
// with context).
DriverProfile ProbeDriver(const ConnectionState& connection, const Context& context);

// The DBMS version as the server spells it, from what a query of its own
// version answered (server_answer: "15.20 (Debian 15.20-1.pgdg120+1)",
// "10.11.19-MariaDB-0+deb12u1", "3.40.1"): its leading digits and dots,
// where their first number is the major version the driver told
// (driver_version, SQL_DBMS_VER: psqlODBC's "15.0.20"); else driver_version.
std::string ServerSpelledVersion(const std::string& driver_version, const std::string& server_answer);

// A text SQLGetInfo gives for item, empty where the driver has none;
// *four_byte is set where the driver wrote it in 4-byte units.
// With required, a driver that cannot answer throws Error with that context.
std::string InfoText(const Handle& dbc, SQLUSMALLINT item, bool* four_byte = nullptr,
                     const Context* required = nullptr);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_DRIVER_PROBE_H_
