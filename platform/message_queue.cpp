// The program's message queue in front of Qt's event loop: Qt events for our widgets post
// messages here; GetMessageA and PeekMessageA take them in order, then WM_QUIT, then WM_PAINT for
// invalidated windows; modal Qt loops dispatch them through a drain.
#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <deque>
#include <time.h>

#include "platform/win32_window.h"
#include "platform/window_records.h"

namespace {

std::deque<QueuedMessage> queue;
bool quitPosted = false;
int quitCode = 0;

// Key state and typed character of the input message retrieved last.
uint8_t retrievedKeyState = 0;
MSG retrievedKey {};
uint16_t retrievedCharacter = 0;

int modalDepth = 0;
bool drainScheduled = false;
// The window that was active when each open modal loop began, innermost last.
std::vector<QPointer<QWidget>> activeBeforeModal;

bool inRange(UINT message, UINT filterMin, UINT filterMax)
{
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

bool matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax)
{
    return (!window || msg.hwnd == window) && inRange(msg.message, filterMin, filterMax);
}

bool isKeyMessage(UINT message)
{
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_KEYUP
        || message == WM_SYSKEYUP;
}

bool isInputMessage(UINT message)
{
    return isKeyMessage(message) || message == WM_CHAR || message == WM_SYSCHAR
        || (message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP);
}

void noteRetrieved(const QueuedMessage& queued)
{
    if (isInputMessage(queued.msg.message))
        retrievedKeyState = queued.keyState;
    if (queued.msg.message == WM_KEYDOWN || queued.msg.message == WM_SYSKEYDOWN) {
        retrievedKey = queued.msg;
        retrievedCharacter = queued.character;
    }
    if (queued.msg.message == WM_TIMER)
        timerMessageRetrieved(queued.msg.hwnd, queued.msg.wParam);
}

// Takes the next message in Win32 order: posted and input messages, then WM_QUIT, then WM_PAINT.
bool takeMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove)
{
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!matches(it->msg, window, filterMin, filterMax))
            continue;
        *msg = it->msg;
        if (remove) {
            QueuedMessage queued = *it;
            queue.erase(it);
            noteRetrieved(queued);
        }
        return true;
    }
    if (quitPosted && inRange(WM_QUIT, filterMin, filterMax)) {
        *msg = MSG { nullptr, WM_QUIT, WPARAM(quitCode), 0, GetTickCount(), {} };
        if (remove)
            quitPosted = false;
        return true;
    }
    if (inRange(WM_PAINT, filterMin, filterMax)) {
        HWND invalid = firstInvalidWindow();
        if (invalid && (!window || invalid == window)) {
            *msg = MSG { invalid, WM_PAINT, 0, 0, GetTickCount(), {} };
            return true;
        }
    }
    return false;
}

void drainForModal();

void scheduleDrain()
{
    if (modalDepth == 0 || drainScheduled)
        return;
    drainScheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), drainForModal);
}

// Runs inside a modal Qt loop: dispatches every queued message but WM_QUIT, then paints.
void drainForModal()
{
    drainScheduled = false;
    if (modalDepth == 0)
        return;
    for (;;) {
        auto it = queue.begin();
        while (it != queue.end() && it->msg.message == WM_QUIT)
            ++it;
        if (it == queue.end())
            break;
        QueuedMessage queued = *it;
        queue.erase(it);
        noteRetrieved(queued);
        TranslateMessage(&queued.msg);
        DispatchMessageA(&queued.msg);
    }
    std::vector<HWND> painted;
    while (HWND invalid = firstInvalidWindow()) {
        if (std::find(painted.begin(), painted.end(), invalid) != painted.end())
            break;
        painted.push_back(invalid);
        SendMessageA(invalid, WM_PAINT, 0, 0);
    }
}

} // namespace

void postQueuedMessage(const QueuedMessage& message)
{
    queue.push_back(message);
    scheduleDrain();
}

bool foldKeyRepeat(HWND window, UINT message, WPARAM virtualKey)
{
    for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
        MSG& pending = it->msg;
        if (pending.hwnd != window
            || !(isKeyMessage(pending.message) || pending.message == WM_CHAR
                || pending.message == WM_SYSCHAR))
            continue;
        uint32_t bits = uint32_t(pending.lParam);
        constexpr uint32_t previouslyDown = 1u << 30;
        if (pending.message != message || pending.wParam != virtualKey || !(bits & previouslyDown))
            return false;
        if ((bits & 0xFFFF) < 0xFFFF)
            pending.lParam = LPARAM(int32_t(bits + 1));
        return true;
    }
    return false;
}

void removeQueuedMessagesOf(HWND window)
{
    std::erase_if(queue, [&](const QueuedMessage& queued) { return queued.msg.hwnd == window; });
}

void removeQueuedTimerMessages(HWND window, UINT_PTR id)
{
    std::erase_if(queue, [&](const QueuedMessage& queued) {
        return queued.msg.hwnd == window && queued.msg.message == WM_TIMER
            && queued.msg.wParam == id;
    });
}

void noteWindowInvalidated()
{
    scheduleDrain();
}

uint8_t currentKeyState()
{
    return retrievedKeyState;
}

uint16_t characterOfRetrievedKey(const MSG& msg)
{
    if (msg.hwnd != retrievedKey.hwnd || msg.message != retrievedKey.message
        || msg.wParam != retrievedKey.wParam || msg.lParam != retrievedKey.lParam
        || msg.time != retrievedKey.time)
        return 0;
    return retrievedCharacter;
}

ModalScope::ModalScope()
{
    ensurePlatformApplication();
    ++modalDepth;
    QWidget* active = QApplication::activeWindow();
    if (!active)
        active = widgetOfWindow(GetActiveWindow());
    activeBeforeModal.push_back(active);
    if (!queue.empty() || firstInvalidWindow())
        scheduleDrain();
}

ModalScope::~ModalScope()
{
    --modalDepth;
    // As Win32 activates the owner when a modal window goes, the window that was active before
    // gets the activation and the keyboard focus back: on X11 without a window manager the focus
    // would fall back to the root window and keys would be lost until the pointer moves.
    QPointer<QWidget> before = activeBeforeModal.back();
    activeBeforeModal.pop_back();
    if (!before || !before->isVisible())
        return;
    before->activateWindow();
    QWidget* focus = before->focusWidget();
    (focus ? focus : before.data())->setFocus(Qt::ActiveWindowFocusReason);
}

BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax)
{
    ensurePlatformApplication();
    for (;;) {
        if (takeMessage(msg, window, filterMin, filterMax, true))
            return msg->message != WM_QUIT;
        // Nothing for us yet: let Qt deliver what it has (input, timers), then wait for more.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (takeMessage(msg, window, filterMin, filterMax, true))
            return msg->message != WM_QUIT;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    ensurePlatformApplication();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return takeMessage(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() != application->thread()) {
        // From another thread (a device's worker): queue it on the UI thread, which also wakes a
        // GetMessageA that is waiting.
        QMetaObject::invokeMethod(
            application, [=] { PostMessageA(window, message, wParam, lParam); },
            Qt::QueuedConnection);
        return TRUE;
    }
    if (window && !findWindow(window))
        return FALSE;
    QueuedMessage queued;
    queued.msg = MSG { window, message, wParam, lParam, GetTickCount(), {} };
    postQueuedMessage(queued);
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    quitPosted = true;
    quitCode = exitCode;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg || !msg->hwnd)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        TIMERPROC proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    return callWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD GetTickCount()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return DWORD(uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000);
}
