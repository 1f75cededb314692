#ifndef KRI_ODBC_DETAIL_ERROR_KIND_H_
#define KRI_ODBC_DETAIL_ERROR_KIND_H_

// The kind of failure a driver's diagnostics tell, from the SQLSTATEs,
// native codes and messages of the driver managers and of each engine's
// driver.

#include "detail/call_context.h"
#include "detail/diagnostics.h"
#include "odbc/error.h"

namespace odbc::detail {

// The kind of failure that a driver's answer tells, for a call of phase.
Error::Kind KindOf(Context::Phase phase, const Diagnostics& diagnostics);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_ERROR_KIND_H_
