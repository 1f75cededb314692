#include "odbc/error.h"

#include <utility>

#include "detail/texts.h"

namespace odbc {

Error::Error(Details details) : std::runtime_error(Compose(details)), details_(std::move(details)) {}

Error Error::WithRow(std::string row) const {
  Details details = details_;
  details.row = std::move(row);
  return Error(std::move(details));
}

// "Open of the record set on table tblTree failed: [42S02] (native 1146) Table ...
//  (statement: select Id,TreeId from tblTree Where TreeId = 0  )"
std::string Error::Compose(const Details& d) {
  namespace texts = detail::texts;
  std::string text = d.table.empty() ? language::Say(texts::kFailed, {d.operation})
                                     : language::Say(texts::kFailedOnTable, {d.operation, d.table});
  if (!d.sqlstate.empty()) {
    text += "[" + d.sqlstate + "] ";
    if (d.native_code != 0) text += language::Say(texts::kNative, {std::to_string(d.native_code)});
  }
  text += d.driver_message.empty() ? std::string(language::Say(texts::kNoDiagnostic)) : d.driver_message;
  if (!d.statement.empty()) text += language::Say(texts::kStatement, {d.statement});
  return text;
}

}  // namespace odbc
