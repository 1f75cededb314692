#ifndef KRI_TESTS_REPAIR_SCRIPTED_DATA_H_
#define KRI_TESTS_REPAIR_SCRIPTED_DATA_H_

// A scripted stand-in for the data layer, for what no real driver can be
// made to do: a record count of -1, or a failure at an exact call. It
// answers each Open from a script of selections and writes every call that
// acts (not the getters RecordCount, EOF and Fields.Item, whose number of
// reads is no part of the repair's contract) into one log shared with a
// RecordingView, so the order of all calls shows.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace scripted {

struct Selection {
  std::int32_t record_count = 0;
  std::vector<std::pair<std::string, std::string>> rows;  // (source, key) values as text
};

struct Script {
  std::map<std::string, Selection> selections;  // by statement text; unlisted ones are empty
  std::string fail_at;                          // a log entry at whose fail_occurrence-th time to throw
  int fail_occurrence = 1;
  std::vector<std::string> log;

  void Log(const std::string& entry) {
    log.push_back(entry);
    if (entry == fail_at && --fail_occurrence == 0) throw std::runtime_error("scripted failure at " + entry);
  }
};
inline Script* script = nullptr;

class Connection {
 public:
  ~Connection() { script->Log("Connection released"); }
  void Open(const std::string& source, const std::string& user, const std::string&, int options) {
    script->Log("Connection.Open " + source + " user '" + user + "' options " + std::to_string(options));
  }
  void Close() { script->Log("Connection.Close"); }
};

class Recordset;

class Field {
 public:
  Field(Recordset* owner, std::size_t column) : owner_(owner), column_(column) {}
  void SetValue(const Field& source);

 private:
  Recordset* owner_;
  std::size_t column_;
};

class Fields {
 public:
  explicit Fields(Recordset* owner) : source_(owner, 0), key_(owner, 1) {}
  Field& Item(std::string_view name) { return name == source_name ? source_ : key_; }
  std::string source_name;  // the first column of the statement's select list

 private:
  Field source_, key_;
};

class Recordset {
 public:
  Recordset() { script->Log("Recordset created"); }
  ~Recordset() { script->Log("Recordset released"); }
  void Open(const std::string& source, Connection&, int cursor, int lock, int options) {
    script->Log("Recordset.Open " + source + " " + std::to_string(cursor) + " " + std::to_string(lock) + " " +
                std::to_string(options));
    auto found = script->selections.find(source);
    selection_ = found == script->selections.end() ? Selection{} : found->second;
    row_ = 0;
    fields_.source_name = source.substr(7, source.find(',') - 7);  // after "select "
  }
  std::int32_t RecordCount() const { return selection_.record_count; }
  bool Eof() const { return row_ >= selection_.rows.size(); }
  scripted::Fields& Fields() { return fields_; }
  void Update() { script->Log("Update"); }
  void MoveNext() {
    script->Log("MoveNext");
    ++row_;
  }
  void Close() { script->Log("Recordset.Close"); }

 private:
  friend class Field;
  Selection selection_;
  std::size_t row_ = 0;
  scripted::Fields fields_{this};
};

inline void Field::SetValue(const Field& source) {
  const auto& row = owner_->selection_.rows.at(owner_->row_);
  script->Log("Set " + std::string(column_ == 0 ? row.first : row.second) + " := " +
              (source.column_ == 0 ? row.first : row.second));
}

}  // namespace scripted

#endif  // KRI_TESTS_REPAIR_SCRIPTED_DATA_H_
