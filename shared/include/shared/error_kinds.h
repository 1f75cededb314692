#ifndef KRI_SHARED_ERROR_KINDS_H_
#define KRI_SHARED_ERROR_KINDS_H_

#include <string>

#include "odbc/error.h"

namespace ui {

// The one table of the data layer's kinds of error (error_kinds.cpp): each
// one's name, and what the operator is to do about it, in the window's
// language (Dutch).

// "conflict", "timeout", ...: for logs and test names.
const char* KindName(odbc::Error::Kind kind);

// What to do next, where the kind tells; empty where it does not, rather
// than a guess. at_connect: the connection was being made (a server that
// cannot be reached then is not one that went away during the run);
// for_check: the failed action was a check (--check), which writes nothing.
std::string KindAdvice(odbc::Error::Kind kind, bool at_connect, bool for_check = false);

}  // namespace ui

#endif  // KRI_SHARED_ERROR_KINDS_H_
