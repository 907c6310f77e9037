// A recording window class for the window, input and menu tests: every message its windows get
// is kept in order, and WM_PAINT validates the window as a program's painting would.
#pragma once

#include <string>
#include <vector>

#include "platform/win32_gdi.h"
#include "platform/win32_window.h"

struct SeenMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<SeenMessage>& seenMessages()
{
    static std::vector<SeenMessage> seen;
    return seen;
}

inline LRESULT recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    seenMessages().push_back({ window, message, wParam, lParam });
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

inline const char* recordingClass()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA windowClass {};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = recordingProcedure;
        windowClass.hbrBackground = CreateSolidBrush(RGB(0, 6, 0));
        windowClass.lpszClassName = "RECORDING";
        registered = RegisterClassA(&windowClass) != 0;
    }
    return "RECORDING";
}

inline HWND createRecordingWindow(
    int x, int y, int width, int height, DWORD style = WS_POPUP, HWND parent = nullptr)
{
    return CreateWindowExA(
        0, recordingClass(), "test", style, x, y, width, height, parent, nullptr, nullptr, nullptr);
}

// Messages of one kind that the windows got, in order.
inline std::vector<SeenMessage> seenOf(UINT message)
{
    std::vector<SeenMessage> found;
    for (const SeenMessage& seen : seenMessages()) {
        if (seen.message == message)
            found.push_back(seen);
    }
    return found;
}

// Dispatches every pending message the way the program's loop does, optionally through an
// accelerator table first.
inline void pumpPending(HWND acceleratorWindow = nullptr, HACCEL table = nullptr)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            break;
        if (table && TranslateAcceleratorA(acceleratorWindow, table, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
