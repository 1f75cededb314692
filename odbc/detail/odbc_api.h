#ifndef KRI_ODBC_DETAIL_ODBC_API_H_
#define KRI_ODBC_DETAIL_ODBC_API_H_

// The ODBC headers, for the layer's own code only. On Windows they use
// <windows.h> types without including it, so it comes first; NOMINMAX keeps
// its min and max macros away from the standard library.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#endif  // KRI_ODBC_DETAIL_ODBC_API_H_
