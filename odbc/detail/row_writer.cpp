#include "detail/row_writer.h"

#include <algorithm>

#include "detail/exact_conversion.h"
#include "detail/text_transfer.h"

namespace odbc::detail {
namespace {

// Puts value into p's buffer as column binds it, reusing the buffer's storage.
void Assign(Parameter& p, const Value& value, const ColumnDescription& column, const DriverProfile& driver) {
  p.indicator = 0;
  if (column.representation == Representation::kDynamic) {
    // SQLite: a value bound as what it is, so that it is stored as it was
    // read and compares equal to itself. The driver binds a double as a
    // double, exactly.
    if (value.IsNull()) {
      p.c_type = SQL_C_CHAR, p.sql_type = SQL_VARCHAR, p.size = 1, p.digits = 0;
    } else if (value.IsInteger()) {
      p.c_type = SQL_C_SBIGINT, p.sql_type = SQL_BIGINT, p.size = 19, p.digits = 0;
    } else if (value.IsReal()) {
      p.c_type = SQL_C_DOUBLE, p.sql_type = SQL_DOUBLE, p.size = 15, p.digits = 0;
    } else if (value.IsText()) {
      p.c_type = SQL_C_WCHAR, p.sql_type = SQL_WVARCHAR, p.size = 0, p.digits = 0;
    } else {
      p.c_type = SQL_C_BINARY, p.sql_type = SQL_VARBINARY, p.size = 0, p.digits = 0;
    }
  } else {
    p.sql_type = column.sql_type;
    p.size = column.size;
    p.digits = column.digits;
    switch (column.representation) {
      case Representation::kInteger:
        // Always as BIGINT: the database, not the driver, then refuses a
        // value its column cannot hold.
        p.c_type = SQL_C_SBIGINT, p.sql_type = SQL_BIGINT, p.size = 19, p.digits = 0;
        break;
      case Representation::kReal:
        p.c_type = SQL_C_DOUBLE, p.sql_type = SQL_DOUBLE, p.size = 15, p.digits = 0;
        break;
      case Representation::kWideText:
        p.c_type = SQL_C_WCHAR;
        break;
      case Representation::kNarrowText:
        p.c_type = SQL_C_CHAR;
        break;
      case Representation::kBinary:
        p.c_type = SQL_C_BINARY;
        break;
      case Representation::kDynamic:
        break;
    }
  }
  // What the driver does not take, it is given as text: wide text as
  // narrow, integers as their digits.
  if (p.c_type == SQL_C_WCHAR && !driver.wide_text) {
    p.c_type = SQL_C_CHAR;
    if (p.sql_type == SQL_WVARCHAR || p.sql_type == SQL_WCHAR || p.sql_type == SQL_WLONGVARCHAR) p.sql_type = SQL_VARCHAR;
  }
  if (p.c_type == SQL_C_SBIGINT && !driver.bigint) p.c_type = SQL_C_CHAR, p.size = 20;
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
                  const DriverProfile& driver)
      : statement_(statement), parameters_(parameters), context_(context), driver_(driver) {}
  void Add(const Value& value, const ColumnDescription& column) {
    Parameter& p = parameters_[next_];
    Assign(p, value, column, driver_);
    Bind(statement_, next_, p, context_);
    ++next_;
  }

