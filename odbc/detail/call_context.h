#ifndef KRI_ODBC_DETAIL_CALL_CONTEXT_H_
#define KRI_ODBC_DETAIL_CALL_CONTEXT_H_

// What a call to the driver is doing, for the error it throws if it fails.

#include <string>

namespace odbc::detail {

// Everything a failing call needs to name in its error, less the diagnostics.
struct Context {
  enum class Phase { kConnect, kStatement };
  std::string operation;
  std::string table;
  std::string statement;
  std::string secret;  // scrubbed from driver messages if it ever shows up there
  Phase phase = Phase::kStatement;
  std::string driver = {};  // the driver and DBMS with their versions, once known
};

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_CALL_CONTEXT_H_
