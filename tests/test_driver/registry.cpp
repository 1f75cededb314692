/*
 * Keeps one state record per driver handle and answers the questions the entry points ask of it.
 * Register adds a record, and Forget or ForgetStatementsOf drops it. In between, constructing an
 * Entry finds the record, clears what the last call left there and, under the fault profile,
 * counts the call. Handles below one connection share its Connection object, so a single counter
 * runs over all of them. CountConnect starts that count at 1 and ReportCalls writes it out.
 */
#include "registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace kri_test_driver {
namespace {

std::mutex mutex;
// Allocated once and not deleted, so the map outlives static destruction and calls made during
// process exit still find it. Callers hold the mutex while they use the reference.
std::unordered_map<SQLHANDLE, std::unique_ptr<HandleState>>& Handles() {
  static auto* handles = new std::unordered_map<SQLHANDLE, std::unique_ptr<HandleState>>;
  return *handles;
}

// KRI_TEST_DRIVER_TRACE names a file that gets a line per counted call,
// "N function", to tell which call a number is.
void Trace(long n, const char* function) {
  // Read at the first traced call; changing the variable later has no effect.
  static const char* path = std::getenv("KRI_TEST_DRIVER_TRACE");
  if (path == nullptr || *path == '\0') return;
  if (std::FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%ld %s\n", n, function);
    std::fclose(file);
  }
}

}  // namespace

std::optional<Profile> ProfileNamed(const std::string& name) {
  static const std::pair<const char*, Profile> kNames[] = {
      {"", Profile::kPlain},
      {"none", Profile::kPlain},
      {"plain", Profile::kPlain},
      {"ansi", Profile::kAnsi},
      {"no_wchar", Profile::kNoWchar},
      {"wide4", Profile::kWide4},
      {"no_bigint", Profile::kNoBigint},
      {"bigint_ignored", Profile::kBigintIgnored},
      {"no_catalog", Profile::kNoCatalog},
      {"bigint_as_integer", Profile::kBigintAsInteger},
      {"codepage_diag", Profile::kCodepageDiag},
      {"bad_sqlstate", Profile::kBadSqlstate},
      {"fault", Profile::kFault},
      {"generic", Profile::kGeneric},
      {"getdata_in_order", Profile::kGetDataInOrder},
      {"row_error", Profile::kRowError},
      {"bigint_as_text", Profile::kBigintAsText},
      {"slow_execute", Profile::kSlowExecute},
  };
  for (const auto& [known, profile] : kNames) {
    if (name == known) return profile;
  }
  // An unknown name gives no profile instead of kPlain, so the caller can tell the two apart.
  return std::nullopt;
}

void Register(SQLSMALLINT type, SQLHANDLE handle, SQLHANDLE parent) {
  std::lock_guard lock(mutex);
  auto state = std::make_unique<HandleState>();
  state->handle = handle;
  state->type = type;
  if (type == SQL_HANDLE_DBC) {
    state->connection = std::make_shared<Connection>();
  } else if (type != SQL_HANDLE_ENV) {
    // With an unknown parent the connection stays null, and Entry::profile() then answers kPlain.
    auto found = Handles().find(parent);
    if (found != Handles().end()) state->connection = found->second->connection;
  }
  Handles()[handle] = std::move(state);
}

void Forget(SQLHANDLE handle) {
  std::lock_guard lock(mutex);
  Handles().erase(handle);
}

void ForgetStatementsOf(const Connection* connection) {
  std::lock_guard lock(mutex);
  // The connection's own record holds the same Connection, so it is left out by type: the handle
  // survives a disconnect and can connect again.
  std::erase_if(Handles(), [connection](const auto& entry) {
    return entry.second->type != SQL_HANDLE_DBC && entry.second->connection.get() == connection;
  });
}

HandleState* Find(SQLHANDLE handle) {
  std::lock_guard lock(mutex);
  auto found = Handles().find(handle);
  return found == Handles().end() ? nullptr : found->second.get();
}

void Post(HandleState* state, const char* sqlstate, std::string message) {
  if (state != nullptr) state->own = OwnDiagnostic{sqlstate, "[Kri Test Driver]" + std::move(message)};
}

// The result is SQL_ERROR even for a null state; only the diagnostic is lost then.
SQLRETURN Fail(HandleState* state, const char* sqlstate, std::string message) {
  Post(state, sqlstate, std::move(message));
  return SQL_ERROR;
}

Entry::Entry(const char* function, SQLHANDLE handle, bool may_fail) : state_(Find(handle)) {
  if (state_ == nullptr) return;
  state_->own.reset();
  state_->real_diagnostics.reset();
  // A value is read in pieces by successive SQLGetData calls only.
  if (std::strcmp(function, "SQLGetData") != 0) state_->wide_value.reset();
  Connection* connection = state_->connection.get();
  if (connection == nullptr || !connection->connected || connection->profile != Profile::kFault) return;
  // CountConnect has set the count to 1, so with fail_at 3 the first call after the connect passes
  // as 2 and the next one fails.
  ++connection->calls;
  Trace(connection->calls, function);
  // A call that may not fail still takes a number. Equality makes one call fail, and those after
  // it go through.
  if (may_fail && connection->calls == connection->fail_at) {
    Post(state_, "HY000", "injected failure at call " + std::to_string(connection->calls) + " of " + function);
    injected_ = true;
  }
}

Profile Entry::profile() const {
  return state_ != nullptr && state_->connection ? state_->connection->profile : Profile::kPlain;
}

bool CountConnect(HandleState* dbc, const char* function) {
  Connection& connection = *dbc->connection;
  connection.calls = connection.profile == Profile::kFault ? 1 : 0;
  if (connection.profile != Profile::kFault) return false;
  Trace(1, function);
  if (connection.fail_at != 1) return false;
  Post(dbc, "HY000", std::string("injected failure at call 1 of ") + function);
  return true;
}

void ReportCalls(const Connection& connection) {
  if (connection.count_file.empty()) return;
  // Mode "w" replaces the count of an earlier connection.
  if (std::FILE* file = std::fopen(connection.count_file.c_str(), "w")) {
    std::fprintf(file, "%ld\n", connection.calls);
    std::fclose(file);
  }
}

}  // namespace kri_test_driver