 private:
  const Handle& statement_;
  std::vector<Parameter>& parameters_;
  const Context& context_;
  const DriverProfile& driver_;
  std::size_t next_ = 0;
};

// Runs a prepared statement; returns the number of rows it changed.
SQLLEN ExecuteCounting(const Handle& statement, const Context& context) {
  SQLRETURN rc = SQLExecute(statement.get());
  if (rc == SQL_NO_DATA) return 0;  // SQLite and psqlODBC: no row matched
  Check(rc, statement, context);
  SQLLEN rows = 0;
  Check(SQLRowCount(statement.get(), &rows), statement, context);
  return rows;
}

// Runs a prepared UPDATE ... RETURNING of one column; returns the number of
// rows it changed, and the last one's returned value in *returned.
SQLLEN ExecuteReturning(const Handle& statement, bool wide, std::string* returned, const Context& context) {
  SQLRETURN rc = SQLExecute(statement.get());
  if (rc == SQL_NO_DATA) return 0;
  Check(rc, statement, context);
  SQLLEN rows = 0;
  for (;;) {
    rc = SQLFetch(statement.get());
    if (rc == SQL_NO_DATA) break;
    Check(rc, statement, context);
    FetchText(statement, 1, wide, returned, context);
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
  if (identity_.kind == RowIdentity::Kind::kTupleId) text += " RETURNING " + identity_.where_names[0];

  Context c = WithStatement(context, text);
  Prepared prepared{NewStatement(connection_, c), text, std::vector<Parameter>(parameters), c};
  Prepare(connection_, prepared.statement, text, prepared.context);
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
  ParameterFiller fill(prepared.statement, prepared.parameters, c, connection_.driver);
  for (std::size_t i = 0; i < visible; ++i) {
    if (pending[i]) fill.Add(*pending[i], store.description(i));
  }
  for (std::size_t column : identity_.result_columns) fill.Add(store.Get(row, column), store.description(column));
  for (std::size_t i = 0; i < visible; ++i) {
    if (!IsIdentityColumn(i) && !store.IsNull(row, i)) fill.Add(store.Get(row, i), store.description(i));
  }
  SQLLEN rows = 0;
  if (identity_.kind == RowIdentity::Kind::kTupleId) {
    rows = ExecuteReturning(prepared.statement, connection_.driver.wide_text, &returned_, c);
  } else {
    rows = ExecuteCounting(prepared.statement, c);
  }

  if (rows > 1) {
    std::string why = std::string("the update changed ") + std::to_string(rows) + " rows where it was to change one";
    if (identity_.kind == RowIdentity::Kind::kAllValues) {
      why += ": the table has no primary key, no unique index of columns that hold no null, and the driver names no "
             "row id, so the row could be told apart only by the values it was read with, which " +
             std::to_string(rows) + " rows held";
    }
    ThrowOwn(c, why);
  }
  // No row matched. MariaDB also says so when the row already held the
  // values written; only a row that now holds exactly them counts as written.
  const bool held = rows == 0;
  if (held && !RowHoldsValues(row, pending, store, context)) {
    ThrowOwn(c, "the row was changed or deleted by another user since it was read; nothing was written to it",
             Error::Kind::kConflict);
  }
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
        held += statement_.columns[i] + " = " + (i < now.size() ? now[i].ToString() : std::string("(row not found)"));
      }
      ThrowOwn(c, "the row was written, but reading it back it holds " + held +
                      ", not the value written; the row was changed by that write",
               Error::Kind::kInexactValue);
    }
  }
  for (std::size_t i = 0; i < visible; ++i) {
    if (pending[i]) store.Set(row, i, *pending[i]);
  }
  if (identity_.kind == RowIdentity::Kind::kTupleId && rows == 1) {
    store.Set(row, identity_.result_columns[0], Value::FromText(returned_));
  }
  return !held;
}

// Reads the row again by its identity (or, without one, by the values it
// would hold now) and says whether it holds exactly the values as written.
bool RowWriter::RowHoldsValues(std::size_t row, const std::vector<std::optional<Value>>& pending,
                               const ColumnStore& store, const Context& context, std::vector<Value>* now) {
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
  Handle statement = NewStatement(connection_, c);
  Prepare(connection_, statement, text, c);
  std::vector<Parameter> parameters(arguments.size());
  ParameterFiller fill(statement, parameters, c, connection_.driver);
  for (const auto& [value, column] : arguments) fill.Add(value, *column);
  Check(SQLExecute(statement.get()), statement, c);
  ColumnStore current;
  current.Describe(statement, c, dynamic, connection_.driver);
  if (current.FetchAll(statement, c) == 0) return false;
  bool same = true;
  for (std::size_t i = 0; i < visible; ++i) {
    const Value value = current.Get(0, i);
    if (now) now->push_back(value);
    if (!SameValue(value, values[i], store.description(i))) same = false;
  }
  return same;
}

}  // namespace odbc::detail
