/*
 * Checks how a SELECT is outlined as offsets into its own text and how other statements are then
 * built from those offsets. Parse finds the column list, table, condition and ordering, or returns
 * nothing and fills a reason. WithExtraColumns and KeyChunks::For then take the same text together
 * with an offset from Parse, so an offset is only meaningful with the exact string that was
 * parsed. The tests work on strings alone and open no connection.
 */
#include "detail/select_statement.h"

#include "detail/key_chunks.h"

#include <gtest/gtest.h>

namespace {

TEST(SelectStatementTest, ReadsTheOutlineWithoutTouchingTheText) {
  std::string why;
  const std::string text = "select DossierId,DbRelId from tblDossierDbRelation Where DbRelId = 0  ";
  auto statement = odbc::detail::SelectStatement::Parse(text, &why);
  // ASSERT, not EXPECT: the lines below dereference the optional, which is undefined behaviour
  // when it is empty.
  ASSERT_TRUE(statement) << why;
  EXPECT_EQ(statement->columns, (std::vector<std::string>{"DossierId", "DbRelId"}));
  EXPECT_EQ(statement->table, "tblDossierDbRelation");
  // The end offset is one past the last character: here the list runs from 7 to 24, a length of
  // 17.
  EXPECT_EQ(text.substr(statement->select_list_begin, statement->select_list_end - statement->select_list_begin),
            "DossierId,DbRelId");
  // The tail starts directly after the table name, at 50, and keeps its leading space and the two
  // trailing ones.
  EXPECT_EQ(text.substr(statement->tail_begin), " Where DbRelId = 0  ");
  EXPECT_EQ(text.substr(statement->where_begin, statement->order_begin - statement->where_begin), " DbRelId = 0  ");
  // Extra names go in at the end of the list, each after a comma and exactly as given, quotes
  // included, so the columns already selected keep their positions.
  EXPECT_EQ(odbc::detail::SelectStatement::WithExtraColumns(text, statement->select_list_end, {"\"id\"", "ctid"}),
            "select DossierId,DbRelId,\"id\",ctid from tblDossierDbRelation Where DbRelId = 0  ");
}

// The condition between WHERE and ORDER BY, which other statements over the
// same rows take whole.
TEST(SelectStatementTest, FindsTheConditionBetweenWhereAndOrderBy) {
  struct Case {
    const char* text;
    const char* condition;  // null: no WHERE
    const char* order;      // from order_begin on
  };
  // ORDER BY counts only outside parentheses and quotes: the subquery's own ordering stays part of
  // the condition, as do 'order' and "order".
  const Case cases[] = {
      {"select Id from T Where DocId = 0 or DocId is null", " DocId = 0 or DocId is null", ""},
      {"select Id from T WHERE (DocId = 0) ORDER BY Id desc", " (DocId = 0) ", "ORDER BY Id desc"},
      {"select Id from T where Id in (select Id from U order by Id) order by Id", " Id in (select Id from U order by Id) ",
       "order by Id"},
      {"select Id from T where Note = 'order' and \"order\" = 1", " Note = 'order' and \"order\" = 1", ""},
      {"select Id from T order by Id", nullptr, "order by Id"},
      {"select Id from T", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    const std::string text = c.text;
    auto statement = odbc::detail::SelectStatement::Parse(text, &why);
    ASSERT_TRUE(statement) << why;
    if (c.condition == nullptr) {
      EXPECT_EQ(statement->where_begin, std::string::npos);
    } else {
      EXPECT_EQ(text.substr(statement->where_begin, statement->order_begin - statement->where_begin), c.condition);
    }
    // Without an ORDER BY, order_begin must be the text's length (16 for "select Id from T"),
    // which gives an empty string; npos would make substr throw.
    EXPECT_EQ(text.substr(statement->order_begin), c.order);
  }
}

TEST(SelectStatementTest, AcceptsAndRefuses) {
  struct Case {
    const char* text;
    bool accepted;
  };
  // A keyword refuses the statement only where it stands at the top level: union passes inside a
  // literal or a subquery, while group by after the table does not.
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

// The chunks of a selection read by its key: the statement's own condition
// kept whole in parentheses (an OR in it must not swallow the key's bound),
// or no chunks at all where the tail could not take more.
TEST(SelectStatementTest, KeyChunksKeepTheConditionWholeOrAreNotMade) {
  struct Case {
    const char* text;
    const char* first;  // empty: no chunks
    const char* after_7;
  };
  // With DocId = 0 or DocId is null left bare, AND would bind to the second half alone, and a row
  // with DocId 0 and Id 3 would come back after key 7.
  const Case cases[] = {
      {"select Id,DocId from tblDocument Where DocId = 0  ",
       "select Id,DocId from tblDocument WHERE ( DocId = 0  ) ORDER BY Id LIMIT 100",
       "select Id,DocId from tblDocument WHERE ( DocId = 0  ) AND Id > 7 ORDER BY Id LIMIT 100"},
      {"select Id,DocId from tblDocument where DocId = 0 or DocId is null",
       "select Id,DocId from tblDocument WHERE ( DocId = 0 or DocId is null) ORDER BY Id LIMIT 100",
       "select Id,DocId from tblDocument WHERE ( DocId = 0 or DocId is null) AND Id > 7 ORDER BY Id LIMIT 100"},
      {"select Id,DocId from tblDocument", "select Id,DocId from tblDocument ORDER BY Id LIMIT 100",
       "select Id,DocId from tblDocument WHERE Id > 7 ORDER BY Id LIMIT 100"},
      {"select Id,DocId from tblDocument Where DocId = 0 ORDER BY DocId", "", ""},
      {"select Id,DocId from tblDocument Where DocId = 0 LIMIT 5", "", ""},
      {"select Id,DocId from tblDocument Where DocId = 0 -- a comment", "", ""},
      {"select Id,DocId from tblDocument ORDER BY Id", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    auto statement = odbc::detail::SelectStatement::Parse(c.text, &why);
    // Tails with LIMIT or a comment must still parse; it is KeyChunks::For that turns them down.
    ASSERT_TRUE(statement) << why;
    auto chunks = odbc::detail::KeyChunks::For(c.text, statement->tail_begin, "Id", 100);
    ASSERT_EQ(chunks.has_value(), *c.first != '\0');
    if (!chunks) continue;
    EXPECT_EQ(chunks->First(), c.first);
    // The bound is strict, so the row with key 7, already read, does not come again; First has no
    // bound, so negative keys are not skipped.
    EXPECT_EQ(chunks->After(7), c.after_7);
  }
}

TEST(SelectStatementTest, SameColumnNameIgnoresEnclosingQuotesAndCase) {
  EXPECT_TRUE(odbc::detail::SameColumnName("DocId", "docid"));
  EXPECT_TRUE(odbc::detail::SameColumnName("\"Id\"", "id"));
  // Names are compared whole: Id is also the end of DocId, so a suffix match would wrongly pass.
  EXPECT_FALSE(odbc::detail::SameColumnName("Id", "DocId"));
}

}  // namespace
