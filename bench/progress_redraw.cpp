// Cost of one step of a long job that draws its progress into a shown window and then pumps one
// message (what the cut job pays per 2 KB block), beside the pump alone, offscreen. The window
// repaints at most once per 16 ms, so most steps only draw into its image.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/win32_gdi.h"
#include "platform/win32_window.h"
#include "platform/window_internal.h"

namespace {

LRESULT idleProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

template <typename F> double nanosecondsPerCall(int calls, F f)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        f(i);
    std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int calls = argc > 1 ? std::atoi(argv[1]) : 100000;
    ensurePlatformApplication();
    WNDCLASSA windowClass {};
    windowClass.lpfnWndProc = idleProcedure;
    windowClass.lpszClassName = "BENCH";
    RegisterClassA(&windowClass);
    // The player's window: 368 x 372, the progress line drawn into its 21-character text field.
    HWND window = CreateWindowExA(
        0, "BENCH", "", WS_POPUP | WS_VISIBLE, 0, 0, 368, 372, nullptr, nullptr, nullptr, nullptr);
    MSG msg;
    auto pump = [&] {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    };
    pump();
    HDC dc = GetDC(window);
    char text[32];
    double step = nanosecondsPerCall(calls, [&](int i) {
        std::snprintf(text, sizeof text, "C:\\00000001.MPG %3d%%", i * 100 / calls);
        TextOutA(dc, 129, 14, text, int(std::strlen(text)));
        pump();
    });
    ReleaseDC(window, dc);
    double pumpOnly = nanosecondsPerCall(calls, [&](int) { pump(); });
    std::printf("steps per figure                         %d\n", calls);
    std::printf("draw the progress line, pump one message %8.0f ns/step\n", step);
    std::printf("pump one message (reference)             %8.0f ns/step\n", pumpOnly);
    DestroyWindow(window);
    return 0;
}
