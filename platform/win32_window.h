// Windows, the message queue, timers, input, accelerators, popup menus, cursor and message boxes:
// the Win32 calls the program uses, with their Win32 names and argument orders, over Qt Widgets.
#pragma once

#include "platform/win32_types.h"

// Window classes and windows.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
// Fails while a window of the class exists; a class name can be registered again afterwards.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
// Creates a window; the class's procedure receives WM_CREATE before the call returns. A WS_CHILD
// window lives inside its parent's client area; a WS_POPUP window with a parent is owned by it.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Sends WM_DESTROY to the window (after its children), then frees it; the handle becomes invalid.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL ShowWindow(HWND window, int showCommand);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
HWND SetFocus(HWND window);
HWND GetParent(HWND window);
BOOL ClientToScreen(HWND window, LPPOINT point);
BOOL ScreenToClient(HWND window, LPPOINT point);
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL InvalidateRect(HWND window, LPCRECT rect, BOOL erase);
// Delivers a pending WM_PAINT to the window procedure at once, bypassing the queue.
BOOL UpdateWindow(HWND window);
int GetWindowTextA(HWND window, LPSTR text, int maxCount);
BOOL SetWindowTextA(HWND window, LPCSTR text);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The message queue of the one UI thread. GetMessageA waits; it returns 0 for WM_QUIT.
BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// May be called from any thread: the message is queued on the UI thread (everything else here is
// for the UI thread only).
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT DispatchMessageA(const MSG* msg);
BOOL TranslateMessage(const MSG* msg);
DWORD GetTickCount();

// Timers deliver WM_TIMER with the timer id in wParam; one pending WM_TIMER per timer at most.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

// Accelerator tables. A virtual-key entry (FVIRTKEY) matches WM_KEYDOWN/WM_SYSKEYDOWN of its key
// with exactly its FSHIFT/FCONTROL/FALT state; a character entry matches WM_CHAR of its code.
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// Sends WM_COMMAND (high word 1) to the window for a matching message and returns non-zero.
int TranslateAcceleratorA(HWND window, HACCEL table, LPMSG msg);
short GetKeyState(int virtualKey);

// Popup menus. "&" marks a mnemonic; the text after "\t" is the accelerator column.
HMENU CreatePopupMenu();
HMENU CreateMenu();
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text);
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text);
BOOL EnableMenuItem(HMENU menu, UINT idOrPosition, UINT enable);
int GetMenuItemCount(HMENU menu);
int GetMenuStringA(HMENU menu, UINT idOrPosition, LPSTR text, int maxCount, UINT flags);
UINT GetMenuState(HMENU menu, UINT idOrPosition, UINT flags);
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// Runs the menu modally (the program's messages keep being dispatched); the chosen item is
// posted to the owner as WM_COMMAND, or returned with TPM_RETURNCMD.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, LPCRECT rect);
BOOL DestroyMenu(HMENU menu);

// Cursor.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
// Adds one (show) or subtracts one (hide) from the display counter; the cursor shows at >= 0.
int ShowCursor(BOOL show);

// Icons and other resources.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HMODULE GetModuleHandleA(LPCSTR name);

// System.
int GetSystemMetrics(int index);
// Modal box (the program's messages keep being dispatched); returns IDOK, IDYES, ...
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
BOOL MessageBeep(UINT type);
// The DOS path of the running program file in double quotes, then a space and the arguments.
LPSTR GetCommandLineA();
void Sleep(DWORD ms);
