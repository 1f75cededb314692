#ifndef KRI_TESTS_REPAIR_KELVARIN_TABLES_H_
#define KRI_TESTS_REPAIR_KELVARIN_TABLES_H_

// The eleven tables of the Kelvarin database the program repairs, in run
// order, written out here as the operators' manual lists them, so that the
// tests compare the program's own list (repair/index_list.h) with them
// rather than with itself.

#include <array>

namespace kri_test {

struct KelvarinTable {
  const char* table;
  const char* source;
  const char* key;
};

inline constexpr std::array<KelvarinTable, 11> kKelvarinTables{{
    {"tblDocument", "Id", "DocId"},
    {"tblDossierDbRelation", "DossierId", "DbRelId"},
    {"tbldossierReference", "Id", "RefId"},
    {"tblDossierRefTabs", "Id", "RefTabId"},
    {"tblDossierRelations", "Id", "RelId"},
    {"tblDossierTabs", "Id", "TabId"},
    {"tbldossierTypes", "Id", "TypeId"},
    {"tblScreens", "Id", "ScreenId"},
    {"tblscreenSettings", "Id", "ScreenSettingsId"},
    {"tblTree", "Id", "TreeId"},
    {"tblTreeItem", "Id", "TreeItemId"},
}};

}  // namespace kri_test

#endif  // KRI_TESTS_REPAIR_KELVARIN_TABLES_H_
