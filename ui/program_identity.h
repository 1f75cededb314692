#ifndef KRI_UI_PROGRAM_IDENTITY_H_
#define KRI_UI_PROGRAM_IDENTITY_H_

// What the program calls itself: the title of its error report and the
// application name, and the resource path of its icon (built by resources/).
inline constexpr char kProgramTitle[] = "KelvarinRepairIndexes";
inline constexpr char kProgramIconPath[] = ":/icons/kelvarin-repair-indexes.xpm";

#endif  // KRI_UI_PROGRAM_IDENTITY_H_
