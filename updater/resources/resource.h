// Resource ids of the updater. The control ids are the DialogControl values
// of updater/window_system.h, which checks that they agree. Plain defines:
// the resource compiler reads this file too.
#pragma once

#define IDD_UPDATER 101
#define IDI_UPDATER 101

#define IDC_STATUS_TEXT 1000
#define IDC_YES 1001
#define IDC_NO 1002
#define IDC_PROGRESS 1006
#define IDC_CANCEL_DOWNLOAD 1010
