#include "detail/row_writer.h"

#include <algorithm>

#include "detail/utf16.h"

namespace odbc::detail {
namespace {

// SQLite: a value bound as what it is, so that it is stored as it was read
// and compares equal to itself.
Parameter MakeDynamicParameter(const Value& value) {
  Parameter p;
  if (value.IsNull()) {
    p.indicator = SQL_NULL_DATA;
    p.size = 1;
  } else if (value.IsInteger()) {
    p.c_type = SQL_C_SBIGINT;
    p.sql_type = SQL_BIGINT;
    p.size = 19;
    p.integer = value.AsInteger();
  } else if (value.IsReal()) {
    // The driver binds a double as a double, exactly.
    p.c_type = SQL_C_DOUBLE;
    p.sql_type = SQL_DOUBLE;
    p.size = 15;
    p.real = value.AsReal();
  } else if (value.IsText()) {
    p.c_type = SQL_C_WCHAR;
    p.sql_type = SQL_WVARCHAR;
    p.wide = Utf16FromUtf8(value.AsText());
    p.indicator = static_cast<SQLLEN>(p.wide.size() * sizeof(SQLWCHAR));
    p.size = std::max<SQLULEN>(p.wide.size(), 1);
  } else {
    p.c_type = SQL_C_BINARY;
    p.sql_type = SQL_VARBINARY;
    p.bytes = value.AsBytes();
    p.indicator = static_cast<SQLLEN>(p.bytes.size());
    p.size = std::max<SQLULEN>(p.bytes.size(), 1);
  }
  return p;
}

Parameter MakeParameter(const Value& value, const ColumnDescription& column) {
  if (column.representation == Representation::kDynamic) return MakeDynamicParameter(value);
  Parameter p;
  p.sql_type = column.sql_type;
  p.size = column.size;
  p.digits = column.digits;
  switch (column.representation) {
    case Representation::kInteger:
      // Always as BIGINT: the database, not the driver, then refuses a value
      // its column cannot hold.
      p.c_type = SQL_C_SBIGINT;
      p.sql_type = SQL_BIGINT;
      p.size = 19;
      p.digits = 0;
      break;
    case Representation::kReal:
      p.c_type = SQL_C_DOUBLE;
      p.sql_type = SQL_DOUBLE;
      p.size = 15;
      p.digits = 0;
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
  if (value.IsNull()) {
    p.indicator = SQL_NULL_DATA;
    return p;
  }
  switch (column.representation) {
    case Representation::kInteger:
      p.integer = value.AsInteger();
      break;
    case Representation::kReal:
      p.real = value.AsReal();
      break;
    case Representation::kWideText:
      p.wide = Utf16FromUtf8(value.AsText());
      p.indicator = static_cast<SQLLEN>(p.wide.size() * sizeof(SQLWCHAR));
      p.size = std::max<SQLULEN>({p.size, p.wide.size(), 1});
      break;
    case Representation::kNarrowText:
    case Representation::kBinary:
      p.bytes = value.IsText() ? value.AsText() : value.AsBytes();
      p.indicator = static_cast<SQLLEN>(p.bytes.size());
      p.size = std::max<SQLULEN>({p.size, p.bytes.size(), 1});
      break;
    case Representation::kDynamic:
      break;
  }
  return p;
}

void BindOne(const Handle& statement, std::size_t index, Parameter& p, const Context& context) {
  SQLPOINTER data = nullptr;
  SQLLEN length = 0;
  switch (p.c_type) {
    case SQL_C_SBIGINT:
      data = &p.integer;
      break;
    case SQL_C_DOUBLE:
      data = &p.real;
      break;
    case SQL_C_WCHAR:
      data = p.wide.data();
      length = static_cast<SQLLEN>(p.wide.size() * sizeof(SQLWCHAR));
      break;
    default:
      data = p.bytes.data();
      length = static_cast<SQLLEN>(p.bytes.size());
      break;
  }
  Check(SQLBindParameter(statement.get(), static_cast<SQLUSMALLINT>(index + 1), SQL_PARAM_INPUT, p.c_type, p.sql_type,
                         p.size, p.digits, data, length, &p.indicator),
        statement, context);
}

void BindAll(const Handle& statement, std::vector<Parameter>& parameters, const Context& context) {
  for (std::size_t i = 0; i < parameters.size(); ++i) BindOne(statement, i, parameters[i], context);
}

// Hands a row's values to a statement whose parameters stay bound from one
// row to the next: a number only replaces the number in the bound buffer;
// anything else is bound anew. Rebinding every parameter for every row costs
// some drivers (MariaDB's) a good part of the write.
void Rebind(const Handle& statement, std::vector<Parameter>& bound, std::vector<Parameter>& fresh,
            const Context& context) {
  if (bound.size() != fresh.size()) {
    bound = std::move(fresh);
    BindAll(statement, bound, context);
    return;
  }
  for (std::size_t i = 0; i < bound.size(); ++i) {
    Parameter& b = bound[i];
    Parameter& f = fresh[i];
    const bool fixed = f.c_type == SQL_C_SBIGINT || f.c_type == SQL_C_DOUBLE;
    if (fixed && b.c_type == f.c_type && b.sql_type == f.sql_type && b.size == f.size && b.digits == f.digits) {
      b.integer = f.integer;
      b.real = f.real;
      b.indicator = f.indicator;
    } else {
      b = std::move(f);
      BindOne(statement, i, b, context);
    }
  }
}

// Runs a prepared statement; returns the number of rows it changed.
SQLLEN ExecuteCounting(const Handle& statement, const Context& context) {
  SQLRETURN rc = SQLExecute(statement.get());
  if (rc == SQL_NO_DATA) return 0;  // SQLite and psqlODBC: no row matched
  Check(rc, statement, context);
  SQLLEN rows = 0;
  Check(SQLRowCount(statement.get(), &rows), statement, context);
  return rows;
}

Context WithStatement(const Context& context, const std::string& text) {
  Context c = context;
  c.statement = text;
  return c;
}

}  // namespace

bool RowWriter::IsIdentityColumn(std::size_t column) const {
  return identity_.kind != RowIdentity::Kind::kAllValues &&
         std::find(identity_.result_columns.begin(), identity_.result_columns.end(), column) !=
             identity_.result_columns.end();
}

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
  std::string shape;
  for (std::size_t i = 0; i < visible; ++i) {
    shape += pending[i] ? 'S' : '-';
    shape += store.IsNull(row, i) ? 'N' : '=';
  }
  auto found = prepared_.find(shape);
  if (found != prepared_.end()) return found->second;

