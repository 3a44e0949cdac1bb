// SPDX-License-Identifier: MIT
// Numbers of the utility's Windows resources and of the main window's controls.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_MAIN_WINDOW 102
#define IDR_MAINFRAME 128
#define IDD_PAGE 129
#define IDC_TAB_CONTROL 1000
#define IDC_STATUS_LINE 1001
#define IDC_LOAD_DEFAULT 1002
#define IDC_SAVE 1003
#define IDM_ABOUTBOX 0x0010
