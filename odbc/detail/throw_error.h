#ifndef KRI_ODBC_DETAIL_THROW_ERROR_H_
#define KRI_ODBC_DETAIL_THROW_ERROR_H_

// Turning a failed call into an odbc::Error: the driver's diagnostics, the
// kind of failure they tell, and no secret in any of its texts.

#include <string>

#include "detail/call_context.h"
#include "detail/odbc_api.h"
#include "odbc/error.h"

namespace odbc::detail {

// Throws with the diagnostics of the last call on the handle.
[[noreturn]] void ThrowFromHandle(SQLSMALLINT type, SQLHANDLE handle, const Context& context);
// Throws with a message of the layer's own.
[[noreturn]] void ThrowOwn(const Context& context, std::string message, Error::Kind kind = Error::Kind::kOther);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_THROW_ERROR_H_
