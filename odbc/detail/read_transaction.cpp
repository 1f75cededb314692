#include "detail/read_transaction.h"

namespace odbc::detail {
namespace {

void Run(const ConnectionState& connection, const std::string& sql, Context& context) {
  context.statement = sql;
  Handle statement = NewStatement(connection, context);
  const SQLRETURN rc = ExecuteDirect(connection, statement, sql);
  if (rc != SQL_NO_DATA) Check(rc, statement, context);
}

}  // namespace

ReadTransaction::ReadTransaction(const ConnectionState& connection, const std::vector<std::string>& begin,
                                 const Context& context)
    : connection_(connection), context_(context) {
  context_.operation += ": a read transaction over the selection";
  for (const std::string& sql : begin) Run(connection_, sql, context_);
}

ReadTransaction::~ReadTransaction() {
  if (!open_) return;
  try {
    Run(connection_, "ROLLBACK", context_);
  } catch (const Error&) {
    // Already failing: the error in hand is the one to report.
  }
}

void ReadTransaction::End() {
  // It only read: a commit ends it like a rollback would. Should it fail,
  // the destructor rolls back.
  Run(connection_, "COMMIT", context_);
  open_ = false;
}

}  // namespace odbc::detail
