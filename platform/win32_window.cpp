// Window classes and windows over Qt widgets: each window is a widget that shows an image of its
// client area; children are child widgets, popups frameless top-level widgets.
#include "platform/win32_window.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cassert>
#include <cstring>
#include <strings.h>

#include "platform/win32_gdi.h"
#include "platform/window_placement.h"
#include "platform/window_records.h"

namespace {

HandleTable<WindowClassRecord>& classTable()
{
    // A function-local static is built on the first call, so a class can be registered before
    // anything else in this file has run.
    static HandleTable<WindowClassRecord> table(0xC000, false);
    return table;
}

HandleTable<WindowRecord>& windowTable()
{
    static HandleTable<WindowRecord> table(0x100, false);
    return table;
}

// Set only by ShowWindow and SetActiveWindow and cleared by destroyOne, so it records what the
// program activated, not what Qt reports as focused.
HWND activeWindow = nullptr;
// The live windows in creation order (the table keeps the slots of destroyed ones).
std::vector<HWND> liveWindows;

// A value that fits in 16 bits is an atom and is looked up directly. That test must come first,
// because strcasecmp would read the small number as an address. Names match regardless of case.
const WindowClassRecord* findClass(LPCSTR name)
{
    const WindowClassRecord* found = nullptr;
    if (IS_INTRESOURCE(name))
        return classTable().find(uintptr_t(name));
    classTable().forEach([&](uintptr_t, const WindowClassRecord& record) {
        if (!found && strcasecmp(record.name.c_str(), name) == 0)
            found = &record;
    });
    return found;
}

// Takes ownership of the record and returns 0, freeing it, when the name is empty or already taken
// in any letter case: "Panel" blocks "PANEL".
ATOM addClass(std::unique_ptr<WindowClassRecord> record)
{
    if (record->name.empty() || findClass(record->name.c_str()))
        return 0;
    return ATOM(classTable().add(std::move(record)));
}

// Returns a copy of the matching handles, so that callers can destroy windows while they walk it;
// destroyOne erases from liveWindows. Every handle in liveWindows must have a record, because the
// lookup is dereferenced unchecked.
std::vector<HWND> windowsWhere(bool (*test)(const WindowRecord&, HWND), HWND of)
{
    std::vector<HWND> found;
    for (HWND window : liveWindows) {
        if (test(*findWindow(window), of))
            found.push_back(window);
    }
    return found;
}

bool isChildOf(const WindowRecord& record, HWND parent)
{
    return record.parent == parent;
}
bool isOwnedBy(const WindowRecord& record, HWND owner)
{
    return record.owner == owner;
}

// A new image of the given size, filled with the class background, keeping the old content.
void resizeImage(WindowRecord& record, QSize size)
{
    // An image with a zero side is null in Qt and cannot be painted on, so a 0 by 40 client area
    // still gets a 1 by 40 image.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QImage old = record.image;
    record.image = image;
    eraseWindowBackground(record, QRect(QPoint(0, 0), image.size()));
    if (!old.isNull()) {
        QPainter painter(&record.image);
        // Source mode copies the pixels instead of blending them. The old image is drawn unscaled
        // at the origin: growing from 100 to 150 wide leaves a 50 pixel strip of background on the
        // right, and shrinking crops.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, old);
    }
}

void invalidateWhole(WindowRecord& record, bool erase)
{
    record.invalidRect = QRect(QPoint(0, 0), record.rect.size());
    record.invalid = true;
    // A pending erase request survives a later invalidation that does not ask for one; only
    // beginWindowPaint clears it.
    record.eraseRequested = record.eraseRequested || erase;
    noteWindowInvalidated();
}

// Destroys owned windows first, then children, then the window itself, depth first. Child records
// must go before the widget is deleted, because Qt deletes child widgets with their parent and the
// records would keep dangling pointers.
void destroyOne(HWND window)
{
    WindowRecord* record = findWindow(window);
    if (!record || record->destroying)
        return;
    // Set before any procedure runs, so that a WM_DESTROY handler that calls DestroyWindow on the
    // same handle returns here without a second teardown.
    record->destroying = true;
    for (HWND owned : windowsWhere(isOwnedBy, window))
        destroyOne(owned);
    for (HWND child : windowsWhere(isChildOf, window))
        destroyOne(child);
    // The record and widget still exist at this point, so the handler can use its handle. Timers
    // and queued messages are removed afterwards, which also catches those the handler itself
    // added.
    callWindowProcedure(window, WM_DESTROY, 0, 0);
    killTimersOf(window);
    removeQueuedMessagesOf(window);
    if (activeWindow == window)
        activeWindow = nullptr;
    std::erase(liveWindows, window);
    // The record leaves the table before the widget is deleted, so code that runs during the
    // widget's destruction no longer finds the window by its handle.
    std::unique_ptr<WindowRecord> gone = windowTable().remove(uintptr_t(window));
    delete gone->widget;
}

} // namespace

