#include "repair/index_repair.h"

namespace {

std::string Selection(const IndexDefinition& index, std::string_view test) {
  std::string text = "select ";
  text += index.SourceColumn;
  text += ",";
  text += index.KeyColumn;
  text += " from ";
  text += index.TableName;
  text += " Where ";
  text += index.KeyColumn;
  text += test;
  return text;
}

}  // namespace

// The two trailing blanks of the zero test belong to the statement text.
std::string ZeroKeySelection(const IndexDefinition& index) { return Selection(index, " = 0  "); }

std::string NullKeySelection(const IndexDefinition& index) { return Selection(index, " is null"); }
