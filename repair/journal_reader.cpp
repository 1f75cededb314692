// Reading a journal back, for an undo: CSV records with the spreadsheet
// guard taken off, each value exactly as it was written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "repair/journal.h"

namespace {

constexpr const char* kProgram = "KelvarinRepairIndexes";

std::string ErrorText(int error) { return std::strerror(error); }

// One CSV record from text at *at; false at the end. *complete is false
// where the text ends inside the record, without its line end.
bool NextRecord(const std::string& text, std::size_t* at, std::vector<std::string>* fields, bool* complete) {
  fields->clear();
  std::size_t i = *at;
  if (i >= text.size()) return false;
  std::string field;
  bool quoted = false;
  *complete = false;
  while (i < text.size()) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          i += 2;
          continue;
        }
        quoted = false;
      } else {
        field += c;
      }
      ++i;
      continue;
    }
    if (c == '"' && field.empty()) {
      quoted = true;
      ++i;
    } else if (c == ',') {
      fields->push_back(std::move(field));
      field.clear();
      ++i;
    } else if (c == '\r' || c == '\n') {
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      *complete = true;
      break;
    } else {
      field += c;
      ++i;
    }
  }
  fields->push_back(std::move(field));
  for (std::string& f : *fields) {
    if (!f.empty() && f[0] == '\'') f.erase(0, 1);
  }
  *at = i;
  return true;
}

}  // namespace

JournalContents ReadJournal(const std::string& path) {
  std::FILE* file = nullptr;
#ifdef _WIN32
  file = _wfopen(std::filesystem::path(std::u8string(path.begin(), path.end())).c_str(), L"rb");
#else
  file = std::fopen(path.c_str(), "rb");
#endif
  if (!file) throw JournalError("The journal " + path + " cannot be read (" + ErrorText(errno) + ").");
  std::string text;
  char chunk[1 << 16];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
  std::fclose(file);

  JournalContents contents;
  std::vector<std::string> f;
  std::size_t at = 0;
  int line = 0;
  bool complete = false;
  JournalContents::Table* table = nullptr;
  auto fail = [&](const std::string& why) -> void {
    throw JournalError("The journal " + path + " cannot be undone: line " + std::to_string(line) + " " + why + ".");
  };
  auto value = [&](const std::string& text, odbc::Value* v) {
    if (!ParseJournalValue(text, v)) fail("holds " + text + ", which is no value of a journal");
  };
  while (NextRecord(text, &at, &f, &complete)) {
    ++line;
    if (!complete) break;  // cut short by a killed writer
    const std::string& kind = f[0];
    if (line == 1) {
      if (f.size() != 3 || kind != "journal" || f[1] != kProgram) fail("is not the first line of a journal");
      if (f[2] != "1") fail("names format " + f[2] + ", which this program cannot read");
      continue;
    }
    if (contents.complete) fail("follows the end record");
    if (kind == "time" && f.size() >= 2) {
      contents.time = f[1];
    } else if (kind == "action" && f.size() >= 2) {
      contents.action = f[1];
    } else if (kind == "data source" && f.size() >= 2) {
      contents.data_source = f[1];
    } else if (kind == "dbms" && f.size() >= 2) {
      contents.dbms_name = f[1];
    } else if (kind == "database") {
      if (contents.has_database) fail("is a second database record");
      if (f.size() % 2 != 1) fail("is no database record: its fields do not come in pairs of a name and a value");
      contents.has_database = true;
      for (std::size_t k = 1; k + 1 < f.size(); k += 2) contents.database.emplace_back(f[k], f[k + 1]);
    } else if (kind == "table") {
      if (f.size() < 7 || (f[5] != "values" && f[5] != "key")) fail("is no table record");
      JournalContents::Table t;
      t.name = f[1];
      t.key_column = f[2];
      t.identity_is_values = f[5] == "values";
      t.identity_columns.assign(f.begin() + 6, f.end());
      contents.tables.push_back(std::move(t));
      table = &contents.tables.back();
    } else if (kind == "row") {
      if (!table || f[1] != table->name) fail("is a row outside its table's records");
      if (f.size() != 4 + table->identity_columns.size()) fail("does not have the fields its table's record names");
      JournalContents::Row row;
      row.line = line;
      value(f[2], &row.old_key);
      value(f[3], &row.new_key);
      row.identity.resize(table->identity_columns.size());
      for (std::size_t k = 0; k < row.identity.size(); ++k) value(f[4 + k], &row.identity[k]);
      table->rows.push_back(std::move(row));
    } else if (kind == "end") {
      contents.complete = true;
      contents.outcome = f.size() >= 2 ? f[1] : "";
      contents.outcome_text = f.size() >= 3 ? f[2] : "";
    }
    // program, user, values, driver, done, left: for the reader.
  }
  if (line == 0) throw JournalError("The journal " + path + " is empty.");
  return contents;
}
