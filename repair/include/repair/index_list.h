#ifndef KRI_REPAIR_INDEX_LIST_H_
#define KRI_REPAIR_INDEX_LIST_H_

#include <array>
#include <string_view>

// One table to repair. A row's key counts as broken when KeyColumn holds 0 or
// is null; the repair gives it the value of the same row's SourceColumn.
// The names are plain identifiers of the Kelvarin database and go into the
// statements exactly as they stand.
struct IndexDefinition {
  std::string_view TableName;
  std::string_view SourceColumn;
  std::string_view KeyColumn;
};

// The fixed list of tables, in run order, with the database's own (partly
// irregular) capitalisation. These names are the only text that reaches the
// statements, which is why they are compiled in and never read from outside.
inline constexpr std::array<IndexDefinition, 11> IndexList{{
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

#endif  // KRI_REPAIR_INDEX_LIST_H_
