// The password never reaches an error: wherever a driver quotes it back in
// its message (in the connection string, in libpq's options, in braces, at
// the end, more than once), and in every text the error holds.
#include <gtest/gtest.h>

#include <string>

#include "detail/call_context.h"
#include "detail/secret_scrub.h"
#include "detail/throw_error.h"
#include "odbc/error.h"

namespace {

using odbc::detail::Scrub;

TEST(SecretScrubTest, TheSecretGoesWhereverItStands) {
  struct Case {
    const char* text;
    const char* secret;
    const char* scrubbed;
  } cases[] = {
      {"[28P01] DSN=KriPg;UID=repair;PWD=Hunter2;CONN_TIMEOUT=15", "Hunter2",
       "[28P01] DSN=KriPg;UID=repair;PWD=***;CONN_TIMEOUT=15"},
      {"invalid connection option: pqopt={password=Hunter2 sslmode=require}", "Hunter2",
       "invalid connection option: pqopt={password=*** sslmode=require}"},
      {"PWD={Hunter2};UID=x", "Hunter2", "PWD={***};UID=x"},
      // As the connection string quotes it: its closing braces doubled.
      {"PWD={a;UID=root}}x};", "a;UID=root}x", "PWD={***};"},
      {"PWD={}}}}};", "}}", "PWD={***};"},
      {"Access denied for user 'Hunter2'", "Hunter2'", "Access denied for user '***"},
      {"password authentication failed for user Hunter2", "Hunter2", "password authentication failed for user ***"},
      {"Hunter2 is not Hunter2", "Hunter2", "*** is not ***"},
      {"Hunter2Hunter2", "Hunter2", "******"},
      {"aaaa", "aa", "******"},
      // A secret that the mask itself holds is not found again in it.
      {"a*b", "*", "a***b"},
      {"no secret here", "Hunter2", "no secret here"},
      {"an empty secret scrubs nothing", "", "an empty secret scrubs nothing"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    Scrub(text, c.secret);
    EXPECT_EQ(text, c.scrubbed) << "secret " << c.secret;
  }
}

// The layer's own error names the operation, table and statement it was
// given; a password that any of them holds is scrubbed from each, and so
// from the text the operator reads.
TEST(SecretScrubTest, NoTextOfTheErrorHoldsTheSecret) {
  const std::string secret = "pw}Of;Repair";
  const std::string quoted = "{pw}}Of;Repair}";
  const odbc::detail::Context context{"Connect as " + secret, "tbl" + quoted, "PWD=" + quoted + ";", secret,
                                      odbc::detail::Context::Phase::kConnect};
  try {
    odbc::detail::ThrowOwn(context, "the driver said PWD=" + quoted + " and " + secret,
                           odbc::Error::Kind::kLoginRejected);
    FAIL() << "no error";
  } catch (const odbc::Error& e) {
    for (const std::string& text :
         {std::string(e.what()), e.operation(), e.table(), e.statement(), e.driver_message()}) {
      EXPECT_EQ(text.find("pw}"), std::string::npos) << text;
      EXPECT_EQ(text.find("Of;Repair"), std::string::npos) << text;
    }
    EXPECT_EQ(e.driver_message(), "the driver said PWD={***} and ***");
    EXPECT_TRUE(e.at_connect());
    EXPECT_EQ(e.kind(), odbc::Error::Kind::kLoginRejected);
  }
}

}  // namespace
