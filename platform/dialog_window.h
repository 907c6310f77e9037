// Dialog boxes and their controls: the Win32 dialog calls (GetDlgItem, SetDlgItemTextA,
// CheckRadioButton, SendDlgItemMessageA ...) with their Win32 names, argument orders and message
// values, over Qt widgets built from a dialog template (platform/dialog_template.h).
// Dialogs exist only inside a property sheet (platform/property_sheet.h); their handles and those
// of their controls are valid while it is open, and every call here fails on any other handle.
#pragma once

#include "platform/win32_types.h"

typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef intptr_t LONG_PTR;

constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_NOTIFY = 0x004E;

// Notification codes in the high word of WM_COMMAND's wParam.
constexpr WORD BN_CLICKED = 0;
constexpr WORD EN_CHANGE = 0x0300;

// Button messages and states.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;

// Edit messages.
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_SETREADONLY = 0x00CF;

// SetWindowLongA / GetWindowLongA offsets of a dialog.
constexpr int DWL_MSGRESULT = 0;
constexpr int DWL_DLGPROC = 4;
constexpr int DWL_USER = 8;

// The header of a WM_NOTIFY lParam.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
typedef NMHDR* LPNMHDR;

// The control with the id, or nullptr.
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
// Texts are single-byte text in the program's code page (UTF-8 here), as the "A" calls take.
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
// Copies at most maxCount - 1 bytes and a zero; returns the bytes copied without the zero.
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// The leading decimal number of the control's text; translated (may be null) is FALSE when the
// text does not start with one or it does not fit.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks check and unchecks every other button whose id lies in first..last.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
// BM_GETCHECK, BM_SETCHECK, BM_CLICK, WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH, EM_SETSEL,
// EM_LIMITTEXT and EM_SETREADONLY; 0 for other messages and unknown controls.
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// For dialogs and their controls.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
// DWL_MSGRESULT (the result of WM_NOTIFY) and DWL_USER of a dialog; returns the previous value.
LONG SetWindowLongA(HWND dialog, int index, LONG value);
LONG GetWindowLongA(HWND dialog, int index);
// Dialog units of the dialog's font to pixels.
BOOL MapDialogRect(HWND dialog, LPRECT rect);
