// How soon a key typed after a held key is handled: Up held at 100 repeats a second while each Up
// keeps the program busy for 15 ms (longer than the repeat period), then F1. Prints the F1 delay
// beside the delay of F1 typed after a single Up, offscreen. Argument: seconds held (30).
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/win32_window.h"
#include "platform/window_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<Clock::rep> f1TypedAt { 0 };
Clock::time_point f1HandledAt;
int upMessages = 0;
long upRepeats = 0;

LRESULT busyProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN && wParam == VK_UP) {
        ++upMessages;
        upRepeats += lParam & 0xFFFF;
        const auto until = Clock::now() + std::chrono::milliseconds(15);
        while (Clock::now() < until) { }
        return 0;
    }
    if (message == WM_KEYDOWN && wParam == VK_F1) {
        f1HandledAt = Clock::now();
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Types Up held for `seconds` (X11 style: each repeat is a release and a press marked as
// repeats), then F1, from another thread as a keyboard would; runs the message loop until F1 is
// handled and returns its delay in milliseconds.
double f1DelayAfterHolding(QWidget* widget, double seconds)
{
    const int repeats = int(seconds * 100);
    std::vector<QKeyEvent*> events; // made here: Qt makes its keyboard device on the UI thread
    events.push_back(new QKeyEvent(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier));
    for (int i = 0; i < repeats; ++i) {
        events.push_back(new QKeyEvent(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, {}, true));
        events.push_back(new QKeyEvent(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, {}, true));
    }
    events.push_back(new QKeyEvent(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier));
    QKeyEvent* f1Press = new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QKeyEvent* f1Release = new QKeyEvent(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    upMessages = 0;
    upRepeats = 0;
    std::thread keyboard([&] {
        const auto start = Clock::now();
        QCoreApplication::postEvent(widget, events[0]);
        for (int i = 0; i < repeats; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * (i + 1)));
            QCoreApplication::postEvent(widget, events[1 + 2 * i]);
            QCoreApplication::postEvent(widget, events[2 + 2 * i]);
        }
        QCoreApplication::postEvent(widget, events.back());
        f1TypedAt = Clock::now().time_since_epoch().count();
        QCoreApplication::postEvent(widget, f1Press);
        QCoreApplication::postEvent(widget, f1Release);
    });
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    keyboard.join();
    const Clock::time_point typed { Clock::duration(f1TypedAt.load()) };
    return std::chrono::duration<double, std::milli>(f1HandledAt - typed).count();
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30;
    ensurePlatformApplication();
    WNDCLASSA windowClass {};
    windowClass.lpfnWndProc = busyProcedure;
    windowClass.lpszClassName = "BENCH";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(
        0, "BENCH", "", WS_POPUP | WS_VISIBLE, 0, 0, 368, 372, nullptr, nullptr, nullptr, nullptr);
    QWidget* widget = widgetOfWindow(window);

    const double idle = f1DelayAfterHolding(widget, 0);
    const double held = f1DelayAfterHolding(widget, seconds);
    std::printf("F1 after Up pressed once (one 15 ms step)   %8.1f ms (reference)\n", idle);
    std::printf("F1 after Up held %4.0f s at 100 repeats/s   %8.1f ms\n", seconds, held);
    std::printf("Up messages handled meanwhile              %8d (repeat counts add up to %ld)\n",
        upMessages, upRepeats);
    DestroyWindow(window);
    return 0;
}
