// Every wait of a run ends within the layer's own bounds, whatever the data
// source says: behind another session's table lock, backup lock or write
// lock, at a server that accepts a connection and never answers, at a server
// that stops answering mid-statement. Each ends with a timeout or an
// unreachable-server error. The bounds are made short here (2 s for a
// statement) so that the tests wait briefly; the program's are 15 s and 30 s.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "database.h"
#include "odbc/error.h"
#include "odbc/recordset.h"
#include "shared/error_kinds.h"

namespace {

using Kind = odbc::Error::Kind;
using kri_test::Execute;

// Short statement bounds with the usual login bound (a login to a loaded
// server may take more than a short one), and short bounds for both for the
// login that is to time out.
constexpr odbc::Connection::Timeouts kShort{odbc::Connection::kLoginTimeoutSeconds, 2};
constexpr odbc::Connection::Timeouts kShortLogin{2, 2};

struct Outcome {
  Kind kind = Kind::kOther;
  std::string message;
  double seconds = 0;
};

// Runs what, which must fail with an odbc::Error, and says how and when.
Outcome FailureOf(const std::function<void()>& what) {
  const auto start = std::chrono::steady_clock::now();
  Outcome outcome;
  try {
    what();
    outcome.message = "it did not fail";
  } catch (const odbc::Error& e) {
    outcome.kind = e.kind();
    outcome.message = e.what();
  }
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return outcome;
}

// A wait that ended by itself, not by the test's cap: well within a few
// times its bound.
void ExpectEndedWithin(const Outcome& outcome, Kind kind, double bound_seconds) {
  EXPECT_EQ(outcome.kind, kind) << ui::KindName(outcome.kind) << ": " << outcome.message;
  EXPECT_LT(outcome.seconds, 3 * bound_seconds + 5) << outcome.message;
}

class BoundedWaitsTest : public testing::Test {
 protected:
  // Opens our connection with the short bounds and another user's, and
  // makes a table with one broken key.
  void Prepare(const kri_test::Engine& engine) {
    ours_.SetTimeouts(kShort);
    kri_test::OpenTestDatabase(ours_, engine);
    kri_test::OpenTestDatabase(other_, engine);
    kri_test::DropTable(other_, "tblWaits");
    Execute(other_, "CREATE TABLE tblWaits (Id INTEGER NOT NULL PRIMARY KEY, WaitId INTEGER)");
    Execute(other_, "INSERT INTO tblWaits (Id, WaitId) VALUES (1, 0)");
  }
  void OpenSelection(odbc::Recordset& records) {
    kri_test::OpenSelection(records, "select Id,WaitId from tblWaits Where WaitId = 0  ", ours_);
  }
  void Repair(odbc::Recordset& records) { kri_test::RepairAll(records, "WaitId", "Id"); }

  odbc::Connection ours_;
  odbc::Connection other_;
};

TEST_F(BoundedWaitsTest, MariadbTableLockEndsWithATimeout) {
  Prepare({"mariadb", "KriMaria"});
  Execute(other_, "LOCK TABLES tblWaits WRITE");
  odbc::Recordset records;
  ExpectEndedWithin(FailureOf([&] { OpenSelection(records); }), Kind::kTimeout, kShort.statement_seconds);
  Execute(other_, "UNLOCK TABLES");
}

TEST_F(BoundedWaitsTest, MariadbBackupLockEndsWithATimeout) {
  Prepare({"mariadb", "KriMaria"});
  odbc::Recordset records;
  OpenSelection(records);
  Execute(other_, "FLUSH TABLES WITH READ LOCK");  // what backup tools take
  ExpectEndedWithin(FailureOf([&] { Repair(records); }), Kind::kTimeout, kShort.statement_seconds);
  Execute(other_, "UNLOCK TABLES");
  EXPECT_EQ(kri_test::QueryValue(other_, "SELECT WaitId FROM tblWaits"), kri_test::S("0"));
}

TEST_F(BoundedWaitsTest, PostgresqlExclusiveLockEndsWithATimeout) {
  Prepare({"postgresql", "KriPg"});
  Execute(other_, "BEGIN");
  Execute(other_, "LOCK TABLE tblWaits IN ACCESS EXCLUSIVE MODE");
  odbc::Recordset records;
  ExpectEndedWithin(FailureOf([&] { OpenSelection(records); }), Kind::kTimeout, kShort.statement_seconds);
  Execute(other_, "ROLLBACK");
}

// The data source sets no busy timeout at all, with which the SQLite driver
// would wait for ever.
TEST_F(BoundedWaitsTest, SqliteWriteLockEndsWithATimeoutEvenWithoutABusyTimeout) {
  Prepare({"sqlite", "KriSqlite"});
  odbc::Connection no_timeout;
  no_timeout.SetTimeouts(kShort);
  no_timeout.Open("KriSqliteNoTimeout", "", "");
  odbc::Recordset records;
  kri_test::OpenSelection(records, "select Id,WaitId from tblWaits Where WaitId = 0  ", no_timeout);
  Execute(other_, "BEGIN IMMEDIATE");
  ExpectEndedWithin(FailureOf([&] { Repair(records); }), Kind::kTimeout, kShort.statement_seconds);
  Execute(other_, "ROLLBACK");
}

// A listener that takes connections (the kernel completes them) and never
// says a word.
class SilentServer {
 public:
  explicit SilentServer(int port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    const int yes = 1;
    setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listening_ = bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(socket_, 16) == 0;
  }
  ~SilentServer() { close(socket_); }
  bool listening() const { return listening_; }

 private:
  int socket_;
  bool listening_ = false;
};

TEST_F(BoundedWaitsTest, ALoginToAServerThatNeverAnswersEnds) {
  const int port = std::stoi(kri_test::RequiredEnvironment("KRI_TEST_SILENT_PORT"));
  SilentServer server(port);
  ASSERT_TRUE(server.listening()) << "port " << port;
  for (const char* data_source : {"KriPgSilent", "KriMariaSilent"}) {
    SCOPED_TRACE(data_source);
    odbc::Connection connection;
    connection.SetTimeouts(kShortLogin);
    ExpectEndedWithin(FailureOf([&] { connection.Open(data_source, "", ""); }), Kind::kServerUnreachable,
                      kShortLogin.login_seconds);
  }
}

// MariaDB stopped (as a server does whose machine hangs, or behind a network
// that drops everything): its driver's read timeout, which the layer sets a
// little past the statement bound, ends the wait. (psqlODBC has no such
// bound for a backend that stops while its machine still acknowledges the
// packets; a network that stops carrying them is pg_partition_test.sh's.)
TEST_F(BoundedWaitsTest, AMariadbServerThatStopsAnsweringMidRunEnds) {
  Prepare({"mariadb", "KriMaria"});
  odbc::Recordset records;
  OpenSelection(records);
  std::ifstream pid_file(kri_test::RequiredEnvironment("KRI_TEST_MARIADB_PID_FILE"));
  pid_t pid = 0;
  ASSERT_TRUE(pid_file >> pid) << "no MariaDB pid";
  struct Resume {
    pid_t pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{pid};
  ASSERT_EQ(records.RecordCount(), 1) << "the selection holds no row to write";
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  // The signal is delivered on its way: wait until the kernel shows the
  // server stopped, so that the write meets a server that is.
  auto stopped = [pid] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'T';
  };
  for (int i = 0; i < 100 && !stopped(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(stopped()) << "MariaDB (pid " << pid << ") did not stop";
  ExpectEndedWithin(FailureOf([&] { Repair(records); }), Kind::kServerUnreachable, kShort.statement_seconds + 5);
}

}  // namespace
