// Windows, the message queue, timers and modal loops of the platform layer, run offscreen.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "platform/common_dialog.h"
#include "platform/testing.h"
#include "platform/window_internal.h"
#include "tests/platform/window_test_support.h"

namespace {

// Drives the platform layer's message queue, timers, modal loops and windows, then checks what the
// windows received. Windows made by createRecordingWindow append each message they get to the list
// from seenMessages, and seenOf filters that list by kind. Posted messages and timer ticks reach
// the list when a loop such as pumpPending dispatches them, while sent messages reach it during
// the call itself. The queue and the list outlive a single test, so SetUp first drains the queue,
// which may still record messages, and then clears the list.
class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensurePlatformApplication();
        pumpPending();
        seenMessages().clear();
    }
};

// Runs Qt's loop and the program's pump until the condition holds or the time is up.
template <typename Condition> bool pumpUntil(Condition condition, int timeoutMs = 3000)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before any event is handled, so one that already holds returns at
    // once. It runs once or more per pass and again at the end, so it must be harmless to repeat.
    while (!condition() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pumpPending();
    }
    // Evaluated afresh, so a condition that became true in the last pass counts even when the time
    // ran out.
    return condition();
}

TEST_F(WindowsTest, PostedMessagesComeInOrderThenQuitThenPaint)
{
    HWND window = createRecordingWindow(10, 10, 50, 40);
    ShowWindow(window, SW_SHOW); // newly shown: invalid, so a WM_PAINT is due
    PostMessageA(window, WM_USER + 1, 1, 0);
    PostMessageA(window, WM_USER + 2, 2, 0);
    // The argument is the exit code, which arrives in wParam of WM_QUIT; the two messages posted
    // earlier still come first.
    PostQuitMessage(7);

    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 1);
    // Peeking without removing leaves the message at the head.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 2);
    EXPECT_EQ(msg.wParam, 2u);
    // The quit code comes before the pending paint, and GetMessageA returns 0 for it.
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    // Only now, with nothing posted, the paint; it repeats until the window is validated.
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_PAINT);
    EXPECT_EQ(msg.hwnd, window);
    // Taking WM_PAINT from the queue did not validate the window, so a paint is still due when
    // this message is posted.
    PostMessageA(window, WM_USER + 3, 0, 0);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 3) << "a posted message goes before a pending paint";
    DispatchMessageA(&msg);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    DispatchMessageA(&msg); // BeginPaint validates
    // The recording procedure answered WM_PAINT with BeginPaint and EndPaint, so the window is
    // valid and the queue has nothing left to offer.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(window);
}

TEST_F(WindowsTest, PostFromAnotherThreadWakesAWaitingGetMessage)
{
    HWND window = createRecordingWindow(0, 0, 20, 20);
    std::thread device([window] {
        // The delay gives the main thread time to block in GetMessageA first, so the post has to
        // wake it rather than be found already waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostMessageA(window, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1);
    });
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    device.join();
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.message, MM_MCINOTIFY);
    EXPECT_EQ(msg.wParam, MCI_NOTIFY_SUCCESSFUL);
    DestroyWindow(window);
}

TEST_F(WindowsTest, UpdateWindowPaintsAtOnceOnlyWhenInvalid)
{
    HWND window = createRecordingWindow(0, 0, 30, 30);
    ShowWindow(window, SW_SHOW);
    // Paints inside the call, without the queue, which is why one WM_PAINT is recorded although
    // nothing was pumped.
    UpdateWindow(window);
    ASSERT_EQ(seenOf(WM_PAINT).size(), 1u);
    UpdateWindow(window);
    EXPECT_EQ(seenOf(WM_PAINT).size(), 1u) << "validated by BeginPaint";
    // A null rectangle marks the whole client area, so the next UpdateWindow has something to
    // paint again.
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    EXPECT_EQ(seenOf(WM_PAINT).size(), 2u);
    DestroyWindow(window);
}

