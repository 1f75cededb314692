#include "detail/row_writer.h"

#include <algorithm>

#include "detail/diagnostics.h"
#include "detail/exact_conversion.h"
#include "detail/parameter_type.h"
#include "detail/read_transaction.h"
#include "detail/text_transfer.h"
#include "detail/texts.h"

namespace odbc::detail {
namespace {

// Puts value into p's buffer as column binds it (described: what the
// driver told of the parameter, if anything), reusing the buffer's storage.
void Assign(Parameter& p, const Value& value, const ColumnDescription& column,
            const std::optional<DescribedParameter>& described, const DriverProfile& driver) {
  p.indicator = 0;
  const ParameterType type = ChooseParameterType(value, column, described, driver);
  p.c_type = type.c_type, p.sql_type = type.sql_type, p.size = type.size, p.digits = type.digits;
  if (value.IsNull()) {
    p.indicator = SQL_NULL_DATA;
    return;
  }
  if (p.c_type == SQL_C_CHAR && value.IsInteger()) {
    p.bytes = std::to_string(value.AsInteger());
    p.indicator = static_cast<SQLLEN>(p.bytes.size());
    return;
  }
  if (p.c_type == SQL_C_CHAR && value.IsText()) {
    p.bytes = NarrowFromUtf8(value.AsText());
    p.indicator = static_cast<SQLLEN>(p.bytes.size());
    p.size = std::max<SQLULEN>({p.size, p.bytes.size(), 1});
    return;
  }
  switch (p.c_type) {
    case SQL_C_SBIGINT:
      p.integer = value.AsInteger();
      break;
    case SQL_C_DOUBLE:
      p.real = value.AsReal();
      break;
    case SQL_C_WCHAR:
      AssignUtf16(p.wide, value.AsText());
      p.indicator = static_cast<SQLLEN>(p.wide.size() * sizeof(SQLWCHAR));
      p.size = std::max<SQLULEN>({p.size, p.wide.size(), 1});
      break;
    default:
      p.bytes = value.IsText() ? value.AsText() : value.AsBytes();
      p.indicator = static_cast<SQLLEN>(p.bytes.size());
      p.size = std::max<SQLULEN>({p.size, p.bytes.size(), 1});
      break;
  }
}

// Binds p at index, unless it is bound just so already: rebinding every
// parameter for every row costs some drivers (MariaDB's) a good part of the
// write.
void Bind(const Handle& statement, std::size_t index, Parameter& p, const Context& context) {
  Parameter::Binding binding{p.c_type, p.sql_type, p.digits, p.size, nullptr, 0};
  switch (p.c_type) {
    case SQL_C_SBIGINT:
      binding.data = &p.integer;
      break;
    case SQL_C_DOUBLE:
      binding.data = &p.real;
      break;
    case SQL_C_WCHAR:
      binding.data = p.wide.data();
      binding.length = static_cast<SQLLEN>(p.wide.size() * sizeof(SQLWCHAR));
      break;
    default:
      binding.data = p.bytes.data();
      binding.length = static_cast<SQLLEN>(p.bytes.size());
      break;
  }
  if (binding == p.binding) return;
  Check(SQLBindParameter(statement.get(), static_cast<SQLUSMALLINT>(index + 1), SQL_PARAM_INPUT, binding.c_type,
                         binding.sql_type, binding.size, binding.digits, binding.data, binding.length, &p.indicator),
        statement, context);
  p.binding = binding;
}

// Fills the parameters of a statement in order, each with its value.
class ParameterFiller {
 public:
  ParameterFiller(const Handle& statement, std::vector<Parameter>& parameters, const Context& context,
                  const DriverProfile& driver,
                  const std::vector<std::optional<DescribedParameter>>* described = nullptr)
      : statement_(statement), parameters_(parameters), context_(context), driver_(driver), described_(described) {}
  void Add(const Value& value, const ColumnDescription& column) {
    Parameter& p = parameters_[next_];
    static const std::optional<DescribedParameter> kNotDescribed;
    const bool told = described_ != nullptr && next_ < described_->size();
    Assign(p, value, column, told ? (*described_)[next_] : kNotDescribed, driver_);
    Bind(statement_, next_, p, context_);
    ++next_;
  }

