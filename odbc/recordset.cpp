#include "odbc/recordset.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "detail/column_store.h"
#include "detail/connection_state.h"
#include "detail/exact_conversion.h"
#include "detail/key_chunks.h"
#include "detail/read_transaction.h"
#include "detail/row_identity.h"
#include "detail/row_writer.h"
#include "detail/select_statement.h"
#include "detail/sqlite_affinities.h"
#include "detail/sqlite_selection.h"
#include "detail/texts.h"

namespace odbc {

struct Recordset::State {
  std::string source;
  detail::SelectStatement statement;
  detail::RowIdentity identity;
  std::vector<std::string> identity_names;  // as IdentityColumns() gives them
  detail::ColumnStore store;  // the selected columns, then the identity columns added
  std::size_t row = 0;
  std::vector<std::optional<odbc::Value>> pending;  // one slot per selected column
  bool has_pending = false;
  bool last_update_held = false;  // the last Update found the row holding its values already
  std::optional<detail::RowWriter> writer;
  detail::Context update_context;  // made once: Update runs for every row
  const detail::ConnectionState* connection = nullptr;  // the open connection's, which outlives the record set
  std::string driver;              // the connection's driver and DBMS, for errors

  detail::Context ContextFor(std::string operation) const {
    detail::Context context{std::move(operation), statement.table, source, ""};
    context.driver = driver;
    return context;
  }
  void DiscardPending() {
    std::fill(pending.begin(), pending.end(), std::nullopt);
    has_pending = false;
  }
};

namespace {

namespace texts = detail::texts;

detail::Context Own(const language::Text& operation, const std::string& table) {
  return {language::Say(operation), table, "", ""};
}

// Rows a chunk of a selection read by its key holds (MariaDB): the driver's
// memory for one chunk, against a statement for each.
constexpr std::size_t kChunkRows = 10000;

// Rows fetched at a time where the driver takes a block of them: fewer
// calls through the driver manager, for 16 bytes a row of each column.
constexpr std::size_t kBlockRows = 256;

// The identity column of a row's digest.
constexpr const char* kDigestName = "row digest";

// 64-bit FNV-1a of text, in 16 hex digits.
std::string Digest(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) hex[static_cast<std::size_t>(i)] = kDigits[hash & 15];
  return hex;
}

// A value's kind and contents, its length before it: no two lists of values
// spell alike.
void AppendExact(std::string& out, const odbc::Value& value) {
  std::string text;
  char kind = 'n';
  if (value.IsInteger()) {
    kind = 'i', text = std::to_string(value.AsInteger());
  } else if (value.IsReal()) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value.AsReal());
    kind = 'r', text = buffer;
  } else if (value.IsText()) {
    kind = 't', text = value.AsText();
  } else if (value.IsBinary()) {
    kind = 'x', text = value.AsBytes();
  }
  out += kind;
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

}  // namespace

odbc::Value Field::Value() const { return owner_->CurrentValue(index_); }

void Field::SetValue(const Field& source) { owner_->SetPending(index_, source.Value(), &source.Name()); }

void Field::SetValue(const odbc::Value& value) { owner_->SetPending(index_, value, nullptr); }

Field& FieldList::Item(std::string_view name) {
  for (Field& field : fields_) {
    if (field.Name() == name) return field;
  }
  for (Field& field : fields_) {
    if (detail::SameColumnName(field.Name(), name)) return field;
  }
  detail::ThrowOwn(Own(texts::kLookupField, table_), language::Say(texts::kNoColumnNamed, {name}));
}

Field& FieldList::Item(std::size_t index) {
  if (index >= fields_.size()) {
    detail::ThrowOwn(Own(texts::kLookupField, table_),
                     language::Say(texts::kColumnsNot, {std::to_string(fields_.size()), std::to_string(index + 1)}));
  }
  return fields_[index];
}

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

bool Recordset::IsOpen() const { return static_cast<bool>(state_); }

Recordset::State& Recordset::OpenState(const char* operation) const {
  if (!state_) detail::ThrowOwn({operation, "", "", ""}, language::Say(texts::kRecordsetNotOpen));
  return *state_;
}

