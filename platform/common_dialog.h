// The common Open dialog: GetOpenFileNameA over a Qt file dialog, with DOS paths in and out.
#pragma once

#include "platform/win32_types.h"

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

// CommDlgExtendedError codes.
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter; // pairs of zero-terminated texts (label, patterns), ended by an empty text
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex; // 1-based
    LPSTR lpstrFile;    // in: initial name or empty; out: the chosen file's full DOS path
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    LPCSTR lpTemplateName;
};

// Runs the dialog modally (the program's own messages keep being dispatched). Returns non-zero
// when a file was chosen; zero on cancel (CommDlgExtendedError 0) or on failure (non-zero code, for
// example FNERR_BUFFERTOOSMALL when the DOS path does not fit lpstrFile).
BOOL GetOpenFileNameA(OPENFILENAMEA* dialog);
DWORD CommDlgExtendedError();

// Test seam: when set, the dialog is not shown; the hook gets the request and returns the Linux
// path of the chosen file, or nullptr for a cancel. Passing nullptr restores the real dialog.
typedef const char* (*OpenFileDialogHook)(const OPENFILENAMEA* dialog);
void setOpenFileDialogHookForTesting(OpenFileDialogHook hook);