void ensurePlatformApplication()
{
    if (QCoreApplication::instance())
        return;
    // QApplication takes argc by reference and needs it and argv for its whole lifetime, hence the
    // statics.
    static int argc = 1;
    static char name[] = "tovalinder";
    static char* argv[] = { name, nullptr };
    static QApplication* application = new QApplication(argc, argv);
    // Otherwise Qt would end its event loop when the last visible top-level window closes,
    // although the program may still open another.
    application->setQuitOnLastWindowClosed(false);
}

void destroyAllWindows()
{
    // The front is read afresh on each pass, because one destroyOne call can remove a whole family
    // from the list.
    while (!liveWindows.empty()) {
        HWND window = liveWindows.front();
        // The top of the window's family first, so that each family goes in Win32 order.
        while (WindowRecord* record = findWindow(window)) {
            HWND above = record->parent ? record->parent : record->owner;
            if (!findWindow(above))
                break;
            window = above;
        }
        destroyOne(window);
    }
}

WindowRecord* findWindow(HWND window)
{
    return windowTable().find(uintptr_t(window));
}

QRgb qrgbOfColor(COLORREF color)
{
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

void eraseWindowBackground(WindowRecord& record, const QRect& area)
{
    QRgb color = qrgbOfColor(record.windowClass->background);
    // Clipping keeps the raw writes below inside the image; an empty intersection has bottom above
    // top, so the loop does not run.
    QRect clipped = area.intersected(record.image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(record.image.scanLine(y));
        // QRect::right() is inclusive, so one is added for the end pointer: left 10 and width 20
        // give right 29, and the fill stops before 30.
        std::fill(line + clipped.left(), line + clipped.right() + 1, color);
    }
}

// Goes in creation order, so a parent is reported before its children. A hidden window is passed
// over but keeps its invalid area until it is shown.
HWND firstInvalidWindow()
{
    for (HWND window : liveWindows) {
        const WindowRecord* record = findWindow(window);
        if (record->invalid && record->widget->isVisible())
            return window;
    }
    return nullptr;
}

// Every message to a window passes through here. The class's plain procedure wins over its C++
// callable, and a class with neither gets the default handling. A dead handle yields 0.
LRESULT callWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* record = findWindow(window);
    if (!record)
        return 0;
    const WindowClassRecord* windowClass = record->windowClass;
    if (windowClass->procedure)
        return windowClass->procedure(window, message, wParam, lParam);
    if (windowClass->internalProcedure)
        return windowClass->internalProcedure(window, message, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

QWidget* widgetOfWindow(HWND window)
{
    WindowRecord* record = findWindow(window);
    return record ? record->widget : nullptr;
}

QImage* windowImage(HWND window)
{
    WindowRecord* record = findWindow(window);
    return record ? &record->image : nullptr;
}

void windowImageChanged(HWND window)
{
    // A long job draws its progress after every block it copies, thousands of times a second:
    // the widget repaints at most once per frame of a 60 Hz screen, the last drawing included.
    constexpr DWORD framePeriodMs = 16;
    WindowRecord* record = findWindow(window);
    // When a repaint is already scheduled it will show the image as it is by then, this drawing
    // included.
    if (!record || record->showDue)
        return;
    // Unsigned subtraction stays right when the tick counter wraps: shown at 0xFFFFFFF8 and now at
    // 4 gives 12.
    const DWORD sinceShown = GetTickCount() - record->shownAt;
    if (sinceShown >= framePeriodMs) {
        record->shownAt = GetTickCount();
        record->widget->update();
        return;
    }
    record->showDue = true;
    // A change 5 ms after the last repaint is shown 11 ms later. With the widget as context the
    // timer is dropped if the widget dies, and the lambda looks the record up again instead of
    // holding a pointer to it.
    QTimer::singleShot(int(framePeriodMs - sinceShown), record->widget, [window] {
        if (WindowRecord* due = findWindow(window)) {
            due->showDue = false;
            due->shownAt = GetTickCount();
            due->widget->update();
        }
    });
}

ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc)
        return 0;
    auto record = std::make_unique<WindowClassRecord>();
    record->name = windowClass->lpszClassName;
    record->style = windowClass->style;
    record->procedure = windowClass->lpfnWndProc;
    record->hasBackground = colorOfBrush(windowClass->hbrBackground, record->background);
    record->icon = windowClass->hIcon;
    record->cursor = windowClass->hCursor;
    return addClass(std::move(record));
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
    const WindowClassRecord* windowClass = className ? findClass(className) : nullptr;
    if (!windowClass)
        return FALSE;
    bool inUse = false;
    uintptr_t atom = 0;
    // Window records hold a raw pointer to their class record, so removing a class still in use
    // would leave them dangling.
    for (HWND window : liveWindows)
        inUse = inUse || findWindow(window)->windowClass == windowClass;
    // The class was found by name or atom, but the table removes by handle, so the handle is
    // recovered by comparing record addresses.
    classTable().forEach([&](uintptr_t handle, const WindowClassRecord& record) {
        if (&record == windowClass)
            atom = handle;
    });
    if (inUse)
        return FALSE;
    classTable().remove(atom);
    return TRUE;
}

