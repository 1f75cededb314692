#include "detail/read_transaction.h"
#include "detail/texts.h"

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
                                 const Context& context, const char* what)
    : connection_(connection), context_(context) {
  context_.operation = language::Say(texts::kStep, {context_.operation, what});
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
  // A read ends with a commit as it would with a rollback; a write is saved
  // by it. Should it fail, the destructor rolls back.
  Run(connection_, "COMMIT", context_);
  open_ = false;
}

BoundedTransaction::BoundedTransaction(const ConnectionState& connection, const Context& context, const char* what) {
  if (!connection.begin_bounded.empty()) {
    transaction_.emplace(connection, std::vector<std::string>{connection.begin_bounded}, context, what);
  }
}

void BoundedTransaction::End() {
  if (transaction_) transaction_->End();
}

SessionBounds::SessionBounds(const ConnectionState& connection, const Context& context)
    : connection_(connection), context_(context) {
  if (connection_.session_bounds_set.empty()) return;
  context_.operation = language::Say(texts::kStep, {context_.operation, language::Say(texts::kSessionBounds)});
  Run(connection_, connection_.session_bounds_set, context_);
  set_ = true;
}

SessionBounds::~SessionBounds() {
  if (!set_) return;
  try {
    Run(connection_, connection_.session_bounds_reset, context_);
  } catch (const Error&) {
    // Already failing, or the connection is gone and the session with it.
  }
}

}  // namespace odbc::detail
