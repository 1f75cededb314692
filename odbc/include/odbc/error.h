#ifndef KRI_ODBC_ERROR_H_
#define KRI_ODBC_ERROR_H_

#include <stdexcept>
#include <string>

namespace odbc {

// The one error type of the data layer. It says what was being done
// (operation), on which table or statement where that is known, what the
// driver answered (the SQLSTATE, the native code and the driver's own
// message; several diagnostic records a line each), and what kind
// of failure that is, so that callers need not read the message.
//
// Its own texts (the operation, the layer's own messages and the words of
// what()) are in the run's language as it was when the error was made
// (language::Current()); the driver's message, the SQLSTATE, the statement
// and the names in it pass as they are. No kind is told from a text of the
// layer's own.
//
// An Error never holds a password or a connection string that may hold one:
// the layer builds its texts only from data source names, user names, table
// names and statement texts, and scrubs the password from driver messages.
class Error : public std::runtime_error {
 public:
  enum class Kind {
    kDataSourceNotFound,  // no data source of that name is defined (IM002)
    kDriverNotFound,      // the data source's driver cannot be loaded (IM003, IM004 ...)
    kDriverBitness,       // the driver is of the other bitness than the program (IM014: 32-bit against 64-bit)
    kLoginRejected,       // the server refused the user name or password
    kServerUnreachable,   // no answer from the server: not running, wrong host or port, or gone silent
    kDatabaseNotFound,    // the database the data source names does not exist or cannot be opened
    kConnect,             // any other failure to connect
    kNotFound,            // a table or column the statement names does not exist
    kConflict,            // the row was changed or deleted by another user since it was read
    kTimeout,             // a lock wait or the statement ran out of its time
    kConstraint,          // the database refused the value: a constraint, or out of the column's range
    kInexactValue,        // the column would not have held exactly the value written
    kRowNotMatched,       // the driver did not find an unchanged row by the values it was given
    kPoolerRefusesTransactions,  // a connection pooler in front of the server refuses transactions (statement pooling)
    kReadOnly,            // the database, or the account, may not be written to
    kOther,
  };
  // Each kind's name and what an operator is to do about it: shared/error_kinds.h.

  struct Details {
    std::string operation;       // e.g. "Open of the record set" ("Openen van de recordset")
    std::string table;           // empty when not known
    std::string statement;       // empty when not known
    std::string sqlstate;        // five characters, or empty for the layer's own errors
    long native_code = 0;        // the driver's or server's own error number
    std::string driver_message;  // the driver's diagnostic text, or the layer's own
    Kind kind = Kind::kOther;
    bool at_connect = false;  // the connection was being made: nothing was done on it
    std::string driver = {};  // "driver ..., DBMS ...", with versions; empty before the connection opened
    std::string row = {};     // the row in hand, "Id = 7", where the failing operation wrote one; else empty
  };

  explicit Error(Details details);

  Kind kind() const { return details_.kind; }
  bool at_connect() const { return details_.at_connect; }
  const std::string& operation() const { return details_.operation; }
  const std::string& table() const { return details_.table; }
  const std::string& statement() const { return details_.statement; }
  const std::string& sqlstate() const { return details_.sqlstate; }
  long native_code() const { return details_.native_code; }
  const std::string& driver_message() const { return details_.driver_message; }
  // The driver and the DBMS with their versions, as they told them; empty
  // where the connection never opened. An operator asking for help needs it.
  const std::string& driver() const { return details_.driver; }
  // The row the failing write was for, by its identity ("Id = 7", or its
  // selected values where it has none); empty where no row was in hand.
  const std::string& row() const { return details_.row; }
  // The same error, naming row as the row in hand; its text is unchanged.
  Error WithRow(std::string row) const;

 private:
  static std::string Compose(const Details& d);
  Details details_;
};

}  // namespace odbc

#endif  // KRI_ODBC_ERROR_H_
