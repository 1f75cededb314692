#ifndef KRI_ODBC_DETAIL_MESSAGE_TEXT_H_
#define KRI_ODBC_DETAIL_MESSAGE_TEXT_H_

#include <optional>
#include <string>

namespace odbc::detail {

// A driver's message as the operator reads it, from its text as decoded
// (nothing where it did not decode): a message whose UTF-8 was taken for
// Latin-1 and encoded again made right, and one that does not read as text
// (a replacement character, a control character but line breaks and tabs)
// said to be unreadable, never shown as a fragment.
std::string MessageText(std::optional<std::string> decoded);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_MESSAGE_TEXT_H_