ATOM registerInternalWindowClass(
    const char* className, WindowProcedure procedure, COLORREF background)
{
    auto record = std::make_unique<WindowClassRecord>();
    record->name = className;
    record->internalProcedure = std::move(procedure);
    record->background = background;
    record->hasBackground = true;
    return addClass(std::move(record));
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
    int width, int height, HWND parent, HMENU, HINSTANCE, LPVOID param)
{
    ensurePlatformApplication();
    const WindowClassRecord* windowClass = className ? findClass(className) : nullptr;
    if (!windowClass)
        return nullptr;
    WindowRecord* parentRecord = parent ? findWindow(parent) : nullptr;
    // A parent handle that is given but not live is refused, even for a window that would only be
    // owned by it.
    if (parent && !parentRecord)
        return nullptr;
    bool child = (style & WS_CHILD) != 0;
    if (child && !parentRecord)
        return nullptr;
    // The default marker in x overrides y as well, and the one in width overrides height, whatever
    // the caller passed there.
    if (x == CW_USEDEFAULT)
        x = y = 0;
    if (width == CW_USEDEFAULT)
        width = height = 100;

    auto record = std::make_unique<WindowRecord>();
    record->windowClass = windowClass;
    record->style = style;
    // At most one of parent and owner is set. Coordinate conversion and child placement follow
    // parent only, while destruction and GetParent use both.
    record->parent = child ? parent : nullptr;
    record->owner = child ? nullptr : parent;
    record->text = windowName ? windowName : "";
    record->rect = QRect(x, y, std::max(width, 0), std::max(height, 0));
    WindowRecord* created = record.get();
    // The record enters the table and the live list before the widget is built and before
    // WM_CREATE, so that lookups by this handle already work in both.
    HWND window = HWND(windowTable().add(std::move(record)));
    created->handle = window;
    liveWindows.push_back(window);

    QWidget* parentWidget = parentRecord ? parentRecord->widget : nullptr;
    Qt::WindowFlags flags;
    // WS_CHILD wins if WS_POPUP is set too. An owned popup becomes a tool-tip style window that
    // takes no focus; a popup without an owner is an ordinary frameless window.
    if (child)
        flags = Qt::Widget;
    else if (style & WS_POPUP)
        flags = (parentWidget ? Qt::ToolTip | Qt::WindowDoesNotAcceptFocus : Qt::Window)
            | Qt::FramelessWindowHint;
    else
        flags = Qt::Window;
    WindowWidget* widget = new WindowWidget(window, parentWidget, flags);
    created->widget = widget;
    if (!child)
        widget->setWindowTitle(QString::fromLatin1(created->text.c_str()));
    if (!child && windowClass->icon)
        applyWindowIcon(widget, windowClass->icon);
    // ShowWindow reads this attribute too, and leaves activeWindow alone for such popups.
    if (flags & Qt::WindowDoesNotAcceptFocus)
        widget->setAttribute(Qt::WA_ShowWithoutActivating);
    placeWindowWidget(*created);
    resizeImage(*created, created->rect.size());

    // The structure lists height before width and y before x. The values are those left after the
    // defaults were filled in.
    CREATESTRUCTA create { param, nullptr, nullptr, parent, height, width, y, x, LONG(style),
        windowName, className, 0 };
    if (callWindowProcedure(window, WM_CREATE, 0, LPARAM(&create)) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    // The procedure may have destroyed its own window during WM_CREATE without returning -1, so
    // the handle is checked again.
    if (!findWindow(window))
        return nullptr;
    if (style & WS_VISIBLE)
        ShowWindow(window, SW_SHOW);
    return window;
}

BOOL DestroyWindow(HWND window)
{
    if (!findWindow(window))
        return FALSE;
    destroyOne(window);
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    return findWindow(window) != nullptr;
}

BOOL IsWindowVisible(HWND window)
{
    WindowRecord* record = findWindow(window);
    return record && record->widget->isVisible();
}

BOOL ShowWindow(HWND window, int showCommand)
{
    WindowRecord* record = findWindow(window);
    if (!record)
        return FALSE;
    // isHidden tells the window's own state: a child that was shown inside a hidden parent counts
    // as visible here, though IsWindowVisible reports it as not visible.
    bool wasVisible = !record->widget->isHidden();
    bool show = showCommand != SW_HIDE;
    if (show && !wasVisible) {
        record->style |= WS_VISIBLE;
        record->widget->show();
        if (showCommand != SW_SHOWNA && showCommand != SW_SHOWNOACTIVATE && !record->parent
            && !record->widget->testAttribute(Qt::WA_ShowWithoutActivating)) {
            record->widget->activateWindow();
            activeWindow = window;
        }
        invalidateWhole(*record, true);
    } else if (!show && wasVisible) {
        record->style &= ~WS_VISIBLE;
        record->widget->hide();
    }
    return wasVisible;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    WindowRecord* record = findWindow(window);
    if (!record)
        return FALSE;
    QRect rect(x, y, std::max(width, 0), std::max(height, 0));
    bool moved = rect.topLeft() != record->rect.topLeft();
    bool resized = rect.size() != record->rect.size();
    record->rect = rect;
    // True when the children's shift changed. With the screen at (0, 0), a window moved to (-10,
    // -20) that covers it goes full screen, and its child at (30, 40) is placed at (20, 20). Child
    // records keep their rectangles, and deeper descendants move with their parent widgets.
    if (placeWindowWidget(*record)) {
        for (HWND child : windowsWhere(isChildOf, window))
            placeWindowWidget(*findWindow(child));
    }
    // Done before WM_SIZE is sent, so that a handler drawing at once finds an image of the new
    // size.
    if (resized)
        resizeImage(*record, rect.size());
    UINT redraw = CS_HREDRAW | CS_VREDRAW;
    if (resized && (repaint || (record->windowClass->style & redraw)))
        invalidateWhole(*record, true);
    if (moved)
        SendMessageA(window, WM_MOVE, 0, MAKELPARAM(x, y));
    if (resized)
        SendMessageA(window, WM_SIZE, 0, MAKELPARAM(rect.width(), rect.height()));
    if (resized || repaint)
        record->widget->update();
    return TRUE;
}

HWND SetActiveWindow(HWND window)
{
    WindowRecord* record = findWindow(window);
    if (!record)
        return nullptr;
    HWND previous = activeWindow;
    // For a child this activates and raises its top-level window, while activeWindow keeps the
    // child's own handle.
    record->widget->window()->activateWindow();
    record->widget->window()->raise();
    activeWindow = window;
    return previous;
}

HWND GetActiveWindow()
{
    return findWindow(activeWindow) ? activeWindow : nullptr;
}

HWND SetFocus(HWND window)
{
    WindowRecord* record = findWindow(window);
    if (!record)
        return nullptr;
    // Read before the focus moves. If nothing or a plain Qt widget had the focus, the cast gives
    // null and so does the call.
    QWidget* focused = QApplication::focusWidget();
    record->widget->setFocus(Qt::OtherFocusReason);
    WindowWidget* previous = dynamic_cast<WindowWidget*>(focused);
    return previous ? previous->hwnd : nullptr;
}

HWND GetParent(HWND window)
{
    WindowRecord* record = findWindow(window);
    if (!record)
        return nullptr;
    return record->parent ? record->parent : record->owner;
}

// Adds up the rectangles from the window to its top-level ancestor: the point (5, 5) in a child at
// (30, 40) of a window at (100, 200) becomes (135, 245). An owned popup has no parent, so its
// rectangle is already in screen coordinates.
BOOL ClientToScreen(HWND window, LPPOINT point)
{
    for (WindowRecord* record = findWindow(window); record; record = findWindow(record->parent)) {
        point->x += record->rect.x();
        point->y += record->rect.y();
        if (!record->parent)
            return TRUE;
    }
    return FALSE;
}

BOOL ScreenToClient(HWND window, LPPOINT point)
{
    POINT origin { 0, 0 };
    if (!ClientToScreen(window, &origin))
        return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect)
{
    WindowRecord* record = findWindow(window);
    if (!record)
        return FALSE;
    *rect = RECT { 0, 0, record->rect.width(), record->rect.height() };
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect)
{
    WindowRecord* record = findWindow(window);
    if (!record)
        return FALSE;
    // The record's rectangle has no frame, so the window rectangle is the client area moved to its
    // screen origin.
    POINT origin { 0, 0 };
    ClientToScreen(window, &origin);
    *rect = RECT { origin.x, origin.y, origin.x + record->rect.width(),
        origin.y + record->rect.height() };
    return TRUE;
}

BOOL InvalidateRect(HWND window, LPCRECT rect, BOOL erase)
{
    WindowRecord* record = findWindow(window);
    if (!record)
        return FALSE;
    QRect whole(QPoint(0, 0), record->rect.size());
    // Win32 excludes the right and bottom edges while QRect's corner constructor includes them:
    // 10, 10, 20, 20 becomes the corners (10, 10) and (19, 19), which is 10 by 10 pixels.
    QRect area = rect
        ? QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1))
        : whole;
    area = area.intersected(whole);
    if (area.isEmpty())
        return TRUE;
    // The union is a bounding box, so two small areas in opposite corners invalidate everything
    // between them. A rectangle left from an earlier paint is ignored once the window is valid.
    record->invalidRect = record->invalid ? record->invalidRect.united(area) : area;
    record->invalid = true;
    record->eraseRequested = record->eraseRequested || erase;
    noteWindowInvalidated();
    return TRUE;
}

