// What the layer hands the driver manager to connect: the data source by
// name, the credentials only where given, and the bounds.
#include <gtest/gtest.h>

#include <string>

#include "detail/connection_state.h"

namespace {

using odbc::detail::BoundedConnectionString;
using odbc::detail::IsDataSourceName;

TEST(ConnectionStringTest, NamesTheDataSourceAndLeavesEmptyCredentialsToIt) {
  EXPECT_EQ(BoundedConnectionString("Rodorivero", "", "", {15, 30}),
            "DSN=Rodorivero;CONN_TIMEOUT=15;READ_TIMEOUT=35;WRITE_TIMEOUT=35;Timeout=15000;NoCreat=1;StepAPI=1");
}

TEST(ConnectionStringTest, QuotesCredentialsThatWouldEndOrChangeTheString) {
  const std::string text = BoundedConnectionString("Rodorivero", "repair", "a;UID=root}x", {15, 30});
  EXPECT_EQ(text.substr(0, text.find(";CONN")), "DSN=Rodorivero;UID=repair;PWD={a;UID=root}}x}");
}

TEST(ConnectionStringTest, OnlyDataSourceNamesAreTaken) {
  for (const char* name : {"Rodorivero", "Kelvarin productie", "kri-2.0_test"}) EXPECT_TRUE(IsDataSourceName(name)) << name;
  for (const char* name : {"", "DSN=x;PWD=y", "x;Timeout=0", "{x}", "a=b"}) EXPECT_FALSE(IsDataSourceName(name)) << name;
}

}  // namespace