namespace {

// The read of a selection into memory, by one of four ways:
// - whole, as the driver hands it over (PostgreSQL, and any engine the layer
//   has no knowledge of);
// - SQLite, where the driver does not move 64-bit integers: what each column
//   holds is learnt first, and a column that holds anything but integers is
//   read from its quote(), which spells each value as what it is;
// - SQLite, where it does: the rows first, every column as an integer, and
//   what they hold learnt after, only if there are rows; a column that holds
//   anything else is then read again from its quote();
// - MariaDB, with a one-column integer key: in chunks by that key, all in
//   one snapshot (its driver holds a whole result in memory first).
// Each runs in the caller's bounded transaction, where the engine needs one.
class SelectionReader {
 public:
  SelectionReader(const detail::ConnectionState& connection, std::string_view source,
                  const detail::SelectStatement& statement, const detail::RowIdentity& identity,
                  detail::ColumnStore& store, detail::Context& context)
      : connection_(connection),
        source_(source),
        statement_(statement),
        identity_(identity),
        store_(store),
        context_(context),
        dynamic_(connection.engine == detail::ConnectionState::Engine::kSqlite),
        read_first_(dynamic_ && connection.driver.bigint) {}

  void Read() {
    std::vector<std::string> extra = dynamic_ ? LearnSqliteColumnsFirst() : identity_.added_columns;
    text_ = extra.empty() ? std::string(source_)
                          : detail::SelectStatement::WithExtraColumns(source_, statement_.select_list_end, extra);
    context_.statement = text_;
    PlanChunks();
    select_ = detail::NewStatement(connection_, context_);
    Execute(chunks_ ? chunks_->First() : text_);
    Describe();
    // Chunks follow an integer key only; any other is read whole after all.
    if (chunks_ && store_.description(identity_.result_columns[0]).representation !=
                       detail::Representation::kInteger) {
      chunks_.reset();
      Close();
      Execute(text_);
    }
    const bool refused = FetchRows();
    if (read_first_ && (refused || store_.row_count() > 0)) RereadWhereNotIntegers(refused);
    store_.Shrink();
    if (store_.row_count() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      detail::ThrowOwn(context_, language::Say(texts::kTooManyRows));
    }
    // The selection is in memory: the connection is free for the writes, each
    // in autocommit (psqlODBC ends the transaction of its cursor here).
    select_.Reset();
    if (snapshot_) snapshot_->End();
  }

  bool dynamic() const { return dynamic_; }

 private:
  // SQLite: a value is read from its quote(), which spells it as what it is,
  // but in a column that holds only integers in every selected row: read as
  // an integer, it is exact and costs a fraction. Both are learnt and read
  // in one read transaction, so that what was learnt holds for every row.
  // Where the driver moves 64-bit integers, every column is first taken to
  // hold only integers (RereadWhereNotIntegers). The columns to add to the
  // select list.
  std::vector<std::string> LearnSqliteColumnsFirst() {
    snapshot_.emplace(connection_, std::vector<std::string>{"BEGIN"}, context_);
    all_columns_ = statement_.columns;
    all_columns_.insert(all_columns_.end(), identity_.added_columns.begin(), identity_.added_columns.end());
    integer_columns_ = read_first_ ? std::vector<bool>(all_columns_.size(), true)
                                   : detail::IntegerColumns(connection_, std::string(source_), statement_,
                                                            all_columns_, context_);
    return WithCompanions();
  }

  // The identity columns added, then the quote() of each column that does
  // not hold only integers.
  std::vector<std::string> WithCompanions() const {
    std::vector<std::string> columns = identity_.added_columns;
    for (std::size_t i = 0; i < all_columns_.size(); ++i) {
      if (!integer_columns_[i]) columns.push_back("quote(" + all_columns_[i] + ")");
    }
    return columns;
  }

  // MariaDB's driver holds a whole result in memory before it hands over
  // the first row (some 60 bytes a row): a selection with a one-column key
  // is read in chunks by that key instead, all in one snapshot.
  void PlanChunks() {
    if (connection_.engine != detail::ConnectionState::Engine::kMySql ||
        identity_.kind != detail::RowIdentity::Kind::kPrimaryKey || identity_.result_columns.size() != 1) {
      return;
    }
    chunks_ = detail::KeyChunks::For(text_, statement_.tail_begin + (text_.size() - source_.size()),
                                     identity_.where_names[0], kChunkRows);
    if (!chunks_) return;
    // REPEATABLE READ whatever the session's level: one read view for all
    // the chunks, taken at the start.
    snapshot_.emplace(connection_,
                      std::vector<std::string>{"SET TRANSACTION ISOLATION LEVEL REPEATABLE READ",
                                               "START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"},
                      context_);
  }

  void Execute(const std::string& sql) {
    context_.statement = sql;
    detail::Check(detail::ExecuteDirect(connection_, select_, sql), select_, context_);
  }