 private:
  const Handle& statement_;
  std::vector<Parameter>& parameters_;
  const Context& context_;
  const DriverProfile& driver_;
  const std::vector<std::optional<DescribedParameter>>* described_;
  std::size_t next_ = 0;
};

// What the driver tells of each of a prepared statement's parameters, where
// it has SQLDescribeParam; nothing for one it cannot describe. Asked only
// where nothing else vouches for the driver (verify_writes): elsewhere the
// selection's column descriptions are what the probe proved, and the
// question costs psqlODBC a round trip to the server for each statement.
std::vector<std::optional<DescribedParameter>> DescribeParameters(const ConnectionState& connection,
                                                                  const Handle& statement, std::size_t count) {
  std::vector<std::optional<DescribedParameter>> described(count);
  if (!connection.driver.describe_param || !connection.verify_writes) return described;
  for (std::size_t i = 0; i < count; ++i) {
    DescribedParameter d;
    SQLSMALLINT nullable = 0;
    const SQLRETURN rc = SQLDescribeParam(statement.get(), static_cast<SQLUSMALLINT>(i + 1), &d.sql_type, &d.size,
                                          &d.digits, &nullable);
    if (rc != SQL_SUCCESS) ReadDiagnostics(SQL_HANDLE_STMT, statement.get());
    if (Succeeded(rc) && d.sql_type != SQL_UNKNOWN_TYPE) described[i] = d;
  }
  return described;
}

// Runs a prepared statement, and moves on to its own result past those of
// the bounds set ahead of it in the same text (statement_bounds).
SQLRETURN Execute(const ConnectionState& connection, const Handle& statement, const Context& context) {
  SQLRETURN rc = SQLExecute(statement.get());
  for (int i = 0; i < connection.statement_bounds_results && rc != SQL_NO_DATA; ++i) {
    Check(rc, statement, context);
    rc = SQLMoreResults(statement.get());
  }
  return rc;
}

// Runs a prepared statement; returns the number of rows it changed.
SQLLEN ExecuteCounting(const ConnectionState& connection, const Handle& statement, const Context& context) {
  SQLRETURN rc = Execute(connection, statement, context);
  if (rc == SQL_NO_DATA) return 0;  // SQLite and psqlODBC: no row matched
  Check(rc, statement, context);
  SQLLEN rows = 0;
  Check(SQLRowCount(statement.get(), &rows), statement, context);
  if (connection.statement_bounds_results != 0) Check(SQLFreeStmt(statement.get(), SQL_CLOSE), statement, context);
  return rows;
}

// Runs a prepared UPDATE ... RETURNING of one column (two, with second);
// returns the number of rows it changed, and the last one's returned values
// in *returned (and *second).
SQLLEN ExecuteReturning(const ConnectionState& connection, const Handle& statement, std::string* returned,
                        std::string* second, const Context& context) {
  const bool wide = connection.driver.wide_text;
  SQLRETURN rc = Execute(connection, statement, context);
  if (rc == SQL_NO_DATA) return 0;
  Check(rc, statement, context);
  SQLLEN rows = 0;
  for (;;) {
    rc = SQLFetch(statement.get());
    if (rc == SQL_NO_DATA) break;
    Check(rc, statement, context);
    FetchText(statement, 1, wide, returned, context);
    if (second) FetchText(statement, 2, wide, second, context);
    ++rows;
  }
  Check(SQLFreeStmt(statement.get(), SQL_CLOSE), statement, context);
  return rows;
}

// Whether a value read back is the one written: exactly, and for a
// decimal column as the same number ("1.230" is 1.23).
bool SameValue(const Value& read, const Value& written, const ColumnDescription& column) {
  if (read == written) return true;
  if (!read.IsText() || !written.IsText() || (column.sql_type != SQL_DECIMAL && column.sql_type != SQL_NUMERIC)) {
    return false;
  }
  auto a = ParseDecimal(read.AsText()), b = ParseDecimal(written.AsText());
  return a && b && a->negative == b->negative && a->integer == b->integer && a->fraction == b->fraction;
}

Context WithStatement(const Context& context, const std::string& text) {
  Context c = context;
  c.statement = text;
  return c;
}

// The first use of UPDATE ... RETURNING proves that the engine has it (it
// comes with the ctid, which the table was seen to have). A refusal of its
// syntax is said as what it is, with the engine as it calls itself; the row
// was not written, its transaction ends with the error.
void ThrowIfReturningRefusedBy(const ConnectionState& connection, const Error& e) {
  if (e.sqlstate() != "42601" && Lowered(e.driver_message()).find("returning") == std::string::npos) return;
  Error::Details details{e.operation(), e.table(), e.statement(), e.sqlstate(), e.native_code(),
                         language::Say(texts::kReturningRefused,
                                       {connection.driver.dbms_name, connection.driver.dbms_version}) +
                             e.driver_message(),
                         Error::Kind::kOther, false, e.driver()};
  throw Error(std::move(details));
}

}  // namespace

RowWriter::RowWriter(const ConnectionState& connection, const SelectStatement& statement, const RowIdentity& identity)
    : connection_(connection), statement_(statement), identity_(identity) {
  identity_column_.assign(statement_.columns.size(), false);
  if (identity_.kind == RowIdentity::Kind::kAllValues) return;
  for (std::size_t column : identity_.result_columns) {
    if (column < identity_column_.size()) identity_column_[column] = true;
  }
}

bool RowWriter::IsIdentityColumn(std::size_t column) const { return identity_column_[column]; }

std::string RowWriter::WhereIdentity() const {
  std::string where;
  for (const std::string& name : identity_.where_names) {
    if (!where.empty()) where += " AND ";
    where += identity_.kind == RowIdentity::Kind::kTupleId ? name + " = CAST(? AS tid)" : name + " = ?";
  }
  return where;
}

RowWriter::Prepared& RowWriter::PreparedFor(std::size_t row, const std::vector<std::optional<Value>>& pending,
                                            const ColumnStore& store, const Context& context) {
  const std::size_t visible = statement_.columns.size();
  shape_.clear();
  for (std::size_t i = 0; i < visible; ++i) {
    shape_ += pending[i] ? 'S' : '-';
    shape_ += store.IsNull(row, i) ? 'N' : '=';
  }
  if (last_ != nullptr && shape_ == last_shape_) return *last_;
  auto found = prepared_.find(shape_);
  if (found != prepared_.end()) {
    last_shape_ = shape_;
    return *(last_ = &found->second);
  }

  std::string text = "UPDATE " + statement_.table + " SET ";
  std::size_t parameters = 0;
  for (std::size_t i = 0; i < visible; ++i) {
    if (!pending[i]) continue;
    if (parameters != 0) text += ",";
    text += statement_.columns[i] + "=?";
    ++parameters;
  }
  std::string where = WhereIdentity();
  parameters += identity_.result_columns.size();
  for (std::size_t i = 0; i < visible; ++i) {
    if (IsIdentityColumn(i)) continue;
    if (!where.empty()) where += " AND ";
    const bool null = store.IsNull(row, i);
    where += statement_.columns[i] + (null ? " IS NULL" : " = ?");
    if (!null) ++parameters;
  }
  // The row's version or its other columns, as read: a row that is no
  // longer the row read is not written.
  if (identity_.has_proof_column) {
    where += " AND " + identity_.proof_where + " = ?";
    ++parameters;
  }
  text += " WHERE " + where;
  // A key or a row id matches one row at most. Without one, the values read
  // make the row unique; where the engine takes it, LIMIT 1 makes sure that
  // no write changes a second row even if they did not. (Not with a key: on
  // SQLite, LIMIT turns the key's direct look-up into a subquery, which
  // makes each write more than half again as slow.)
  const bool keyed = identity_.kind != RowIdentity::Kind::kAllValues && identity_.kind != RowIdentity::Kind::kTupleId;
  if (!keyed &&
      (connection_.engine == ConnectionState::Engine::kMySql || connection_.engine == ConnectionState::Engine::kSqlite)) {
    text += " LIMIT 1";
  }
  // A ctid changes with the write: the row tells its new one, so that the
  // row can be found again as written.
  if (identity_.kind == RowIdentity::Kind::kTupleId) {
    text += " RETURNING " + identity_.where_names[0];
    if (identity_.proof == RowIdentity::Proof::kVersion) text += "," + identity_.proof_where;
  }

  Context c = WithStatement(context, text);
  Prepared prepared{NewStatement(connection_, c), text, std::vector<Parameter>(parameters), c, {}};
  Prepare(connection_, prepared.statement, connection_.statement_bounds + text, prepared.context);
  prepared.described = DescribeParameters(connection_, prepared.statement, parameters);
  last_shape_ = shape_;
  return *(last_ = &prepared_.emplace(shape_, std::move(prepared)).first->second);
}

bool RowWriter::Write(std::size_t row, const std::vector<std::optional<Value>>& pending, ColumnStore& store,
                      const Context& context) {
  const std::size_t visible = statement_.columns.size();
  Prepared& prepared = PreparedFor(row, pending, store, context);
  const Context& c = prepared.context;

  // In the order of the statement's parameters: the values set, the row's
  // identity, then every other value it was read with.
  ParameterFiller fill(prepared.statement, prepared.parameters, c, connection_.driver, &prepared.described);
  for (std::size_t i = 0; i < visible; ++i) {
    if (pending[i]) fill.Add(*pending[i], store.description(i));
  }
  for (std::size_t column : identity_.result_columns) fill.Add(store.Get(row, column), store.description(column));
  for (std::size_t i = 0; i < visible; ++i) {
    if (!IsIdentityColumn(i) && !store.IsNull(row, i)) fill.Add(store.Get(row, i), store.description(i));
  }
  if (identity_.has_proof_column) {
    fill.Add(store.Get(row, identity_.proof_column), store.description(identity_.proof_column));
  }
  SQLLEN rows = 0;
  if (identity_.kind == RowIdentity::Kind::kTupleId) {
    try {
      rows = ExecuteReturning(connection_, prepared.statement, &returned_,
                              identity_.proof == RowIdentity::Proof::kVersion ? &returned_version_ : nullptr, c);
    } catch (const Error& e) {
      ThrowIfReturningRefusedBy(connection_, e);
      throw;
    }
  } else {
    rows = ExecuteCounting(connection_, prepared.statement, c);
  }

  if (rows > 1) {
    std::string why = language::Say(texts::kUpdateChangedRows, {std::to_string(rows)});
    if (identity_.kind == RowIdentity::Kind::kAllValues) {
      why += language::Say(texts::kNoKeyToTellRows, {std::to_string(rows)});
    }
    ThrowOwn(c, why);
  }
  // No row matched. MariaDB also says so when the row already held the
  // values written; only a row that now holds exactly them counts as written.
  const bool held = rows == 0;
  if (held && !RowHoldsValues(row, pending, store, context)) ThrowNoRowMatched(row, store, prepared, context);
  // Where nothing else vouches for the driver (integers moved as text, an
  // engine the layer does not know), the row is read back: a value the
  // engine changed is reported, with what the row now holds.
  if (rows == 1 && connection_.verify_writes && identity_.kind != RowIdentity::Kind::kTupleId) {
    std::vector<Value> now;
    if (!RowHoldsValues(row, pending, store, context, &now)) {
      std::string held;
      for (std::size_t i = 0; i < visible; ++i) {
        if (!pending[i]) continue;
        if (!held.empty()) held += ", ";
        held += statement_.columns[i] + " = " +
                (i < now.size() ? now[i].ToString() : std::string(language::Say(texts::kRowNotFound)));
      }
      ThrowOwn(c, language::Say(texts::kReadBackDiffers, {held}), Error::Kind::kInexactValue);
    }
  }
  for (std::size_t i = 0; i < visible; ++i) {
    if (pending[i]) store.Set(row, i, *pending[i]);
  }
  if (identity_.kind == RowIdentity::Kind::kTupleId && rows == 1) {
    store.Set(row, identity_.result_columns[0], Value::FromText(returned_));
    if (identity_.proof == RowIdentity::Proof::kVersion) {
      store.Set(row, identity_.proof_column, Value::FromText(returned_version_));
    }
  }
  return !held;
}

// An UPDATE that matched no row. Only a row that holds other values than
// it was read with, or is no longer found by its identity, was changed or
// deleted by another user; one that still holds them was not found by the
// driver by the values it was given (a driver that compares some parameter
// type wrongly, a value it cuts short): that is said, with the types the
// parameters were bound as.
void RowWriter::ThrowNoRowMatched(std::size_t row, const ColumnStore& store, const Prepared& prepared,
                                  const Context& context) {
  const Context& c = prepared.context;
  const std::size_t visible = statement_.columns.size();
  if (identity_.kind == RowIdentity::Kind::kAllValues) {
    // Without an identity the row can be looked for only by the same values
    // again, which tells nothing new.
    ThrowOwn(c, language::Say(texts::kNoRowHoldsValues), Error::Kind::kConflict);
  }
  const std::vector<std::optional<Value>> unchanged(visible);
  std::vector<Value> now;
  const bool found = ReadRow(row, unchanged, store, context, false, &now);
  bool same = found;
  for (std::size_t i = 0; same && i < visible; ++i) {
    if (!SameValue(now[i], store.Get(row, i), store.description(i))) same = false;
  }
  if (!same) {
    ThrowOwn(c, language::Say(found ? texts::kRowChanged : texts::kRowChangedOrDeleted), Error::Kind::kConflict);
  }
  std::string types;
  for (std::size_t i = 0; i < prepared.parameters.size(); ++i) {
    const Parameter::Binding& b = prepared.parameters[i].binding;
    if (!types.empty()) types += ", ";
    types += std::to_string(i + 1) + ": " + DescribeParameterType({b.c_type, b.sql_type, b.size, b.digits});
  }
  ThrowOwn(c, language::Say(texts::kDriverDidNotFindRow, {connection_.driver.Description(), types}),
           Error::Kind::kRowNotMatched);
}

// Reads the row again by its identity (or, without one, by the values it
// would hold now) and says whether it holds exactly the values as written.
bool RowWriter::RowHoldsValues(std::size_t row, const std::vector<std::optional<Value>>& pending,
                               const ColumnStore& store, const Context& context, std::vector<Value>* now) {
  return ReadRow(row, pending, store, context, true, now);
}

bool RowWriter::ReadRow(std::size_t row, const std::vector<std::optional<Value>>& pending, const ColumnStore& store,
                        const Context& context, bool compare, std::vector<Value>* now) {
  const std::size_t visible = statement_.columns.size();
  std::vector<Value> values(visible);
  for (std::size_t i = 0; i < visible; ++i) values[i] = pending[i] ? *pending[i] : store.Get(row, i);

  const bool dynamic = connection_.engine == ConnectionState::Engine::kSqlite;
  std::string text = "SELECT ";
  for (std::size_t i = 0; i < visible; ++i) text += (i ? "," : "") + statement_.columns[i];
  if (dynamic) {
    for (std::size_t i = 0; i < visible; ++i) text += ",quote(" + statement_.columns[i] + ")";
  }
  text += " FROM " + statement_.table + " WHERE ";
  std::vector<std::pair<Value, const ColumnDescription*>> arguments;
  if (identity_.kind == RowIdentity::Kind::kAllValues) {
    for (std::size_t i = 0; i < visible; ++i) {
      text += (i ? " AND " : "") + statement_.columns[i] + (values[i].IsNull() ? " IS NULL" : " = ?");
      if (!values[i].IsNull()) arguments.emplace_back(values[i], &store.description(i));
    }
    if (connection_.engine == ConnectionState::Engine::kMySql || connection_.engine == ConnectionState::Engine::kSqlite) {
      text += " LIMIT 1";
    }
  } else {
    text += WhereIdentity();
    for (std::size_t column : identity_.result_columns) {
      arguments.emplace_back(store.Get(row, column), &store.description(column));
    }
  }
  Context c = WithStatement(context, text);
  SessionBounds bounds(connection_, c);
  Handle statement = NewStatement(connection_, c);
  Prepare(connection_, statement, connection_.statement_bounds + text, c);
  std::vector<Parameter> parameters(arguments.size());
  ParameterFiller fill(statement, parameters, c, connection_.driver);
  for (const auto& [value, column] : arguments) fill.Add(value, *column);
  Check(Execute(connection_, statement, c), statement, c);
  ColumnStore current;
  current.Describe(statement, c, dynamic, connection_.driver);
  if (current.FetchAll(statement, c) == 0) return false;
  bool same = true;
  for (std::size_t i = 0; i < visible; ++i) {
    const Value value = current.Get(0, i);
    if (now) now->push_back(value);
    if (!SameValue(value, values[i], store.description(i))) same = false;
  }
  return same || !compare;
}

}  // namespace odbc::detail
