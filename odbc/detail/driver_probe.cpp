#include "detail/driver_probe.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "detail/parameter_type.h"
#include "detail/probe_verdicts.h"
#include "detail/select_statement.h"
#include "detail/text_transfer.h"
#include "detail/utf16.h"
#include "detail/texts.h"

namespace odbc::detail {

std::string InfoText(const Handle& dbc, SQLUSMALLINT item, bool* four_byte, const Context* required) {
  // Room for a 4-byte driver's units beyond the length given.
  std::array<SQLWCHAR, 512> buffer{};
  SQLSMALLINT bytes = 0;
  const SQLRETURN rc = SQLGetInfoW(dbc.get(), item, buffer.data(), 256 * sizeof(SQLWCHAR), &bytes);
  if (!Succeeded(rc) && required) ThrowFromHandle(SQL_HANDLE_DBC, dbc.get(), *required);
  if (!Succeeded(rc)) return {};
  return InfoTextOf(buffer, bytes, four_byte);
}

namespace {

// Whether SQL_C_WCHAR reads the first type name of SQLGetTypeInfo, a
// catalog result every driver has, as the same text SQL_C_CHAR reads, in
// 2-byte units. psqlODBC's ANSI driver refuses SQL_C_WCHAR (07006); a
// driver with a 4-byte wide character hands out twice the bytes.
bool WideTextReadsBack(const ConnectionState& connection) {
  const Context context{language::Say(texts::kProbeWideText), "", "", ""};
  std::string narrow;
  {
    Handle statement = NewStatement(connection, context);
    if (!Succeeded(SQLGetTypeInfo(statement.get(), SQL_ALL_TYPES)) || !Succeeded(SQLFetch(statement.get()))) {
      return false;
    }
    std::array<char, 256> text{};
    SQLLEN indicator = 0;
    if (!Succeeded(SQLGetData(statement.get(), 1, SQL_C_CHAR, text.data(), text.size(), &indicator))) return false;
    std::optional<std::string> read = NarrowReadBack(text.data(), text.size(), indicator);
    if (!read) return false;
    narrow = std::move(*read);
  }
  Handle statement = NewStatement(connection, context);
  if (!Succeeded(SQLGetTypeInfo(statement.get(), SQL_ALL_TYPES)) || !Succeeded(SQLFetch(statement.get()))) return false;
  std::array<SQLWCHAR, 512> wide{};
  SQLLEN indicator = 0;
  if (!Succeeded(SQLGetData(statement.get(), 1, SQL_C_WCHAR, wide.data(), 256 * sizeof(SQLWCHAR), &indicator))) {
    return false;
  }
  return WideReadBack(narrow, wide.data(), indicator);
}

// Whether 2^53+1, 2^63-1 and -2^63 cross as SQL_C_SBIGINT both ways, each
// read into a buffer filled with other bits first, so that a driver that
// reports success without writing is caught.
bool BigintRoundTrips(const ConnectionState& connection, bool four_byte) {
  const Context context{language::Say(texts::kProbeBigint), "", "", ""};
  const std::array<std::int64_t, 3> values = {9007199254740993LL, INT64_MAX, INT64_MIN};
  Handle statement = NewStatement(connection, context);
  const std::string sql = "SELECT ?, ?, ?";
  DriverText text = ToDriver(sql, four_byte);
  if (!Succeeded(SQLPrepareW(statement.get(), text.data(), text.characters))) return false;
  std::array<std::int64_t, 3> parameters = values;
  std::array<SQLLEN, 3> lengths = {0, 0, 0};
  for (SQLUSMALLINT i = 0; i < 3; ++i) {
    if (!Succeeded(SQLBindParameter(statement.get(), i + 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0,
                                    &parameters[i], 0, &lengths[i]))) {
      return false;
    }
  }
  if (!Succeeded(SQLExecute(statement.get())) || !Succeeded(SQLFetch(statement.get()))) return false;
  for (SQLUSMALLINT i = 0; i < 3; ++i) {
    // Twice the room: a driver that writes more than 8 bytes writes into
    // the second half, not past the buffer.
    std::array<std::int64_t, 2> read = {kBigintFill, kBigintFill};
    SQLLEN indicator = kIndicatorFill;
    if (!Succeeded(SQLGetData(statement.get(), i + 1, SQL_C_SBIGINT, read.data(), sizeof(std::int64_t), &indicator))) {
      return false;
    }
    if (!BigintReadBack(values[i], read, indicator)) return false;
  }
  return true;
}

// The first number of a version text, if it starts with one.
std::optional<long> MajorOf(const std::string& version) {
  if (version.empty() || !std::isdigit(static_cast<unsigned char>(version[0]))) return std::nullopt;
  return std::strtol(version.c_str(), nullptr, 10);
}

// The leading digits and dots of server_answer, where their first number
// is driver_version's (or the driver told none).
std::optional<std::string> Agreeing(const std::string& driver_version, const std::string& server_answer) {
  std::size_t end = 0;
  while (end < server_answer.size() &&
         (std::isdigit(static_cast<unsigned char>(server_answer[end])) || server_answer[end] == '.')) {
    ++end;
  }
  while (end > 0 && server_answer[end - 1] == '.') --end;
  std::string spelled = server_answer.substr(0, end);
  const std::optional<long> major = MajorOf(spelled);
  if (!major || (!driver_version.empty() && MajorOf(driver_version) != major)) return std::nullopt;
  return spelled;
}

// The version the server itself tells, by the first of its engines' ways
// of asking that answers: the driver's DBMS name only orders the tries.
std::string ServerVersionAnswer(const ConnectionState& connection, const std::string& dbms_name,
                                const std::string& driver_version, bool four_byte, bool wide_text) {
  const Context context{language::Say(texts::kProbeServerVersion), "", "", ""};
  std::vector<const char*> queries = {"SELECT VERSION()", "SHOW server_version", "SELECT sqlite_version()"};
  const std::string name = Lowered(dbms_name);
  if (name.find("postgres") != std::string::npos) std::swap(queries[0], queries[1]);
  if (name.find("sqlite") != std::string::npos) std::swap(queries[0], queries[2]);
  for (const char* sql : queries) {
    try {
      Handle statement = NewStatement(connection, context);
      DriverText text = ToDriver(sql, four_byte);
      if (!Succeeded(SQLExecDirectW(statement.get(), text.data(), text.characters)) ||
          !Succeeded(SQLFetch(statement.get()))) {
        continue;
      }
      std::string answer;
      if (!FetchText(statement, 1, wide_text, &answer, context)) continue;
      if (Agreeing(driver_version, answer)) return answer;
    } catch (const Error&) {
    }
  }
  return {};
}

// One candidate binding in the comparison probe; false also where the
// driver or the engine refused it.
bool CandidateCompares(const ConnectionState& connection, const std::string& sql, const ParameterType& type,
                       bool four_byte, bool wide_text) {
  const Context context{language::Say(texts::kProbeComparisons), "", "", ""};
  Handle statement = NewStatement(connection, context);
  DriverText text = ToDriver(sql, four_byte);
  if (!Succeeded(SQLPrepareW(statement.get(), text.data(), text.characters))) return false;
  std::array<std::int64_t, 3> integers{};
  std::array<std::string, 3> digits;
  std::array<SQLLEN, 3> lengths{};
  for (SQLUSMALLINT i = 0; i < 3; ++i) {
    integers[i] = kComparisonValues[i];
    digits[i] = std::to_string(kComparisonValues[i]);
    const bool bigint = type.c_type == SQL_C_SBIGINT;
    lengths[i] = bigint ? 0 : static_cast<SQLLEN>(digits[i].size());
    SQLPOINTER data = bigint ? static_cast<SQLPOINTER>(&integers[i]) : digits[i].data();
    if (!Succeeded(SQLBindParameter(statement.get(), i + 1, SQL_PARAM_INPUT, type.c_type, type.sql_type, type.size,
                                    type.digits, data, lengths[i], &lengths[i]))) {
      return false;
    }
  }
  if (!Succeeded(SQLExecute(statement.get())) || !Succeeded(SQLFetch(statement.get()))) return false;
  std::optional<std::string> results[3];
  for (SQLUSMALLINT i = 0; i < 3; ++i) {
    std::string value;
    if (FetchText(statement, i + 1, wide_text, &value, context)) results[i] = std::move(value);
  }
  return ComparesExactly(results);
}

// Which binding of an integer parameter the engine compares exactly with a
// 64-bit integer: SQL_C_SBIGINT where it round-trips, else (or where that
// does not compare) digits as each candidate SQL type in turn. A round
// trip does not show it: a driver may take digits as SQL_BIGINT and then
// compare them as text, which matches no integer.
void ProbeIntegerComparison(const ConnectionState& connection, bool four_byte, DriverProfile& profile) {
  profile.bigint_compares = false;
  profile.digits_type = SQL_UNKNOWN_TYPE;
  for (const char* integer_type : {"BIGINT", "SIGNED"}) {
    const std::string sql = ComparisonProbe(integer_type);
    auto compares = [&](const ParameterType& type) {
      try {
        return CandidateCompares(connection, sql, type, four_byte, profile.wide_text);
      } catch (const Error&) {
        return false;
      }
    };
    if (profile.bigint && compares({SQL_C_SBIGINT, SQL_BIGINT, 19, 0})) {
      profile.bigint_compares = true;
      profile.digits_type = SQL_BIGINT;
      return;
    }
    for (SQLSMALLINT candidate : DigitTypeCandidates()) {
      if (compares(DigitsOfType(candidate))) {
        profile.digits_type = candidate;
        return;
      }
    }
  }
}

}  // namespace

std::string ServerSpelledVersion(const std::string& driver_version, const std::string& server_answer) {
  return Agreeing(driver_version, server_answer).value_or(driver_version);
}

std::string DriverProfile::Description() const {
  auto named = [](const std::string& name, const std::string& version) {
    if (name.empty()) return std::string(language::Say(texts::kNotTold));
    return version.empty() ? name : name + " " + version;
  };
  return language::Say(texts::kDriverDescription, {named(driver_name, driver_version), named(dbms_name, dbms_version)});
}

DriverProfile ProbeDriver(const ConnectionState& connection, const Context& context) {
  DriverProfile profile;
  bool four_byte = false;
  // Every driver must tell its DBMS: one that cannot has failed.
  Context dbms = context;
  dbms.operation += ": SQLGetInfo(SQL_DBMS_NAME)";
  profile.dbms_name = InfoText(connection.dbc, SQL_DBMS_NAME, &four_byte, &dbms);
  profile.driver_name = InfoText(connection.dbc, SQL_DRIVER_NAME, &four_byte);
  profile.driver_version = InfoText(connection.dbc, SQL_DRIVER_VER, &four_byte);
  profile.dbms_version = InfoText(connection.dbc, SQL_DBMS_VER, &four_byte);

  SQLUSMALLINT functions[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = {};
  if (Succeeded(SQLGetFunctions(connection.dbc.get(), SQL_API_ODBC3_ALL_FUNCTIONS, functions))) {
    profile.primary_keys = SQL_FUNC_EXISTS(functions, SQL_API_SQLPRIMARYKEYS) == SQL_TRUE;
    profile.statistics = SQL_FUNC_EXISTS(functions, SQL_API_SQLSTATISTICS) == SQL_TRUE;
    profile.special_columns = SQL_FUNC_EXISTS(functions, SQL_API_SQLSPECIALCOLUMNS) == SQL_TRUE;
    profile.columns = SQL_FUNC_EXISTS(functions, SQL_API_SQLCOLUMNS) == SQL_TRUE;
    profile.describe_param = SQL_FUNC_EXISTS(functions, SQL_API_SQLDESCRIBEPARAM) == SQL_TRUE;
  }
  SQLUSMALLINT identifier_case = 0;
  if (Succeeded(SQLGetInfoW(connection.dbc.get(), SQL_IDENTIFIER_CASE, &identifier_case, sizeof identifier_case,
                            nullptr))) {
    profile.identifier_case = identifier_case;
  }
  SQLUINTEGER getdata_extensions = 0;
  if (Succeeded(SQLGetInfoW(connection.dbc.get(), SQL_GETDATA_EXTENSIONS, &getdata_extensions,
                            sizeof getdata_extensions, nullptr))) {
    profile.getdata_extensions = getdata_extensions;
  }
  profile.four_byte_wide = four_byte;
  // A probe that cannot even be made (no statement handle) is a no too.
  try {
    profile.wide_text = !four_byte && WideTextReadsBack(connection);
  } catch (const Error&) {
    profile.wide_text = false;
  }
  try {
    profile.bigint = BigintRoundTrips(connection, four_byte);
  } catch (const Error&) {
    profile.bigint = false;
  }
  ProbeIntegerComparison(connection, four_byte, profile);
  profile.dbms_version = ServerSpelledVersion(
      profile.dbms_version,
      ServerVersionAnswer(connection, profile.dbms_name, profile.dbms_version, four_byte, profile.wide_text));
  return profile;
}

}  // namespace odbc::detail