  void Close() { detail::Check(SQLFreeStmt(select_.get(), SQL_CLOSE), select_, context_); }

  void Describe() {
    const std::size_t expected = statement_.columns.size() + identity_.added_columns.size();
    store_.Describe(select_, context_, dynamic_, connection_.driver, integer_columns_);
    if (store_.column_count() != expected) {
      detail::ThrowOwn(context_, language::Say(texts::kResultColumnsForSelectList,
                                               {std::to_string(store_.column_count()), std::to_string(expected)}));
    }
  }

  // Fetches every row, chunk after chunk where there are chunks. Returns
  // whether the driver refused to read some value as an integer (read
  // first): then what the columns hold decides, as it does after a read
  // with rows.
  bool FetchRows() {
    try {
      for (;;) {
        const std::size_t fetched = store_.FetchAll(select_, context_, kBlockRows);
        if (!chunks_ || fetched < chunks_->rows()) return false;
        const std::size_t last = store_.row_count() - 1, key = identity_.result_columns[0];
        if (store_.IsNull(last, key)) detail::ThrowOwn(context_, language::Say(texts::kNullInKey));
        Close();
        Execute(chunks_->After(store_.Get(last, key).AsInteger()));
      }
    } catch (const Error& e) {
      // Only a refusal to convert (07006, 22003, 22018, ...): any other
      // failure is the run's.
      const std::string& sqlstate = e.sqlstate();
      if (!read_first_ || !(sqlstate == "07006" || sqlstate.starts_with("22"))) throw;
      return true;
    }
  }

  // SQLite, read first: should a column hold anything but integers, those
  // values may have been read wrongly; they are dropped, and the selection
  // read again with that column's quote(), in the same read transaction.
  void RereadWhereNotIntegers(bool refused) {
    integer_columns_ = detail::IntegerColumns(connection_, std::string(source_), statement_, all_columns_, context_);
    if (!refused && std::find(integer_columns_.begin(), integer_columns_.end(), false) == integer_columns_.end()) {
      return;
    }
    Close();
    text_ = detail::SelectStatement::WithExtraColumns(source_, statement_.select_list_end, WithCompanions());
    Execute(text_);
    Describe();
    store_.FetchAll(select_, context_, kBlockRows);
  }

  const detail::ConnectionState& connection_;
  std::string_view source_;
  const detail::SelectStatement& statement_;
  const detail::RowIdentity& identity_;
  detail::ColumnStore& store_;
  detail::Context& context_;
  const bool dynamic_;     // SQLite: what each column holds is learnt from the rows
  const bool read_first_;  // SQLite with 64-bit integers: the rows first, what they hold after
  std::optional<detail::ReadTransaction> snapshot_;
  std::optional<detail::KeyChunks> chunks_;
  std::vector<bool> integer_columns_;
  std::vector<std::string> all_columns_;  // SQLite: the select list's names, then the identity columns added
  std::string text_;                      // the selection with the columns added
  detail::Handle select_;
};

// The names IdentityColumns() gives: the key or row id columns (the
// selected columns, for an identity of values), then the proof's.
std::vector<std::string> IdentityNames(const detail::SelectStatement& statement, const detail::RowIdentity& identity) {
  std::vector<std::string> names;
  const auto& columns = identity.kind == detail::RowIdentity::Kind::kAllValues ? statement.columns : identity.where_names;
  for (const std::string& column : columns) names.emplace_back(detail::WithoutEnclosingQuotes(column));
  if (identity.proof == detail::RowIdentity::Proof::kVersion) names.emplace_back("xmin");
  if (identity.proof == detail::RowIdentity::Proof::kDigest) names.emplace_back(kDigestName);
  return names;
}

// A driver may describe a column of a converting type (MariaDB's SET and
// ENUM) as plain text: the catalog's type name is taken too.
void AddCatalogTypeNames(const detail::ConnectionState& connection, const detail::SelectStatement& statement,
                         detail::ColumnStore& store, const detail::Context& context) {
  for (const auto& [column, type] : detail::CatalogTypeNames(connection, statement, context)) {
    for (std::size_t i = 0; i < statement.columns.size(); ++i) {
      if (detail::SameColumnName(store.description(i).name, column)) store.AddTypeName(i, type);
    }
  }
}

}  // namespace