  std::string text = "UPDATE " + statement_.table + " SET ";
  bool first = true;
  for (std::size_t i = 0; i < visible; ++i) {
    if (!pending[i]) continue;
    if (!first) text += ",";
    text += statement_.columns[i] + "=?";
    first = false;
  }
  std::string where = WhereIdentity();
  for (std::size_t i = 0; i < visible; ++i) {
    if (IsIdentityColumn(i)) continue;
    if (!where.empty()) where += " AND ";
    where += statement_.columns[i] + (store.IsNull(row, i) ? " IS NULL" : " = ?");
  }
  text += " WHERE " + where;
  // The identity and the values read make the row unique; where the engine
  // takes it, LIMIT 1 makes sure that no write changes a second row even if
  // they did not.
  if (connection_.engine == ConnectionState::Engine::kMySql || connection_.engine == ConnectionState::Engine::kSqlite) {
    text += " LIMIT 1";
  }

  Context c = WithStatement(context, text);
  Prepared prepared{NewStatement(connection_, c), text, {}, c};
  Prepare(prepared.statement, text, prepared.context);
  return prepared_.emplace(shape, std::move(prepared)).first->second;
}

void RowWriter::Write(std::size_t row, const std::vector<std::optional<Value>>& pending, ColumnStore& store,
                      const Context& context) {
  const std::size_t visible = statement_.columns.size();
  Prepared& prepared = PreparedFor(row, pending, store, context);
  const Context& c = prepared.context;

  std::vector<Parameter> parameters;
  std::vector<Value> written(visible);
  for (std::size_t i = 0; i < visible; ++i) {
    written[i] = pending[i] ? *pending[i] : store.Get(row, i);
    if (pending[i]) parameters.push_back(MakeParameter(*pending[i], store.description(i)));
  }
  for (std::size_t column : identity_.result_columns) {
    parameters.push_back(MakeParameter(store.Get(row, column), store.description(column)));
  }
  for (std::size_t i = 0; i < visible; ++i) {
    Value original = store.Get(row, i);
    if (!IsIdentityColumn(i) && !original.IsNull()) parameters.push_back(MakeParameter(original, store.description(i)));
  }
  Rebind(prepared.statement, prepared.parameters, parameters, c);
  SQLLEN rows = ExecuteCounting(prepared.statement, c);

  if (rows > 1) {
    ThrowOwn(c, std::string("the update changed ") + std::to_string(rows) + " rows where it was to change one");
  }
  // No row matched. MariaDB also says so when the row already held the
  // values written; only a row that now holds exactly them counts as written.
  if (rows == 0 && !RowHoldsValues(row, written, store, context)) {
    ThrowOwn(c, "the row was changed or deleted by another user since it was read; nothing was written to it",
             Error::Kind::kConflict);
  }
  for (std::size_t i = 0; i < visible; ++i) {
    if (pending[i]) store.Set(row, i, *pending[i]);
  }
}

bool RowWriter::RowHoldsValues(std::size_t row, const std::vector<Value>& values, const ColumnStore& store,
                               const Context& context) {
  const std::size_t visible = statement_.columns.size();
  const bool dynamic = connection_.engine == ConnectionState::Engine::kSqlite;
  std::string text = "SELECT ";
  for (std::size_t i = 0; i < visible; ++i) text += (i ? "," : "") + statement_.columns[i];
  if (dynamic) {
    for (std::size_t i = 0; i < visible; ++i) text += ",quote(" + statement_.columns[i] + ")";
  }
  text += " FROM " + statement_.table + " WHERE ";
  std::vector<Parameter> parameters;
  if (identity_.kind == RowIdentity::Kind::kAllValues) {
    for (std::size_t i = 0; i < visible; ++i) {
      text += (i ? " AND " : "") + statement_.columns[i] + (values[i].IsNull() ? " IS NULL" : " = ?");
      if (!values[i].IsNull()) parameters.push_back(MakeParameter(values[i], store.description(i)));
    }
    text += " LIMIT 1";
  } else {
    text += WhereIdentity();
    for (std::size_t column : identity_.result_columns) {
      parameters.push_back(MakeParameter(store.Get(row, column), store.description(column)));
    }
  }
  Context c = WithStatement(context, text);
  Handle statement = NewStatement(connection_, c);
  Prepare(statement, text, c);
  BindAll(statement, parameters, c);
  Check(SQLExecute(statement.get()), statement, c);
  ColumnStore current;
  current.Describe(statement, c, dynamic);
  if (current.FetchAll(statement, c) == 0) return false;
  for (std::size_t i = 0; i < visible; ++i) {
    if (!(current.Get(0, i) == values[i])) return false;
  }
  return true;
}

}  // namespace odbc::detail
