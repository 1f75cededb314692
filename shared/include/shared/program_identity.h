#ifndef KRI_SHARED_PROGRAM_IDENTITY_H_
#define KRI_SHARED_PROGRAM_IDENTITY_H_

namespace ui {

// What the program calls itself: its application name and the title of its
// error report.
inline constexpr char kProgramTitle[] = "KelvarinRepairIndexes";

}  // namespace ui

#endif  // KRI_SHARED_PROGRAM_IDENTITY_H_
