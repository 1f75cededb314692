#ifndef KRI_UI_WIN32_RESOURCE_H_
#define KRI_UI_WIN32_RESOURCE_H_

// Resource ids of the window's dialog template (frm_repair_indexes.rc) and
// its code. Plain #defines only: the resource compiler reads this file too.

// The program icon of resources/KelvarinRepairIndexes.rc.
#define IDI_PROGRAM 1

#define IDD_FRM_REPAIR_INDEXES 100
#define IDC_CMD_START 1001
#define IDC_PRG_BAR 1002
#define IDC_LBL_INDEX_NAME 1003
#define IDC_LBL_TEXT 1004

// The error box (error_box.h); its button is IDOK.
#define IDD_FAILURE_BOX 101
#define IDC_FAILURE_ICON 1101
#define IDC_FAILURE_TEXT 1102

#endif  // KRI_UI_WIN32_RESOURCE_H_
