// Qt input to window messages: mouse events become WM_*BUTTON*/WM_MOUSEMOVE with client
// coordinates and MK_ bits, keys become WM_KEYDOWN/WM_SYSKEYDOWN with Win32 virtual-key codes
// (auto-repeat folded into the repeat count), and TranslateMessage turns them into
// WM_CHAR/WM_SYSCHAR.
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "platform/win32_window.h"
#include "platform/window_records.h"

namespace {

// Carries user input from a WindowWidget to the message queue and answers the program's questions
// about it. The widget's handlers go through postMouse or postKey, which pack the message, its
// time and a snapshot of the modifier keys into one QueuedMessage. A key's character is worked out
// at the press and stored in that entry; TranslateMessage asks for it once the program has
// retrieved the key message, and queues it as a message of its own. Painting runs the other way:
// the widget copies pixels from the image in the WindowRecord found by its handle.
struct KeyMapping {
    int qtKey;
    WORD virtualKey;
};

// Keys whose virtual-key code does not follow from the key itself; a US layout is assumed for
// the shifted digits, whose Qt key is the symbol they type.
constexpr KeyMapping keyTable[] = {
    { Qt::Key_Backspace, VK_BACK },
    { Qt::Key_Tab, VK_TAB },
    { Qt::Key_Backtab, VK_TAB },
    { Qt::Key_Return, VK_RETURN },
    { Qt::Key_Enter, VK_RETURN },
    { Qt::Key_Shift, VK_SHIFT },
    { Qt::Key_Control, VK_CONTROL },
    { Qt::Key_Alt, VK_MENU },
    { Qt::Key_Pause, VK_PAUSE },
    { Qt::Key_Escape, VK_ESCAPE },
    { Qt::Key_Space, VK_SPACE },
    { Qt::Key_PageUp, VK_PRIOR },
    { Qt::Key_PageDown, VK_NEXT },
    { Qt::Key_End, VK_END },
    { Qt::Key_Home, VK_HOME },
    { Qt::Key_Left, VK_LEFT },
    { Qt::Key_Up, VK_UP },
    { Qt::Key_Right, VK_RIGHT },
    { Qt::Key_Down, VK_DOWN },
    { Qt::Key_Insert, VK_INSERT },
    { Qt::Key_Delete, VK_DELETE },
    { Qt::Key_Plus, VK_OEM_PLUS },
    { Qt::Key_Equal, VK_OEM_PLUS },
    { Qt::Key_Minus, VK_OEM_MINUS },
    { Qt::Key_Underscore, VK_OEM_MINUS },
    { Qt::Key_Comma, VK_OEM_COMMA },
    { Qt::Key_Period, VK_OEM_PERIOD },
    { Qt::Key_Exclam, '1' },
    { Qt::Key_At, '2' },
    { Qt::Key_NumberSign, '3' },
    { Qt::Key_Dollar, '4' },
    { Qt::Key_Percent, '5' },
    { Qt::Key_AsciiCircum, '6' },
    { Qt::Key_Ampersand, '7' },
    { Qt::Key_Asterisk, '8' },
    { Qt::Key_ParenLeft, '9' },
    { Qt::Key_ParenRight, '0' },
};

// Searched only for keys with the keypad modifier, before the general table, so that the same Qt
// key can give two codes: Key_Plus is VK_ADD here and VK_OEM_PLUS in keyTable.
constexpr KeyMapping keypadTable[] = {
    { Qt::Key_Plus, VK_ADD },
    { Qt::Key_Minus, VK_SUBTRACT },
    { Qt::Key_Asterisk, VK_MULTIPLY },
    { Qt::Key_Slash, VK_DIVIDE },
    { Qt::Key_Period, VK_DECIMAL },
    { Qt::Key_Comma, VK_DECIMAL },
};

// Packs the modifiers into the bits that GetKeyState tests, so each queued message carries the
// state at the time of its event.
uint8_t keyStateOf(Qt::KeyboardModifiers modifiers)
{
    uint8_t state = 0;
    if (modifiers & Qt::ShiftModifier)
        state |= keyStateShift;
    if (modifiers & Qt::ControlModifier)
        state |= keyStateControl;
    if (modifiers & Qt::AltModifier)
        state |= keyStateAlt;
    return state;
}

// Qt's buttons() is the state after the event, so a left press includes MK_LBUTTON and its release
// does not. A left press with Shift held gives MK_LBUTTON | MK_SHIFT = 0x0001 | 0x0004 = 0x0005.
WPARAM mouseKeyBits(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    WPARAM bits = 0;
    if (buttons & Qt::LeftButton)
        bits |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        bits |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        bits |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        bits |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        bits |= MK_CONTROL;
    return bits;
}

void postMouse(HWND window, UINT message, QMouseEvent* event)
{
    // Qt reports fractional positions; toPoint rounds them to whole pixels.
    QPoint at = event->position().toPoint();
    QPoint global = event->globalPosition().toPoint();
    QueuedMessage queued;
    // lParam holds the position relative to the widget, while the MSG's point holds the screen
    // position. Each lParam half has 16 bits, so x = -1 is stored as 0xFFFF and has to be read
    // back as a signed value.
    queued.msg = MSG { window, message, mouseKeyBits(event->buttons(), event->modifiers()),
        MAKELPARAM(at.x(), at.y()), GetTickCount(), POINT { global.x(), global.y() } };
    queued.keyState = keyStateOf(event->modifiers());
    postQueuedMessage(queued);
}

UINT buttonMessage(Qt::MouseButton button, bool down)
{
    switch (button) {
    case Qt::LeftButton:
        return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case Qt::RightButton:
        return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case Qt::MiddleButton:
        return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default:
        // Zero stands for "no message": the press and release handlers then post nothing, as for
        // the side buttons of a mouse.
        return 0;
    }
}

// The character a key types, as Win32 keyboard translation gives it: Ctrl+letter is the control
// character (Ctrl+D = 0x04) whatever text the platform reports.
uint16_t characterOf(const QKeyEvent* event, WORD virtualKey)
{
    bool control = event->modifiers() & Qt::ControlModifier;
    bool shift = event->modifiers() & Qt::ShiftModifier;
    if (control && virtualKey >= 'A' && virtualKey <= 'Z')
        return uint16_t(virtualKey - 'A' + 1);
    // Ctrl with anything but a letter yields no character. This test has to come before the text
    // is read, or the platform's text for the combination would get through.
    if (control)
        return 0;
    // The platform's text comes first because it reflects the real keyboard layout. Only its first
    // UTF-16 unit is used, and only from 1 to 255; other text falls through to the guesses from
    // the virtual key.
    QString text = event->text();
    if (!text.isEmpty() && text[0].unicode() < 256 && text[0].unicode() != 0)
        return text[0].unicode();
    // Letter codes equal the ASCII capitals, so without Shift 'D' (0x44) becomes 0x44 - 0x41 +
    // 0x61 = 0x64, 'd'.
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return uint16_t(shift ? virtualKey : virtualKey - 'A' + 'a');
    if ((virtualKey >= '0' && virtualKey <= '9') || virtualKey == VK_SPACE)
        return virtualKey;
    // These four virtual-key codes are equal to their ASCII control characters, for example
    // VK_RETURN = 13 = carriage return.
    if (virtualKey == VK_TAB || virtualKey == VK_RETURN || virtualKey == VK_ESCAPE
        || virtualKey == VK_BACK)
        return virtualKey;
    return 0;
}

void postKey(HWND window, QKeyEvent* event, bool down)
{
    // A key with no Win32 counterpart maps to 0 and is dropped here, on press and release alike.
    WORD virtualKey = virtualKeyOfQtKey(event->key(), event->modifiers());
    if (!virtualKey)
        return;
    bool alt = event->modifiers() & Qt::AltModifier;
    // F10 counts as a system key even without Alt, as in Win32; bit 29 below still depends on Alt
    // alone.
    bool system = alt || virtualKey == VK_F10;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    if (event->isAutoRepeat()) {
        // A held key repeats as WM_KEYDOWN alone (X11 reports each repeat as a release and a
        // press), and repeats the program has not taken yet only count up the pending one.
        if (!down || foldKeyRepeat(window, message, virtualKey))
            return;
    }
    // lParam: repeat count 1, bit 29 Alt held, bit 30 previous state, bit 31 key released.
    uint32_t bits = 1;
    // A first press without Alt leaves bits at 1; a release with Alt held sets all three flags and
    // gives 0xE0000001.
    if (alt)
        bits |= 1u << 29;
    if (event->isAutoRepeat() || !down)
        bits |= 1u << 30;
    if (!down)
        bits |= 1u << 31;
    QueuedMessage queued;
    // Going through int32_t makes a release negative, so bit 31 is sign-extended if LPARAM is
    // wider than 32 bits.
    queued.msg = MSG { window, message, virtualKey, LPARAM(int32_t(bits)), GetTickCount(), {} };
    queued.keyState = keyStateOf(event->modifiers());
    queued.character = down ? characterOf(event, virtualKey) : 0;
    postQueuedMessage(queued);
}

} // namespace

