// The records behind the window, message, timer and GDI calls, shared by their implementation
// files only (not by other platform code, which uses window_internal.h).
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32_types.h"
#include "platform/window_internal.h"

// A table of records addressed by small integer handles: slot index + base. Freed entries are
// reused only when reuse is set (GDI objects and contexts are made and freed at a high rate;
// windows are not, and a stale window handle must stay invalid).
template <typename T> class HandleTable {
public:
    HandleTable(uintptr_t base, bool reuse)
        : base(base)
        , reuse(reuse)
    {
    }
    uintptr_t add(std::unique_ptr<T> record)
    {
        size_t index;
        if (reuse && !freeIndices.empty()) {
            index = freeIndices.back();
            freeIndices.pop_back();
            entries[index] = std::move(record);
        } else {
            index = entries.size();
            entries.push_back(std::move(record));
        }
        return base + index;
    }
    T* find(uintptr_t handle) const
    {
        if (handle < base || handle - base >= entries.size())
            return nullptr;
        return entries[handle - base].get();
    }
    std::unique_ptr<T> remove(uintptr_t handle)
    {
        if (!find(handle))
            return nullptr;
        std::unique_ptr<T> record = std::move(entries[handle - base]);
        if (reuse)
            freeIndices.push_back(handle - base);
        return record;
    }
    template <typename F> void forEach(F f) const
    {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i])
                f(base + i, *entries[i]);
        }
    }

private:
    uintptr_t base;
    bool reuse;
    std::vector<std::unique_ptr<T>> entries;
    std::vector<size_t> freeIndices;
};

struct WindowClassRecord {
    std::string name;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    WindowProcedure internalProcedure;
    COLORREF background = 0;
    bool hasBackground = false;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
};

class WindowWidget;

struct WindowRecord {
    HWND handle = nullptr;
    const WindowClassRecord* windowClass = nullptr;
    DWORD style = 0;
    HWND parent = nullptr; // WS_CHILD windows
    HWND owner = nullptr; // owned top-level windows
    std::string text;
    WindowWidget* widget = nullptr;
    QImage image; // the client area, Format_RGB32
    QRect rect; // client coordinates of the parent for children, screen coordinates otherwise
    bool invalid = false;
    bool eraseRequested = false;
    QRect invalidRect;
    bool destroying = false;
    // Showing the image: when the widget was last told to repaint, and whether a later repaint
    // is already due.
    DWORD shownAt = 0;
    bool showDue = false;
};

// The widget of a window: shows its image, turns Qt input into queued window messages.
class WindowWidget : public QWidget {
public:
    WindowWidget(HWND window, QWidget* parent, Qt::WindowFlags flags);
    HWND hwnd;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
};

WindowRecord* findWindow(HWND window);
LRESULT callWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Fills a rectangle of the window's image with its class background.
void eraseWindowBackground(WindowRecord& record, const QRect& area);
// Finds the first visible invalid window (for WM_PAINT generation), or nullptr.
HWND firstInvalidWindow();

// Modifier state that travels with queued input messages and becomes the state GetKeyState and
// TranslateAcceleratorA see when the message is retrieved, as Win32 synchronises key state.
constexpr uint8_t keyStateShift = 0x01;
constexpr uint8_t keyStateControl = 0x02;
constexpr uint8_t keyStateAlt = 0x04;

struct QueuedMessage {
    MSG msg;
    uint8_t keyState = 0;
    uint16_t character = 0; // the character a key message typed (0: derive from the key)
};

void postQueuedMessage(const QueuedMessage& message);
// An auto-repeat of a held key: when the window's latest queued key message is a repeat of the
// same key that the program has not taken yet, adds one to its repeat count (lParam bits 0-15,
// up to 0xFFFF) and returns true; otherwise returns false and the repeat is to be queued.
bool foldKeyRepeat(HWND window, UINT message, WPARAM virtualKey);
// Removes the window's posted messages (the window is being destroyed).
void removeQueuedMessagesOf(HWND window);
void removeQueuedTimerMessages(HWND window, UINT_PTR id);
// A window became invalid: lets an open modal loop paint it.
void noteWindowInvalidated();
// The key state of the message retrieved last.
uint8_t currentKeyState();
// Character typed by the key message retrieved last, if msg is that message; else 0.
uint16_t characterOfRetrievedKey(const MSG& msg);

// The Win32 virtual-key code of a Qt key (0 when the program has no use for the key).
WORD virtualKeyOfQtKey(int key, Qt::KeyboardModifiers modifiers);

// Timers of a window die with it.
void killTimersOf(HWND window);
// Before the Qt application ends: every timer and every window goes (WM_DESTROY is sent).
void killAllTimers();
void destroyAllWindows();
// Called when a WM_TIMER leaves the queue, so that the timer may post again.
void timerMessageRetrieved(HWND window, UINT_PTR id);
void timerMessageRemoved(HWND window, UINT_PTR id);

// Validates the window for BeginPaint: erases (WM_ERASEBKGND) when the invalidation asked for it,
// gives the invalid area and whether the background still needs erasing; returns its context.
HDC beginWindowPaint(HWND window, RECT& area, BOOL& needsErase);
// A bitmap object holding a copy of the image; bitsPixel is what GetObjectA reports.
HBITMAP createBitmapObject(const QImage& image, int bitsPixel);
const QFont& defaultWindowFont();

// Gives a top-level widget the picture of an icon handle (title bar, task list).
void applyWindowIcon(QWidget* widget, HICON icon);

// Colour of a brush handle; false for an unknown handle.
bool colorOfBrush(HBRUSH brush, COLORREF& color);
QRgb qrgbOfColor(COLORREF color);
