#ifndef KRI_REPAIR_CONNECTION_SETTINGS_H_
#define KRI_REPAIR_CONNECTION_SETTINGS_H_

#include <string>

// What a run needs to reach the database. DataSource is the name of an ODBC
// data source, passed whole as the connection string. An empty UserName or
// Password is left out of the connection, so that the driver takes the one
// stored with the data source; the password has no built-in value.
struct ConnectionSettings {
  std::string DataSource = "Rodorivero";
  std::string UserName;
  std::string Password;
};

#endif  // KRI_REPAIR_CONNECTION_SETTINGS_H_