TEST_F(WindowsTest, TimersCoalesceAndDieWithKillTimer)
{
    HWND window = createRecordingWindow(0, 0, 20, 20);
    EXPECT_EQ(SetTimer(window, 200, 10, nullptr), 200u);
    // Let the timer expire several times without taking messages: one WM_TIMER is pending.
    QElapsedTimer clock;
    clock.start();
    // This loop runs Qt's events but takes no messages: a 10 ms timer can expire about eight times
    // in 80 ms while its tick stays pending.
    while (clock.elapsed() < 80)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    pumpPending();
    auto ticks = seenOf(WM_TIMER);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0].wParam, 200u);
    EXPECT_EQ(ticks[0].window, window);

    // Re-arming with the same id keeps one timer; a kill also drops the pending tick.
    EXPECT_EQ(SetTimer(window, 200, 10, nullptr), 200u);
    // The list still holds the tick from the first part, so reaching three means that two more
    // arrived after re-arming.
    ASSERT_TRUE(pumpUntil([] { return seenOf(WM_TIMER).size() >= 3; }));
    clock.restart();
    // Three periods pass without taking messages, which leaves a tick pending for KillTimer to
    // drop.
    while (clock.elapsed() < 30)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(KillTimer(window, 200));
    EXPECT_FALSE(KillTimer(window, 200));
    size_t before = seenOf(WM_TIMER).size();
    clock.restart();
    // Five periods of the killed timer: if it still ran, or its old tick had stayed queued, the
    // pump below would raise the count.
    while (clock.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    pumpPending();
    EXPECT_EQ(seenOf(WM_TIMER).size(), before);
    DestroyWindow(window);
}

TEST_F(WindowsTest, TimerTicksReachTheProcedureWhileAMessageBoxIsOpen)
{
    HWND window = createRecordingWindow(0, 0, 20, 20);
    SetTimer(window, 200, 20, nullptr);
    PostMessageA(window, WM_USER + 9, 0, 0); // queued before the box opens
    size_t ticksWhileOpen = 0;
    bool userSeen = false;
    // MessageBoxA blocks until the box closes, so this callback runs inside the box's own loop. It
    // copies the counts while the box is still open and then presses Return to end it.
    QTimer::singleShot(300, [&] {
        ticksWhileOpen = seenOf(WM_TIMER).size();
        userSeen = !seenOf(WM_USER + 9).empty();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "messageBox" && widget->isVisible())
                QTest::keyClick(widget, Qt::Key_Return);
        }
    });
    int result = MessageBoxA(nullptr, "Best setting\r\nis 640 x 480", "Warning !!!", MB_OK);
    EXPECT_EQ(result, IDOK);
    // A 20 ms timer has room for about 15 ticks in 300 ms; asking for three leaves a wide margin
    // on a slow machine.
    EXPECT_GE(ticksWhileOpen, 3u);
    EXPECT_TRUE(userSeen);
    KillTimer(window, 200);
    DestroyWindow(window);
}

// After a message box, the Open dialog or a popup menu closes, the window that was active before
// is active again with the keyboard focus, so the next key reaches it wherever the pointer is (on
// X11 without a window manager the focus would otherwise fall back to the root window).
TEST_F(WindowsTest, TheActiveWindowHasTheFocusAgainAfterEveryModalLoop)
{
    HWND window = createRecordingWindow(100, 100, 200, 150);
    ShowWindow(window, SW_SHOWNORMAL);
    QWidget* widget = widgetOfWindow(window);
    // The window must be active before the first case, or the later checks could not show that
    // activation was given back.
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == widget; }));
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 1, "&Open Video\tCtrl+O");
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        { "message box", [] { MessageBoxA(nullptr, "Out of memory", "Warning !!!", MB_OK); } },
        { "Open dialog",
            [&] {
                // Receives the chosen path; its size goes along in nMaxFile so that the dialog
                // knows how much it may write.
                char file[260] = "";
                OPENFILENAMEA dialog {};
                dialog.lStructSize = sizeof dialog;
                dialog.hwndOwner = window;
                dialog.lpstrFile = file;
                dialog.nMaxFile = sizeof file;
                GetOpenFileNameA(&dialog);
            } },
        { "popup menu",
            [&] { TrackPopupMenu(menu, TPM_RETURNCMD, 110, 110, 0, window, nullptr); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The user closes it with Escape.
        QTimer::singleShot(200, [] {
            // A popup menu is Qt's active popup, while the message box and the dialog are modal
            // widgets, so both places are searched.
            QWidget* open = QApplication::activePopupWidget();
            if (!open)
                open = QApplication::activeModalWidget();
            // A fatal assertion inside a lambda leaves the lambda alone, not the test around it.
            ASSERT_NE(open, nullptr);
            // The key goes to the child that has the focus, if there is one, as a real key press
            // would.
            QTest::keyClick(open->focusWidget() ? open->focusWidget() : open, Qt::Key_Escape);
        });
        c.run();
        // Qt may report the change of activation through later events, so the check pumps until
        // both conditions hold instead of testing once.
        EXPECT_TRUE(pumpUntil([&] {
            return QApplication::activeWindow() == widget && QApplication::focusWidget() == widget;
        })) << "active: "
            << QApplication::activeWindow();
    }
    DestroyMenu(menu);
    DestroyWindow(window);
}