void Recordset::Open(std::string_view source, Connection& active_connection, int cursor_type, int lock_type,
                     int options) {
  auto state = std::make_unique<State>();
  state->source = std::string(source);
  detail::Context context{language::Say(texts::kOpenRecordset), "", state->source, ""};
  if (state_) detail::ThrowOwn(context, language::Say(texts::kRecordsetAlreadyOpen));
  if (cursor_type != kOpenKeyset || lock_type != kLockOptimistic || options != kCmdUnspecified) {
    detail::ThrowOwn(context, language::Say(texts::kOnlyKeysetCursor, {std::to_string(cursor_type),
                                                                       std::to_string(lock_type),
                                                                       std::to_string(options)}));
  }
  if (!active_connection.IsOpen()) detail::ThrowOwn(context, language::Say(texts::kConnectionNotOpen));
  const detail::ConnectionState& connection = detail::StateOf(active_connection);
  state->driver = connection.driver.Description();
  context.driver = state->driver;

  std::string why;
  auto statement = detail::SelectStatement::Parse(source, &why);
  if (!statement) detail::ThrowOwn(context, language::Say(texts::kNotWritableRowByRow, {why}));
  state->statement = std::move(*statement);
  context.table = state->statement.table;

  // Where the engine carries the wait bounds in a transaction, the catalog
  // look-ups and the selection's read run in one, which ends before the
  // first write; where the session carries them, for as long as the Open.
  detail::SessionBounds session_bounds(connection, context);
  detail::BoundedTransaction bounded(connection, context, language::Say(texts::kReadTransaction));
  state->identity = detail::FindRowIdentity(connection, state->statement, context);
  SelectionReader reader(connection, source, state->statement, state->identity, state->store, context);
  reader.Read();
  bounded.End();
  if (reader.dynamic()) {
    detail::LearnAffinities(connection, state->statement.table, state->store, context);
  } else {
    AddCatalogTypeNames(connection, state->statement, state->store, context);
  }
#if defined(__GLIBC__)
  // Where a driver read the whole result into memory (MariaDB's for a
  // selection without a one-column integer key) it frees it with the
  // statement; glibc would keep those pages (about 60 bytes a row) for the
  // rest of the run. Give them back now.
  malloc_trim(0);
#endif

  const std::size_t visible = state->statement.columns.size();
  state->identity_names = IdentityNames(state->statement, state->identity);
  state->pending.assign(visible, std::nullopt);
  state->writer.emplace(connection, state->statement, state->identity);
  state->update_context = state->ContextFor(language::Say(texts::kUpdateCurrentRow));
  state->connection = &connection;

  FieldList fields;
  fields.table_ = state->statement.table;
  for (std::size_t i = 0; i < visible; ++i) {
    fields.fields_.push_back(Field(this, i, state->store.description(i).name));
  }
  fields_ = std::move(fields);
  state_ = std::move(state);
}

std::int32_t Recordset::RecordCount() const {
  return static_cast<std::int32_t>(OpenState(language::Say(texts::kRecordCount)).store.row_count());
}

bool Recordset::Eof() const {
  const State& state = OpenState(language::Say(texts::kEof));
  return state.row >= state.store.row_count();
}

FieldList& Recordset::Fields() {
  OpenState(language::Say(texts::kFields));
  return fields_;
}

odbc::Value Recordset::CurrentValue(std::size_t index) const {
  const State& state = OpenState(language::Say(texts::kReadAField));
  if (state.row >= state.store.row_count()) {
    detail::ThrowOwn(state.ContextFor(language::Say(texts::kReadField, {fields_.fields_[index].Name()})),
                     language::Say(texts::kNoCurrentRow));
  }
  if (state.pending[index]) return *state.pending[index];
  return state.store.Get(state.row, index);
}

void Recordset::SetPending(std::size_t index, const odbc::Value& value, const std::string* source_name) {
  State& state = OpenState(language::Say(texts::kWriteAField));
  // The error texts are made only on the way out: this runs for every row.
  auto fail = [&](std::string why, Error::Kind kind) {
    try {
      detail::ThrowOwn(state.ContextFor(language::Say(texts::kWriteField, {fields_.fields_[index].Name()})),
                       std::move(why), kind);
    } catch (const Error& e) {
      if (state.row < state.store.row_count()) throw e.WithRow(DescribeCurrentRow());
      throw;
    }
  };
  if (state.row >= state.store.row_count()) fail(language::Say(texts::kNoCurrentRow), Error::Kind::kOther);
  const detail::ColumnDescription& column = state.store.description(index);
  std::optional<odbc::Value> converted = detail::ConvertForColumn(value, column);
  if (!converted) {
    std::string why;
    detail::ConvertForColumn(value, column, &why);
    fail(source_name ? language::Say(texts::kRowCannotTakeOf,
                                     {DescribeCurrentRow(), value.ToString(), *source_name, column.name, why})
                     : language::Say(texts::kRowCannotTake, {DescribeCurrentRow(), value.ToString(), column.name, why}),
         Error::Kind::kInexactValue);
  }
  state.pending[index] = std::move(converted);
  state.has_pending = true;
}

