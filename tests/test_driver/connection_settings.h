#ifndef KRI_TESTS_TEST_DRIVER_CONNECTION_SETTINGS_H_
#define KRI_TESTS_TEST_DRIVER_CONNECTION_SETTINGS_H_

// The test driver's own settings of a connection, read at connect time from
// the connection string, else from the data source it names:
//   Profile=     what the driver takes away (registry.h; empty: nothing)
//   FailAt=N     fault: the N-th call fails; KRI_TEST_DRIVER_FAIL_AT, if set,
//                overrides it, and so does the number in the file that
//                FailAtFile= names (for programs that cannot set the driver's
//                environment, such as the Windows program under wine)
//   CountFile=   fault: where each connection's call count is written at its
//                disconnect and at its release; KRI_TEST_DRIVER_COUNT_FILE
//                overrides it
// KRI_TEST_DRIVER_TRACE, if set, names a file that gets "N function" for each
// counted call (registry.cpp).
// The real driver reads every other key (Database=, Timeout= ...) itself, from
// the same connection string or data source.

#include <string>
#include <string_view>

#include "registry.h"

namespace kri_test_driver {

// The value of KEY in a connection string (case-insensitive), empty if
// absent.
std::string ConnectionStringValue(std::string_view connection_string, std::string_view key);

// Sets the connection's profile, fault settings and count file; false (with
// the reason in *error) for an unknown profile or one this build lacks.
bool ApplySettings(Connection& connection, std::string_view connection_string, const std::string& data_source,
                   std::string* error);

}  // namespace kri_test_driver

#endif  // KRI_TESTS_TEST_DRIVER_CONNECTION_SETTINGS_H_
