#include "repair/key_check.h"

void CheckKeys(const ConnectionSettings& settings, CheckReport& report) {
  CheckKeysWith<odbc::Recordset, odbc::Connection>(settings, report);
}
