#include "detail/select_statement.h"

#include <gtest/gtest.h>

namespace {

TEST(SelectStatementTest, ReadsTheOutlineWithoutTouchingTheText) {
  std::string why;
  const std::string text = "select DossierId,DbRelId from tblDossierDbRelation Where DbRelId = 0  ";
  auto statement = odbc::detail::SelectStatement::Parse(text, &why);
  ASSERT_TRUE(statement) << why;
  EXPECT_EQ(statement->columns, (std::vector<std::string>{"DossierId", "DbRelId"}));
  EXPECT_EQ(statement->table, "tblDossierDbRelation");
  EXPECT_EQ(text.substr(statement->select_list_begin, statement->select_list_end - statement->select_list_begin),
            "DossierId,DbRelId");
  EXPECT_EQ(text.substr(statement->tail_begin), " Where DbRelId = 0  ");
  EXPECT_EQ(odbc::detail::SelectStatement::WithExtraColumns(text, statement->select_list_end, {"\"id\"", "ctid"}),
            "select DossierId,DbRelId,\"id\",ctid from tblDossierDbRelation Where DbRelId = 0  ");
}

TEST(SelectStatementTest, AcceptsAndRefuses) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"select Id,DocId from tblDocument Where DocId is null", true},
      {"SELECT \"Id\", `DocId` FROM main.tblDocument WHERE DocId = 0 ORDER BY Id", true},
      {"select Id from tblDocument where Note = 'union; group'", true},
      {"select Id from tblDocument where Id in (select Id from tblTree union select 1)", true},
      {"select Id", false},
      {"select * from tblDocument", false},
      {"select distinct Id from tblDocument", false},
      {"select count(Id) from tblDocument", false},
      {"select Id from tblDocument d", false},
      {"select Id from tblDocument join tblTree on 1=1", false},
      {"select Id from tblDocument group by Id", false},
      {"select Id from tblDocument where Id = 1 for update", false},
      {"select Id from tblDocument where Note = 'open", false},
      {"update tblDocument set DocId = Id", false},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(odbc::detail::SelectStatement::Parse(c.text, &why).has_value(), c.accepted) << c.text << ": " << why;
  }
}

TEST(SelectStatementTest, SameColumnNameIgnoresEnclosingQuotesAndCase) {
  EXPECT_TRUE(odbc::detail::SameColumnName("DocId", "docid"));
  EXPECT_TRUE(odbc::detail::SameColumnName("\"Id\"", "id"));
  EXPECT_FALSE(odbc::detail::SameColumnName("Id", "DocId"));
}

}  // namespace
