#ifndef KRI_ODBC_DETAIL_SECRET_SCRUB_H_
#define KRI_ODBC_DETAIL_SECRET_SCRUB_H_

#include <string>

namespace odbc::detail {

// Replaces every occurrence of secret in text with "***": as it is, and as
// it stands in braces in a connection string (each closing brace doubled),
// which a driver quoting the string back would show.
void Scrub(std::string& text, const std::string& secret);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_SECRET_SCRUB_H_
