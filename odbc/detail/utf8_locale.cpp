#include "detail/utf8_locale.h"

#ifndef _WIN32
#include <langinfo.h>

#include <clocale>
#include <cstring>
#endif

namespace odbc::detail {

// unixODBC converts the text of a W call for a driver that has only narrow
// ones (SQLite's) through the C library's locale, and psqlODBC and MariaDB
// convert their messages for the W calls the same way. Under a locale that
// is not UTF-8, such as the "C" locale of a program that never sets one,
// every non-ASCII character would come out garbled.
void UseUtf8Characters() {
#ifndef _WIN32
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "en_US.UTF-8");
#endif
}

}  // namespace odbc::detail