// "Id = 5", or the row's selected values where it has no identity.
std::string Recordset::DescribeCurrentRow() const {
  const State& state = *state_;
  std::string text;
  auto add = [&](const std::string& name, std::size_t column) {
    if (!text.empty()) text += ", ";
    text += std::string(detail::WithoutEnclosingQuotes(name)) + " = " + state.store.Get(state.row, column).ToString();
  };
  if (state.identity.kind == detail::RowIdentity::Kind::kAllValues) {
    for (std::size_t i = 0; i < state.statement.columns.size(); ++i) add(state.statement.columns[i], i);
  } else {
    for (std::size_t k = 0; k < state.identity.result_columns.size(); ++k) {
      add(state.identity.where_names[k], state.identity.result_columns[k]);
    }
  }
  return text;
}

void Recordset::Update() {
  State& state = OpenState(language::Say(texts::kUpdateRecordset));
  state.last_update_held = false;
  if (!state.has_pending) return;
  const detail::Context& context = state.update_context;
  try {
    if (state.connection->database_read_only) {
      detail::ThrowOwn(context, language::Say(texts::kDatabaseReadOnly), Error::Kind::kReadOnly);
    }
    // The row is saved at once, in its own transaction where that carries
    // the wait bounds; where its statements carry them, each in its own.
    std::optional<detail::BoundedTransaction> bounded;
    if (state.connection->statement_bounds.empty()) {
      bounded.emplace(*state.connection, context, language::Say(texts::kRowTransaction));
    }
    state.last_update_held = !state.writer->Write(state.row, state.pending, state.store, context);
    if (bounded) bounded->End();
  } catch (const Error& e) {
    throw e.WithRow(DescribeCurrentRow());
  }
  state.DiscardPending();
}

void Recordset::MoveNext() {
  State& state = OpenState(language::Say(texts::kMoveNext));
  if (state.row >= state.store.row_count()) {
    detail::ThrowOwn(state.ContextFor(language::Say(texts::kMoveNext)), language::Say(texts::kWalkAtEnd));
  }
  Update();
  ++state.row;
}

const std::vector<std::string>& Recordset::IdentityColumns() const {
  return OpenState(language::Say(texts::kIdentityColumns)).identity_names;
}

bool Recordset::UpdateFoundValuesHeld() const {
  return OpenState(language::Say(texts::kUpdateFoundValuesHeld)).last_update_held;
}

bool Recordset::IdentityIsValues() const {
  return OpenState(language::Say(texts::kIdentityIsValues)).identity.kind == detail::RowIdentity::Kind::kAllValues;
}

odbc::Value Recordset::IdentityValue(std::size_t k) const {
  const State& state = OpenState(language::Say(texts::kIdentityValue));
  if (state.row >= state.store.row_count() || k >= state.identity_names.size()) {
    detail::ThrowOwn(state.ContextFor(language::Say(texts::kIdentityValue)), language::Say(texts::kNoSuchIdentity));
  }
  const auto& identity = state.identity;
  const bool values = identity.kind == detail::RowIdentity::Kind::kAllValues;
  const std::size_t located = values ? state.statement.columns.size() : identity.result_columns.size();
  if (k < located) return state.store.Get(state.row, values ? k : identity.result_columns[k]);
  if (identity.proof == detail::RowIdentity::Proof::kVersion) return state.store.Get(state.row, identity.proof_column);
  // The digest: every selected value as it is now, then the other columns' text as read.
  std::string all;
  for (std::size_t i = 0; i < state.statement.columns.size(); ++i) AppendExact(all, state.store.Get(state.row, i));
  if (identity.has_proof_column) AppendExact(all, state.store.Get(state.row, identity.proof_column));
  return odbc::Value::FromText(Digest(all));
}

bool Recordset::IdentityProvesRow() const {
  return OpenState(language::Say(texts::kIdentityProvesRow)).identity.proof != detail::RowIdentity::Proof::kNone;
}

void Recordset::CancelUpdate() { OpenState(language::Say(texts::kCancelUpdate)).DiscardPending(); }

void Recordset::Close() {
  OpenState(language::Say(texts::kCloseRecordset));
  fields_ = FieldList();
  state_.reset();
}

}  // namespace odbc
