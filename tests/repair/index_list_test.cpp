// The program's fixed facts, written out: the eleven tables in their order
// with their source and key columns, the two selections each table is read
// with (character for character, the zero test's two trailing blanks
// included), and the demo's copy of the list (scripts/demo/tables.txt).

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "demo_tables.h"
#include "kelvarin_tables.h"
#include "repair/index_list.h"
#include "repair/index_repair.h"

namespace {

// Holds the table list against literals, position by position, so a moved, renamed or missing
// entry fails at its own index. The first and last tests measure against kKelvarinTables, while
// the middle one carries its own array of selections, so a change to the list has to be made in
// both places. The tests share no state and open no database.
TEST(IndexListTest, IsTheElevenKelvarinTablesInRunOrderWithTheirSourceAndKeyColumns) {
  // The loop indexes both lists with the same i, so unequal sizes must end the test here, before
  // the longer one leads past the end of the shorter.
  ASSERT_EQ(IndexList.size(), kri_test::kKelvarinTables.size());
  for (std::size_t i = 0; i < IndexList.size(); ++i) {
    const kri_test::KelvarinTable& expected = kri_test::kKelvarinTables[i];
    SCOPED_TRACE("table " + std::to_string(i + 1) + ", " + expected.table);
    EXPECT_EQ(IndexList[i].TableName, expected.table);
    EXPECT_EQ(IndexList[i].SourceColumn, expected.source);
    EXPECT_EQ(IndexList[i].KeyColumn, expected.key);
  }
}

TEST(IndexListTest, EachTableIsReadWithItsZeroKeySelectionThenItsNullKeySelection) {
  // The rows follow IndexList's order, because the loop below pairs them by index: column 0 is the
  // zero key selection, column 1 the null key one.
  const char* const selections[11][2] = {
      {"select Id,DocId from tblDocument Where DocId = 0  ", "select Id,DocId from tblDocument Where DocId is null"},
      {"select DossierId,DbRelId from tblDossierDbRelation Where DbRelId = 0  ",
       "select DossierId,DbRelId from tblDossierDbRelation Where DbRelId is null"},
      {"select Id,RefId from tbldossierReference Where RefId = 0  ",
       "select Id,RefId from tbldossierReference Where RefId is null"},
      {"select Id,RefTabId from tblDossierRefTabs Where RefTabId = 0  ",
       "select Id,RefTabId from tblDossierRefTabs Where RefTabId is null"},
      {"select Id,RelId from tblDossierRelations Where RelId = 0  ",
       "select Id,RelId from tblDossierRelations Where RelId is null"},
      {"select Id,TabId from tblDossierTabs Where TabId = 0  ", "select Id,TabId from tblDossierTabs Where TabId is null"},
      {"select Id,TypeId from tbldossierTypes Where TypeId = 0  ",
       "select Id,TypeId from tbldossierTypes Where TypeId is null"},
      {"select Id,ScreenId from tblScreens Where ScreenId = 0  ",
       "select Id,ScreenId from tblScreens Where ScreenId is null"},
      {"select Id,ScreenSettingsId from tblscreenSettings Where ScreenSettingsId = 0  ",
       "select Id,ScreenSettingsId from tblscreenSettings Where ScreenSettingsId is null"},
      {"select Id,TreeId from tblTree Where TreeId = 0  ", "select Id,TreeId from tblTree Where TreeId is null"},
      {"select Id,TreeItemId from tblTreeItem Where TreeItemId = 0  ",
       "select Id,TreeItemId from tblTreeItem Where TreeItemId is null"},
  };
  // The array has eleven fixed rows. A longer list would read past it, and a shorter one would
  // leave rows unchecked.
  ASSERT_EQ(IndexList.size(), 11u);
  for (std::size_t i = 0; i < IndexList.size(); ++i) {
    SCOPED_TRACE(std::string(IndexList[i].TableName));
    EXPECT_EQ(ZeroKeySelection(IndexList[i]), selections[i][0]);
    EXPECT_EQ(NullKeySelection(IndexList[i]), selections[i][1]);
  }
  // This measures the expected literal and not the built text: 48 characters up to the zero, then
  // two blanks. It fails if an editor trims the blanks inside the literal.
  EXPECT_EQ(std::string(selections[0][0]).size(), 50u) << "the two trailing blanks";
}

// The demo's summary and the end-to-end tests read the list from there.
TEST(IndexListTest, TheDemosTableListIsTheSame) {
  std::istringstream file(kri_test::kDemoTablesText);
  std::string line;
  std::size_t i = 0;
  while (std::getline(file, line)) {
    // Skipped lines leave i as it is, so i counts table lines only.
    if (line.empty() || line[0] == '#') continue;
    // Must come before the next line, which indexes with i and then advances it.
    ASSERT_LT(i, kri_test::kKelvarinTables.size()) << "a twelfth table: " << line;
    const kri_test::KelvarinTable& expected = kri_test::kKelvarinTables[i++];
    // The whole line is compared, as in "tblDocument Id DocId": a second blank between the names
    // or one at the end fails.
    EXPECT_EQ(line, std::string(expected.table) + " " + expected.source + " " + expected.key);
  }
  // The loop alone would pass on a list that stops early; the final count catches that.
  EXPECT_EQ(i, kri_test::kKelvarinTables.size());
}

}  // namespace
