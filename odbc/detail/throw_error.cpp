#include "detail/throw_error.h"

#include <utility>

#include "detail/diagnostics.h"
#include "detail/error_kind.h"
#include "detail/secret_scrub.h"
#include "detail/write_statement.h"

namespace odbc::detail {
namespace {

// The error, with the secret scrubbed from every text it holds: the driver
// may quote it back, and a user name that holds it would show it too.
[[noreturn]] void Throw(const Context& context, Error::Details details) {
  for (std::string* text : {&details.operation, &details.table, &details.statement, &details.driver_message}) {
    Scrub(*text, context.secret);
  }
  details.at_connect = context.phase == Context::Phase::kConnect;
  throw Error(std::move(details));
}

}  // namespace

void ThrowFromHandle(SQLSMALLINT type, SQLHANDLE handle, const Context& context) {
  Diagnostics diagnostics = ReadDiagnostics(type, handle);
  Error::Kind kind = KindOf(context.phase, diagnostics);
  // A refusal of privilege says the database may not be written only where
  // a write was refused (an engine may answer 42501 for an object it does
  // not know, or a read may lack its privilege): else it tells nothing.
  if (kind == Error::Kind::kReadOnly && !IsWrite(context.statement)) kind = Error::Kind::kOther;
  Throw(context, {context.operation, context.table, context.statement, diagnostics.sqlstate, diagnostics.native_code,
                  std::move(diagnostics.message), kind, false, context.driver});
}

void ThrowOwn(const Context& context, std::string message, Error::Kind kind) {
  Throw(context, {context.operation, context.table, context.statement, "", 0, std::move(message), kind, false,
                  context.driver});
}

}  // namespace odbc::detail