// A long job draws into a shown window after every block it copies: the widget repaints far less
// often than that, and the last drawing is shown all the same.
TEST_F(WindowsTest, DrawingFasterThanTheScreenShowsTheLastDrawing)
{
    HWND window = createRecordingWindow(0, 0, 120, 40);
    ShowWindow(window, SW_SHOW);
    QWidget* widget = widgetOfWindow(window);
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // The comparison adds 1 for a paint event and 0 for others; returning false lets the
            // widget handle the event as usual.
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    widget->installEventFilter(&counter);
    // Waits for the paint caused by showing the window, so that it is not mistaken for one caused
    // by the drawing.
    pumpUntil([&] { return counter.paints > 0; });
    HDC dc = GetDC(window);
    HBRUSH brushes[2] = { CreateSolidBrush(RGB(255, 0, 0)), CreateSolidBrush(RGB(0, 0, 255)) };
    RECT all { 0, 0, 120, 40 };
    const int draws = 2000;
    int paintsBeforeLastDraw = 0;
    for (int i = 0; i < draws; ++i) {
        // Taken before each fill, so after the loop it holds the count just ahead of the last one.
        // A higher count later proves a repaint that came after the final drawing began.
        paintsBeforeLastDraw = counter.paints;
        // The last index is 1999, which is odd, so brushes[1] is used and the window must end up
        // blue.
        FillRect(dc, &all, brushes[i % 2]); // the last one blue
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    // With 2000 draws, fewer than 1000 repaints may have happened.
    EXPECT_LT(counter.paints, draws / 2);
    ASSERT_TRUE(pumpUntil([&] { return counter.paints > paintsBeforeLastDraw; }));
    EXPECT_EQ(widget->grab().toImage().pixel(60, 20), qRgb(0, 0, 255));
    ReleaseDC(window, dc);
    DeleteObject(brushes[0]);
    DeleteObject(brushes[1]);
    widget->removeEventFilter(&counter);
    DestroyWindow(window);
}

TEST_F(WindowsTest, MessageBoxHookReplacesTheBox)
{
    std::string text, caption;
    UINT type = 0;
    // The hook gets the box's arguments, and what it returns becomes the result of MessageBoxA, so
    // no one has to close a box.
    setMessageBoxHook([&](HWND, const char* t, const char* c, UINT ty) {
        text = t;
        caption = c;
        type = ty;
        return IDYES;
    });
    EXPECT_EQ(
        MessageBoxA(nullptr, "Out of memory", "Warning !!!", MB_YESNO | MB_ICONQUESTION), IDYES);
    // The hook refers to local variables of this test, so it must be removed before they go out of
    // scope.
    setMessageBoxHook(nullptr);
    EXPECT_EQ(text, "Out of memory");
    EXPECT_EQ(caption, "Warning !!!");
    EXPECT_EQ(type, MB_YESNO | MB_ICONQUESTION);

    // The counter is a running total, so the test compares it with its earlier value rather than
    // with 1.
    int before = beepCount();
    UINT beeped = 0;
    setBeepHook([&](UINT t) { beeped = t; });
    MessageBeep(0xFFFFFFFF);
    setBeepHook(nullptr);
    EXPECT_EQ(beepCount(), before + 1);
    EXPECT_EQ(beeped, 0xFFFFFFFFu);
}

TEST_F(WindowsTest, DestroyWindowDestroysChildrenAndOwnedWindowsFirst)
{
    HWND parent = createRecordingWindow(0, 0, 100, 100);
    HWND child = createRecordingWindow(5, 5, 20, 20, WS_CHILD | WS_VISIBLE, parent);
    HWND grandChild = createRecordingWindow(1, 1, 5, 5, WS_CHILD, child);
    // With WS_POPUP the last argument names an owner, not a parent: the window is not a child, yet
    // it goes when its owner does.
    HWND owned = createRecordingWindow(300, 300, 10, 10, WS_POPUP, parent);
    ASSERT_TRUE(child && grandChild && owned);
    EXPECT_EQ(GetParent(child), parent);
    // The timer and the posted message belong to the child, to check below that destroying the
    // parent clears both away.
    SetTimer(child, 5, 10, nullptr);
    PostMessageA(child, WM_USER, 0, 0);

    EXPECT_TRUE(DestroyWindow(parent));
    auto destroyed = seenOf(WM_DESTROY);
    ASSERT_EQ(destroyed.size(), 4u);
    // The order is the owned window, then the child tree from the bottom up, then the window
    // itself. A procedure handling WM_DESTROY can therefore count on its children having had
    // theirs.
    EXPECT_EQ(destroyed[0].window, owned);
    EXPECT_EQ(destroyed[1].window, grandChild);
    EXPECT_EQ(destroyed[2].window, child);
    EXPECT_EQ(destroyed[3].window, parent);
    for (HWND gone : { parent, child, grandChild, owned })
        EXPECT_FALSE(IsWindow(gone));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "its messages went with it";
    EXPECT_FALSE(KillTimer(child, 5)) << "its timers went with it";
    EXPECT_FALSE(DestroyWindow(parent));
}

TEST_F(WindowsTest, CloseRequestBecomesWmCloseAndDefaultHandlingDestroys)
{
    HWND window = createRecordingWindow(0, 0, 40, 40);
    ShowWindow(window, SW_SHOW);
    // Closing the widget does not destroy the window directly: it queues WM_CLOSE, and the
    // recording procedure passes that on to DefWindowProcA, which destroys the window.
    widgetOfWindow(window)->close();
    pumpPending();
    EXPECT_EQ(seenOf(WM_CLOSE).size(), 1u);
    EXPECT_FALSE(IsWindow(window));

    HWND other = createRecordingWindow(0, 0, 40, 40);
    EXPECT_EQ(SendMessageA(other, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    EXPECT_TRUE(IsWindow(other));
    // Sent rather than posted, so the window is already gone when the call returns, with no pump
    // in between.
    SendMessageA(other, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(other));
}

TEST_F(WindowsTest, HandlesSurviveDecimalFormatting)
{
    HWND window = createRecordingWindow(0, 0, 10, 10);
    char text[32];
    std::snprintf(text, sizeof text, "parent %d", int(valueOfHwnd(window)));
    // Skips the seven characters of "parent " and parses the number back into a handle.
    HWND parsed = hwndFromValue(uintptr_t(std::atoi(text + 7)));
    EXPECT_EQ(parsed, window);
    EXPECT_TRUE(IsWindow(parsed));
    HDC dc = GetDC(window);
    HGDIOBJ pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    HMENU menu = CreatePopupMenu();
    for (const void* handle :
        { (const void*)window, (const void*)dc, (const void*)pen, (const void*)menu }) {
        EXPECT_GT(valueOfHandle(handle), 0u);
        // Below 0x7FFFFFFF the value fits a positive int, so neither the cast nor the %d format
        // can change it.
        EXPECT_LT(valueOfHandle(handle), 0x7FFFFFFFu);
    }
    ReleaseDC(window, dc);
    DeleteObject(pen);
    DestroyMenu(menu);
    DestroyWindow(window);
}

TEST_F(WindowsTest, GeometryOfTopLevelAndChildWindows)
{
    HWND top = createRecordingWindow(136, 54, 368, 372);
    HWND child = createRecordingWindow(8, 78, 352, 288, WS_CHILD, top);
    POINT point { 37, 37 };
    ClientToScreen(top, &point);
    // Window origin plus client point: 136 + 37 = 173 and 54 + 37 = 91.
    EXPECT_EQ(point.x, 173);
    EXPECT_EQ(point.y, 91);
    point = POINT { 0, 0 };
    ClientToScreen(child, &point);
    // The child's position is relative to its parent's client area: 136 + 8 = 144 and 54 + 78 =
    // 132.
    EXPECT_EQ(point.x, 144);
    EXPECT_EQ(point.y, 132);
    RECT rect;
    GetWindowRect(child, &rect);
    EXPECT_EQ(rect.right - rect.left, 352);

    // A resize of a CS_HREDRAW | CS_VREDRAW window gives a new image and invalidates it.
    seenMessages().clear();
    ShowWindow(top, SW_SHOW);
    pumpPending();
    MoveWindow(top, -6, -4, 652, 489, TRUE);
    EXPECT_EQ(windowImage(top)->size(), QSize(652, 489));
    // The last pixel of the new image lies outside the old 368 x 372 area, so its colour shows
    // that the new image was filled before any WM_PAINT was dispatched for it.
    EXPECT_EQ(windowImage(top)->pixel(651, 488), qRgb(0, 6, 0)) << "class background";
    ASSERT_EQ(seenOf(WM_SIZE).size(), 1u);
    // WM_SIZE packs the width into the low word and the height into the high word.
    EXPECT_EQ(seenOf(WM_SIZE)[0].lParam, MAKELPARAM(652, 489));
    pumpPending();
    // One paint comes from showing the window, the other from the resize.
    EXPECT_EQ(seenOf(WM_PAINT).size(), 2u);
    GetClientRect(top, &rect);
    EXPECT_EQ(rect.right, 652);
    DestroyWindow(top);
}

TEST_F(WindowsTest, InternalClassesRunCppProceduresWithTheirOwnImage)
{
    std::vector<UINT> messages;
    // Returns the class atom, or 0 when the name is already taken in any mix of upper and lower
    // case.
    ATOM atom = registerInternalWindowClass(
        "INTERNALVIDEO",
        [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
            messages.push_back(message);
            return DefWindowProcA(window, message, wParam, lParam);
        },
        RGB(1, 2, 3));
    ASSERT_NE(atom, 0);
    EXPECT_EQ(registerInternalWindowClass("internalvideo", nullptr), 0) << "names ignore case";
    HWND top = createRecordingWindow(0, 0, 368, 373);
    HWND video = CreateWindowExA(
        0, "INTERNALVIDEO", "", WS_CHILD, 8, 78, 352, 288, top, nullptr, nullptr, nullptr);
    ASSERT_TRUE(video);
    EXPECT_EQ(messages.front(), WM_CREATE);
    EXPECT_EQ(widgetOfWindow(video)->parentWidget(), widgetOfWindow(top));
    ASSERT_EQ(windowImage(video)->size(), QSize(352, 288));
    // The image already has the class background colour, although nothing has been painted yet.
    EXPECT_EQ(windowImage(video)->pixel(0, 0), qRgb(1, 2, 3));
    MoveWindow(video, 0, 0, 640, 480, TRUE);
    EXPECT_EQ(windowImage(video)->size(), QSize(640, 480));
    EXPECT_NE(std::find(messages.begin(), messages.end(), WM_SIZE), messages.end());
    DestroyWindow(top);
    // Destroying the top window destroyed the video child too, and WM_DESTROY is the last message
    // its procedure gets.
    EXPECT_EQ(messages.back(), WM_DESTROY);
    // Looking up a destroyed window's handle gives null for both the widget and the image, so
    // callers can test for it.
    EXPECT_EQ(widgetOfWindow(video), nullptr);
    EXPECT_EQ(windowImage(video), nullptr);
    EXPECT_TRUE(UnregisterClassA("INTERNALVIDEO", nullptr));
    EXPECT_FALSE(UnregisterClassA("INTERNALVIDEO", nullptr));
    EXPECT_NE(registerInternalWindowClass("INTERNALVIDEO", nullptr), 0) << "registered again";
    HWND inUse = createRecordingWindow(0, 0, 5, 5);
    EXPECT_FALSE(UnregisterClassA(recordingClass(), nullptr)) << "a window of the class exists";
    DestroyWindow(inUse);
}

TEST_F(WindowsTest, ShowCursorCountsAndHidesBelowZero)
{
    // ShowCursor returns the new count, and the cursor is hidden while that count is negative.
    // This test needs the count to start at 0 and takes it through -1, -2, -1, 0, 1 and back to 0,
    // so it leaves the count as it found it.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_TRUE(cursorHiddenForTesting());
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_TRUE(cursorHiddenForTesting());
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_FALSE(cursorHiddenForTesting());
    EXPECT_EQ(ShowCursor(TRUE), 1);
    EXPECT_EQ(ShowCursor(FALSE), 0);
    EXPECT_FALSE(cursorHiddenForTesting());
}

} // namespace
