// The program's fixed numbers, written out once for the tests that hold the
// program to them: where each resource is and what the dialog templates and
// the tray menu hold, and how the settings and key change dialogs place their
// controls (class, text, style, pixel position and size, id). They are not
// taken from res/resource.h or the program's tables, which the program itself
// uses: a number changed there fails here.
#pragma once

#include <windows.h>

#include <cstdint>

// ---- resources ----

const WORD LanguageJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);     // 1041
const WORD LanguageEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);  // 1033

// What a dialog template holds: its extended style and style, its size in
// dialog units, its font size and its number of controls; for the probe
// popups also the place and size of their one static control.
struct TemplateNumbers {
    uint32_t exStyle, style;
    int16_t cx, cy;
    uint16_t pointSize;
    int controlCount;
    int16_t staticX, staticY, staticCx, staticCy;
};

// Each resource's type, number and only language, and for the dialog
// templates what they hold.
struct FixedResource {
    const char* what;
    LPCWSTR type;
    int id;
    WORD language;
    TemplateNumbers dialog;  // dialog templates only
};

// clang-format off
const FixedResource FixedResources[] = {
    {"icon group",                         RT_GROUP_ICON, 101, LanguageJapanese,  {}},
    {"tray menu",                          RT_MENU,       102, LanguageJapanese,  {}},
    {"settings and key change dialogs",    RT_DIALOG,     106, LanguageJapanese,  {WS_EX_APPWINDOW, 0x00CA08C8, 128, 67, 9, 0, 0, 0, 0, 0}},
    {"probe popup while a probe listens",  RT_DIALOG,     107, LanguageJapanese,  {0, 0x880008C8, 150, 41, 12, 1, 0, 12, 150, 16}},
    {"probe popup when nothing was found", RT_DIALOG,     110, LanguageJapanese,  {0, 0x880008C8, 150, 40, 12, 1, 0, 16, 150, 8}},
    {"manifest",                           RT_MANIFEST,   1,   LanguageEnglishUs, {}},
    {"version information",                RT_VERSION,    1,   LanguageJapanese,  {}},
};
// clang-format on

// The probe popups' static control: WS_CHILD, WS_VISIBLE, WS_GROUP,
// SS_CENTER, and id -1.
const uint32_t PopupStaticStyle = 0x50020001;
const uint32_t PopupStaticId = 0xFFFFFFFF;

// The tray menu's popup: its commands and texts, in order.
struct MenuCommand {
    UINT id;
    const wchar_t* text;
};
const MenuCommand TrayMenuCommands[] = {
    {40006, L"キー設定(&S)"},
    {40001, L"終了(&X)"},
};

// ---- the dialogs' controls ----

struct WindowSize {
    int width, height;
};

// A control as the dialog makes it, in its tab order. text null: not
// compared (the combo boxes, the list). A combo box's height is that of its
// drop-down list, which is not where the control ends.
struct ControlLayout {
    const wchar_t* className;
    const wchar_t* text;
    DWORD style;
    int x, y, width, height;
    int id;
};

const WindowSize SettingsDialogSize = {604, 377};
// On Windows 8 and later.
// clang-format off
const ControlLayout SettingsDialogControls[] = {
    {L"Static",        L"MIDI IN デバイス(&D) :",      0x5000000C, 14,  19,  125, 17,  0},
    {L"ComboBoxEx32",  nullptr,                        0x50010003, 140, 14,  444, 200, 0},
    {L"Static",        L"MIDI OUT デバイス(&O) :",     0x5000000C, 14,  57,  125, 17,  0},
    {L"ComboBoxEx32",  nullptr,                        0x50010003, 140, 52,  444, 200, 0},
    {L"Static",        L"MIDI メッセージの種類(&T) :", 0x5000000C, 14,  95,  160, 17,  0},
    {L"ComboBoxEx32",  nullptr,                        0x50010003, 179, 91,  405, 163, 0},
    {L"SysListView32", nullptr,                        0x5001800D, 14,  129, 570, 163, 100},
    {L"Button",        L"メッセージを調べる(&M)",      0x50010000, 14,  306, 160, 28,  1000},
    {L"Button",        L"キーを変更する(&K)",          0x50010000, 188, 306, 160, 28,  1100},
    {L"Button",        L"&OK",                         0x50010000, 362, 306, 104, 28,  1200},
    {L"Button",        L"キャンセル(&C)",              0x50010000, 480, 306, 104, 28,  1300},
};
// clang-format on

// Before Windows 8 the labels get 145 pixels and the device combo boxes start
// at 160, with the same right edge: the first six controls then.
struct ControlPlace {
    int x, y, width;
};
const ControlPlace SettingsDialogPlacesBeforeWindows8[] = {
    {14, 19, 145}, {160, 14, 424}, {14, 57, 145}, {160, 52, 424}, {14, 95, 160}, {179, 91, 405},
};

const WindowSize KeyChangeDialogSize = {421, 195};
// Opened for controller 64 of the factory mapping.
// clang-format off
const ControlLayout KeyChangeDialogControls[] = {
    {L"Static",       L"MIDI メッセージ :",     0x5000000C, 14,  15,  140, 17, 0},
    {L"Static",       L"64. Hold 1",            0x5000010C, 131, 14,  270, 18, 0},
    {L"Static",       L"アサイン キー(&A) :",   0x5000000C, 14,  51,  140, 17, 0},
    {L"ComboBoxEx32", nullptr,                  0x50010003, 131, 46,  270, 0,  0},
    {L"Static",       L"スイッチ極性(&S) :",    0x5000000C, 14,  90,  140, 17, 0},
    {L"ComboBoxEx32", nullptr,                  0x50010003, 131, 85,  270, 0,  0},
    {L"Button",       L"キーを調べる(&K)",      0x50010000, 14,  124, 151, 28, 1400},
    {L"Button",       L"&OK",                   0x50010000, 179, 124, 104, 28, 1200},
    {L"Button",       L"キャンセル(&C)",        0x50010000, 297, 124, 104, 28, 1300},
};
// clang-format on
