#include "odbc/error.h"

#include <utility>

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
  std::string text = d.operation;
  if (!d.table.empty()) text += " on table " + d.table;
  text += " failed: ";
  if (!d.sqlstate.empty()) {
    text += "[" + d.sqlstate + "] ";
    if (d.native_code != 0) text += std::string("(native ") + std::to_string(d.native_code) + ") ";
  }
  text += d.driver_message.empty() ? std::string("no diagnostic from the driver") : d.driver_message;
  if (!d.statement.empty()) text += " (statement: " + d.statement + ")";
  return text;
}

}  // namespace odbc