BOOL UpdateWindow(HWND window)
{
    WindowRecord* record = findWindow(window);
    if (!record)
        return FALSE;
    if (record->invalid && record->widget->isVisible())
        SendMessageA(window, WM_PAINT, 0, 0);
    return TRUE;
}

int GetWindowTextA(HWND window, LPSTR text, int maxCount)
{
    WindowRecord* record = findWindow(window);
    if (!record || !text || maxCount <= 0)
        return 0;
    // One place is kept for the terminator: ten characters with maxCount 5 copy four and return 4.
    int length = std::min(int(record->text.size()), maxCount - 1);
    std::memcpy(text, record->text.data(), size_t(length));
    text[length] = 0;
    return length;
}

BOOL SetWindowTextA(HWND window, LPCSTR text)
{
    WindowRecord* record = findWindow(window);
    if (!record)
        return FALSE;
    record->text = text ? text : "";
    if (!record->parent)
        record->widget->setWindowTitle(QString::fromLatin1(record->text.c_str()));
    return TRUE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        // No screen saver or monitor power request ever arrives here on Linux; a close does.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 of lParam says that Alt is held. Alt+F4 goes on as WM_SYSCOMMAND, then WM_CLOSE,
        // then DestroyWindow, and each message passes through the window's procedure, which can
        // stop it.
        if (wParam == VK_F4 && (lParam & (LPARAM(1) << 29)))
            SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_PAINT: {
        // An empty paint still validates the window; otherwise firstInvalidWindow would keep
        // returning it.
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        if (WindowRecord* record = findWindow(window)) {
            // Relies on beginWindowPaint leaving invalidRect in place until the erase message
            // returns.
            eraseWindowBackground(*record, record->invalidRect);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return callWindowProcedure(window, message, wParam, lParam);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(window, message, wParam, lParam) : 0;
}

// Painting: BeginPaint erases what the window's invalidation asked for and validates the window.
HDC beginWindowPaint(HWND window, RECT& area, BOOL& needsErase)
{
    WindowRecord* record = findWindow(window);
    if (!record)
        return nullptr;
    QRect invalid = record->invalid ? record->invalidRect : QRect();
    needsErase = FALSE;
    if (record->eraseRequested) {
        // Cleared before the message is sent, so that a new erase request made by the handler is
        // kept for the next paint.
        record->eraseRequested = false;
        HDC dc = GetDC(window);
        needsErase = SendMessageA(window, WM_ERASEBKGND, WPARAM(dc), 0) == 0;
        ReleaseDC(window, dc);
    }
    // The erase handler may have destroyed the window, so the earlier pointer cannot be reused.
    record = findWindow(window);
    if (!record)
        return nullptr;
    record->invalid = false;
    area = invalid.isNull()
        ? RECT { 0, 0, 0, 0 }
        : RECT { invalid.left(), invalid.top(), invalid.right() + 1, invalid.bottom() + 1 };
    return GetDC(window);
}
