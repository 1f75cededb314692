#ifndef KRI_ODBC_DETAIL_DIAGNOSTICS_H_
#define KRI_ODBC_DETAIL_DIAGNOSTICS_H_

// What a driver said about a call that failed or warned.

#include <string>

#include "detail/odbc_api.h"

namespace odbc::detail {

// What the driver said about the last call on a handle.
struct Diagnostics {
  std::string sqlstate;  // of the first record
  long native_code = 0;  // of the first record
  // All records, a line each; a record the driver handed over in pieces
  // is joined whole. A SQLSTATE or message that does not read as text is
  // said to be unreadable, never shown as a fragment.
  std::string message;
};

// Reads the diagnostic records of the last call on a handle (and so clears them).
Diagnostics ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_DIAGNOSTICS_H_
