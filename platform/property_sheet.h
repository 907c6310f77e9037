// The common controls property sheet: PropertySheetA with its header and page records, the sheet
// notifications and messages, by their Win32 names and values, over a Qt dialog with a tab bar.
// Pages are dialog templates (platform/dialog_template.h) found among the program's resources.
#pragma once

#include <functional>

#include "platform/dialog_window.h"

// Header flags.
constexpr DWORD PSH_DEFAULT = 0x00000000;
constexpr DWORD PSH_PROPTITLE = 0x00000001;
constexpr DWORD PSH_USEHICON = 0x00000002;
constexpr DWORD PSH_USEICONID = 0x00000004;
constexpr DWORD PSH_PROPSHEETPAGE = 0x00000008;
constexpr DWORD PSH_USEPSTARTPAGE = 0x00000040;
constexpr DWORD PSH_NOAPPLYNOW = 0x00000080;

// Page flags.
constexpr DWORD PSP_DEFAULT = 0x00000000;
constexpr DWORD PSP_DLGINDIRECT = 0x00000001;
constexpr DWORD PSP_USEHICON = 0x00000002;
constexpr DWORD PSP_USEICONID = 0x00000004;
constexpr DWORD PSP_USETITLE = 0x00000008;

// Notifications (WM_NOTIFY code) sent to the pages.
constexpr UINT PSN_FIRST = 0u - 200u;
constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
constexpr UINT PSN_APPLY = PSN_FIRST - 2;
constexpr UINT PSN_RESET = PSN_FIRST - 3;
constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;
// PSN_APPLY results (DWL_MSGRESULT).
constexpr LONG PSNRET_NOERROR = 0;
constexpr LONG PSNRET_INVALID = 1;
constexpr LONG PSNRET_INVALID_NOCHANGEPAGE = 2;

// Sheet messages and buttons.
constexpr UINT PSM_SETCURSEL = WM_USER + 101;
constexpr UINT PSM_CHANGED = WM_USER + 104;
constexpr UINT PSM_PRESSBUTTON = WM_USER + 112;
constexpr UINT PSM_UNCHANGED = WM_USER + 109;
constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
constexpr int PSBTN_OK = 3;
constexpr int PSBTN_APPLYNOW = 4;
constexpr int PSBTN_CANCEL = 5;

// The lParam of the sheet notifications.
struct PSHNOTIFY {
    NMHDR hdr; // hwndFrom: the sheet; code: PSN_...
    LPARAM lParam;
};

struct PROPSHEETPAGEA {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    union {
        LPCSTR pszTemplate; // MAKEINTRESOURCEA(id) of a dialog resource
        const char* pResource; // PSP_DLGINDIRECT: the template text itself, zero-terminated
    };
    union {
        HICON hIcon; // PSP_USEHICON
        LPCSTR pszIcon; // PSP_USEICONID: MAKEINTRESOURCEA(id) of an icon resource
    };
    LPCSTR pszTitle; // PSP_USETITLE; else the tab is titled by its position
    DLGPROC pfnDlgProc;
    LPARAM lParam; // given to WM_INITDIALOG
    void* pfnCallback;
    UINT* pcRefParent;
};
typedef const PROPSHEETPAGEA* LPCPROPSHEETPAGEA;

struct PROPSHEETHEADERA {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    union {
        HICON hIcon;
        LPCSTR pszIcon;
    };
    LPCSTR pszCaption;
    UINT nPages;
    union {
        UINT nStartPage;
        LPCSTR pStartPage;
    };
    LPCPROPSHEETPAGEA ppsp; // PSH_PROPSHEETPAGE: nPages page records
    void* pfnCallback;
};
typedef const PROPSHEETHEADERA* LPCPROPSHEETHEADERA;

// Shows the modal sheet (the program's messages, timers and painting keep going while it is open;
// the other windows take no input) and returns when it closes: 1 when OK or "Apply" applied a page
// that had reported a change with PropSheet_Changed, 0 when nothing was applied, -1 when the header
// is malformed or a page's template is missing or invalid. Only PSH_PROPSHEETPAGE headers are
// supported. A page is created (WM_INITDIALOG) when its tab is first shown. OK sends PSN_KILLACTIVE
// to the current page and PSN_APPLY to every created page, then closes; Cancel, Escape and the
// window's close button send PSN_QUERYCANCEL and PSN_RESET; "Apply" stays disabled until a page
// reports a change.
INT_PTR PropertySheetA(LPCPROPSHEETHEADERA header);

// The sheet messages as calls (the sheet is a platform object, not a window of the program).
void PropSheet_Changed(HWND sheet, HWND page);
void PropSheet_UnChanged(HWND sheet, HWND page);
BOOL PropSheet_SetCurSel(HWND sheet, HWND page, int index);
// The page shown, or nullptr.
HWND PropSheet_GetCurrentPageHwnd(HWND sheet);
// PSBTN_OK, PSBTN_CANCEL, PSBTN_APPLYNOW, as if the button were clicked.
void PropSheet_PressButton(HWND sheet, int button);
// The sheet a page belongs to (what GetParent gives for a page on Win32), or nullptr.
HWND propertySheetOfPage(HWND page);

// Test seam: when set, PropertySheetA calls the hook once the sheet is shown, from inside its modal
// loop, with the sheet's handle. The hook drives the real sheet (the calls above, or real Qt input
// on the widgets of platform/dialog_internal.h) and must close it. The sheet's widgets are named
// "propertySheet" (the dialog), "propertySheetTabs", "propertySheetOk", "propertySheetCancel" and
// "propertySheetApply". Passing nullptr removes the hook.
using PropertySheetHook = std::function<void(HWND sheet)>;
void setPropertySheetHookForTesting(PropertySheetHook hook);