WORD virtualKeyOfQtKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad has to be tried first: the digit range further down would turn keypad 5 into '5'
    // instead of VK_NUMPAD5. Keypad keys found in neither keypad step, such as Enter, go on to the
    // general mapping.
    if (modifiers & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return WORD(VK_NUMPAD0 + (key - Qt::Key_0));
        for (const KeyMapping& mapping : keypadTable) {
            if (mapping.qtKey == key)
                return mapping.virtualKey;
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return WORD('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return WORD('0' + (key - Qt::Key_0));
    // The function keys are consecutive in both numberings, so F5 is VK_F1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return WORD(VK_F1 + (key - Qt::Key_F1));
    for (const KeyMapping& mapping : keyTable) {
        if (mapping.qtKey == key)
            return mapping.virtualKey;
    }
    return 0;
}

WindowWidget::WindowWidget(HWND window, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , hwnd(window)
{
    // Qt need not clear the background, since paintEvent overwrites each exposed pixel from the
    // record's image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt reports moves only while a button is down, and WM_MOUSEMOVE would be
    // missing for plain hovering.
    setMouseTracking(true);
    // An embedded child never takes the keyboard focus. Qt::Dialog and similar types contain the
    // Qt::Window bit, so owned top-level windows still accept it.
    setFocusPolicy(parent && !(flags & Qt::Window) ? Qt::NoFocus : Qt::StrongFocus);
}

void WindowWidget::paintEvent(QPaintEvent* event)
{
    WindowRecord* record = findWindow(hwnd);
    if (!record)
        return;
    QPainter painter(this);
    // Source mode replaces the destination, alpha included, instead of blending the image over it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(event->rect().topLeft(), record->image, event->rect());
}

void WindowWidget::mousePressEvent(QMouseEvent* event)
{
    if (UINT message = buttonMessage(event->button(), true))
        postMouse(hwnd, message, event);
}

void WindowWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (UINT message = buttonMessage(event->button(), false))
        postMouse(hwnd, message, event);
}

// The window classes have no CS_DBLCLKS, so a second click is a plain button press.
void WindowWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a double click only through this handler, so without the
    // forwarding its release would arrive with no button-down before it.
    mousePressEvent(event);
}

void WindowWidget::mouseMoveEvent(QMouseEvent* event)
{
    postMouse(hwnd, WM_MOUSEMOVE, event);
}

void WindowWidget::keyPressEvent(QKeyEvent* event)
{
    postKey(hwnd, event, true);
}

void WindowWidget::keyReleaseEvent(QKeyEvent* event)
{
    postKey(hwnd, event, false);
}

void WindowWidget::closeEvent(QCloseEvent* event)
{
    // The window procedure decides; DefWindowProcA of WM_CLOSE destroys the window.
    event->ignore();
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
}

void WindowWidget::moveEvent(QMoveEvent*)
{
    // A top-level window moved by the window manager: keep the record's screen position.
    WindowRecord* record = findWindow(hwnd);
    // Child windows are left alone, as their geometry is relative to the parent. geometry()
    // excludes the window frame, and moveTopLeft keeps the size.
    if (record && !record->parent && isWindow())
        record->rect.moveTopLeft(geometry().topLeft());
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    uint16_t character = characterOfRetrievedKey(*msg);
    if (!character)
        return FALSE;
    QueuedMessage queued;
    // The copy keeps the window, time and lParam of the key message, so the character message has
    // the same repeat count.
    queued.msg = *msg;
    queued.msg.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    queued.msg.wParam = character;
    queued.keyState = currentKeyState();
    postQueuedMessage(queued);
    return TRUE;
}

short GetKeyState(int virtualKey)
{
    uint8_t state = currentKeyState();
    bool down = (virtualKey == VK_SHIFT && (state & keyStateShift))
        || (virtualKey == VK_CONTROL && (state & keyStateControl))
        || (virtualKey == VK_MENU && (state & keyStateAlt));
    // The result is negative for a held key, so both a sign test and a test of 0x8000 work. Other
    // keys report 0.
    return down ? short(0x8000) : 0;
}
