#ifndef KRI_ODBC_ERROR_H_
#define KRI_ODBC_ERROR_H_

#include <stdexcept>
#include <string>

namespace odbc {

// The one error type of the data layer. It says what was being done
// (operation), on which table or statement where that is known, and what
// the driver answered: the SQLSTATE, the native code and the driver's own
// message (several diagnostic records are joined with "; ").
//
// An Error never holds a password or a connection string that may hold one:
// the layer builds its texts only from data source names, user names, table
// names and statement texts, and scrubs the password from driver messages.
class Error : public std::runtime_error {
 public:
  struct Details {
    std::string operation;       // e.g. "Open of the record set"
    std::string table;           // empty when not known
    std::string statement;       // empty when not known
    std::string sqlstate;        // five characters, or empty for the layer's own errors
    long native_code = 0;        // the driver's or server's own error number
    std::string driver_message;  // the driver's diagnostic text, or the layer's own
  };

  explicit Error(Details details);

  const std::string& operation() const { return details_.operation; }
  const std::string& table() const { return details_.table; }
  const std::string& statement() const { return details_.statement; }
  const std::string& sqlstate() const { return details_.sqlstate; }
  long native_code() const { return details_.native_code; }
  const std::string& driver_message() const { return details_.driver_message; }

 private:
  static std::string Compose(const Details& d);
  Details details_;
};

}  // namespace odbc

#endif  // KRI_ODBC_ERROR_H_
