#include "pool_clients.h"

#include <exception>
#include <set>

#include "database.h"

namespace kri_test {
namespace {

// The settings a client, or its driver on its behalf, could leave on a
// session, where they differ from what the server gives a session of this
// database and user (reset_val): "" where none does. (psqlODBC's own SET
// extra_float_digits = 2 at every connect is left out: no client setting
// keeps it from sending that.)
const char* const kChanged =
    "SELECT COALESCE(string_agg(name || ' = ' || setting, ', ' ORDER BY name), '') FROM pg_settings WHERE name IN "
    "('statement_timeout', 'lock_timeout', 'default_transaction_read_only', 'idle_in_transaction_session_timeout', "
    "'default_transaction_isolation', 'DateStyle') AND setting IS DISTINCT FROM reset_val";

}  // namespace

std::string ChangedSettings(odbc::Connection& connection) { return QueryValue(connection, kChanged).value_or(""); }

void CreatePoolTables(odbc::Connection& owner) {
  DropPoolTables(owner);
  ExecuteAll(owner, {
      "CREATE TABLE tblBusy (Id INTEGER NOT NULL PRIMARY KEY, Hits INTEGER)",
      "INSERT INTO tblBusy VALUES (0, 0), (1, 0)",
      // Written by the clients that look at every session; the busy ones never lock it.
      "CREATE TABLE tblPoolWrite (Id INTEGER NOT NULL PRIMARY KEY, N INTEGER)",
      "INSERT INTO tblPoolWrite VALUES (0, 0), (1, 0)",
  });
}

void DropPoolTables(odbc::Connection& owner) {
  DropTable(owner, "tblBusy");
  DropTable(owner, "tblPoolWrite");
}

BusyClients::BusyClients(const std::string& data_source, int count) : errors_(static_cast<std::size_t>(count)) {
  for (int i = 0; i < count; ++i) {
    threads_.emplace_back([this, data_source, i] {
      const std::string row = std::to_string(i % kPoolSize);
      try {
        odbc::Connection connection;
        connection.Open(data_source, "", "");
        for (int round = 0; round < 5000 && !stop_; ++round) {
          Execute(connection, "UPDATE tblBusy SET Hits = Hits + 1 WHERE Id = " + row);
          Execute(connection, "BEGIN");
          QueryValue(connection, "SELECT Hits FROM tblBusy WHERE Id = " + row);
          Execute(connection, "COMMIT");
        }
      } catch (const std::exception& e) {
        errors_[static_cast<std::size_t>(i)] = e.what();
      }
    });
  }
}

BusyClients::~BusyClients() { Stop(); }

std::string BusyClients::Stop() {
  stop_ = true;
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  for (const std::string& error : errors_) {
    if (!error.empty()) return error;
  }
  return {};
}

std::string SessionsNotAsTheServerHasThem(const std::string& data_source, bool distinct) {
  std::vector<odbc::Connection> clients(kPoolSize);
  std::set<std::string> pids;
  std::string found;
  for (int i = 0; i < kPoolSize; ++i) {
    odbc::Connection& client = clients[static_cast<std::size_t>(i)];
    client.Open(data_source, "", "");
    Execute(client, "BEGIN");
    const std::string pid = QueryValue(client, "SELECT pg_backend_pid()").value_or("?");
    pids.insert(pid);
    const std::string changed = ChangedSettings(client);
    if (!changed.empty()) found += "server session " + pid + ": " + changed + "; ";
    if (QueryValue(client, "SELECT current_setting('transaction_read_only')") != S("off")) {
      found += "server session " + pid + ": its transactions are read-only; ";
    }
    try {
      Execute(client, "UPDATE tblPoolWrite SET N = N + 1 WHERE Id = " + std::to_string(i));
    } catch (const std::exception& e) {
      found += "server session " + pid + " took no write: " + e.what() + "; ";
    }
  }
  if (distinct && pids.size() != clients.size()) found += "the clients shared a server session; ";
  for (odbc::Connection& client : clients) Execute(client, "COMMIT");
  return found;
}

}  // namespace kri_test
