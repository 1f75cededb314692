#ifndef KRI_TESTS_TEST_DRIVER_ODBC_H_
#define KRI_TESTS_TEST_DRIVER_ODBC_H_

// The ODBC headers as a driver includes them.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#endif  // KRI_TESTS_TEST_DRIVER_ODBC_H_
