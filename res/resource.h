// Resource identifiers shared by virel.rc and the code.
#pragma once
#define IDI_APP 101
#define IDM_TRAY 102
