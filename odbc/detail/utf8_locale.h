#ifndef KRI_ODBC_DETAIL_UTF8_LOCALE_H_
#define KRI_ODBC_DETAIL_UTF8_LOCALE_H_

namespace odbc::detail {

// Makes the C library's character handling UTF-8 if it is not already, as
// the driver manager and drivers need before the first ODBC call (unixODBC
// only: on Windows it does nothing).
void UseUtf8Characters();

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_UTF8_LOCALE_H_
