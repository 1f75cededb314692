#ifndef KRI_ODBC_DETAIL_WRITE_STATEMENT_H_
#define KRI_ODBC_DETAIL_WRITE_STATEMENT_H_

#include <string_view>

namespace odbc::detail {

// Whether a statement changes rows (UPDATE, INSERT, DELETE), told from its
// first word.
bool IsWrite(std::string_view statement);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_WRITE_STATEMENT_H_
