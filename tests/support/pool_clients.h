#ifndef KRI_TESTS_SUPPORT_POOL_CLIENTS_H_
#define KRI_TESTS_SUPPORT_POOL_CLIENTS_H_

// Other clients of a pgbouncer pool in front of the test PostgreSQL
// (scripts/servers.sh: pools of 2 server connections for each database and
// user), and a look at every server session of such a pool.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "odbc/connection.h"

namespace kri_test {

inline constexpr int kPoolSize = 2;  // scripts/servers.sh's POOL_SIZE

// Makes (afresh) and drops the tables the functions below use, on the
// database's owner's connection.
void CreatePoolTables(odbc::Connection& owner);
void DropPoolTables(odbc::Connection& owner);

// Other clients of the pool, busy until Stop (or for at most a bounded number
// of rounds): each round a statement in autocommit and a transaction of two
// statements, on a table of their own, so that the pool's server sessions
// change hands between a tested client's statements.
class BusyClients {
 public:
  BusyClients(const std::string& data_source, int count);
  ~BusyClients();
  BusyClients(const BusyClients&) = delete;
  BusyClients& operator=(const BusyClients&) = delete;
  // Stops them; returns the first error one met, "" where none did.
  std::string Stop();

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
  std::vector<std::string> errors_;  // one for each thread, each written by its own
};

// The settings of connection's session that differ from the server's defaults
// for it ("statement_timeout = 30000, ..."), among those a client or its
// driver could leave behind: "" where none does.
std::string ChangedSettings(odbc::Connection& connection);

// What differs from the server's defaults on the server sessions of the pool
// reached through data_source, each looked at while all are held at once (a
// transaction of its own on each, so that each is another), and whether each
// takes a write: "" where every one shows the server's defaults and takes it.
// With distinct, two clients that reached one server session count as a
// difference too (a transaction pool has to give them two).
std::string SessionsNotAsTheServerHasThem(const std::string& data_source, bool distinct);

}  // namespace kri_test

#endif  // KRI_TESTS_SUPPORT_POOL_CLIENTS_H_
