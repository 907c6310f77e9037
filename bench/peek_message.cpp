// Cost of one PeekMessageA(PM_REMOVE) call with an empty queue (what a long job pays per 2 KB
// block of copying), beside a bare QCoreApplication::processEvents() as the reference, offscreen.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>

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
        f();
    std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int calls = argc > 1 ? std::atoi(argv[1]) : 200000;
    ensurePlatformApplication();
    // A shown window with a running timer, as while the program copies clips.
    WNDCLASSA windowClass {};
    windowClass.lpfnWndProc = idleProcedure;
    windowClass.lpszClassName = "BENCH";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(
        0, "BENCH", "", WS_POPUP | WS_VISIBLE, 0, 0, 368, 372, nullptr, nullptr, nullptr, nullptr);
    SetTimer(window, 200, 1000, nullptr);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);

    int dispatched = 0;
    double peek = nanosecondsPerCall(calls, [&] {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
            ++dispatched;
        }
    });
    double reference = nanosecondsPerCall(calls, [] { QCoreApplication::processEvents(); });
    std::printf("calls per figure                     %d\n", calls);
    std::printf("PeekMessageA, empty queue            %8.0f ns/call\n", peek);
    std::printf("QCoreApplication::processEvents()    %8.0f ns/call (reference)\n", reference);
    std::printf("messages dispatched meanwhile        %d\n", dispatched);
    DestroyWindow(window);
    return 0;
}
