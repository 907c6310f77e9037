// Real Qt key and mouse events through the widgets of our windows: virtual keys, typed
// characters, accelerator commands, client coordinates and MK_ bits.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/window_internal.h"
#include "tests/platform/window_test_support.h"

namespace {

// Drives one recording window per test with Qt events and checks the window messages that come
// out. Events sent to widget() are turned into queued messages, pumpPending() takes them from the
// queue, and the assertions then read the shared log through seenMessages() or seenOf(). That log
// outlives a single pump, so tests that send several rounds clear it before each one. Sending
// without pumping leaves messages pending, which the tests of held keys rely on.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before a widget is constructed, so this comes ahead of
        // the window.
        ensurePlatformApplication();
        window = createRecordingWindow(100, 100, 200, 150);
        ShowWindow(window, SW_SHOW);
        // Showing the window can queue messages of its own. They are taken here and then wiped
        // from the log, so a test starts with an empty one.
        pumpPending();
        seenMessages().clear();
    }
    void TearDown() override { DestroyWindow(window); }
    QWidget* widget() { return widgetOfWindow(window); }
    HWND window = nullptr;
};

// One key press and the command it should give. Zero can stand for "none" because no entry of the
// accelerator table uses it as a command.
struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    UINT expectedCommand; // 0: no accelerator fires
};

TEST_F(InputTest, AcceleratorsFireOnRealKeys)
{
    // Entries with FVIRTKEY match a virtual key together with its exact modifiers, so F5 and
    // Ctrl+F5 can carry different commands. Entries without it match the typed character: D is the
    // 4th letter, so Ctrl+D types 0x04, and O is the 15th, so Ctrl+O types 0x0F.
    const ACCEL entries[] = {
        { FVIRTKEY, VK_F9, 530 }, { FVIRTKEY | FALT, '3', 535 }, { FVIRTKEY, VK_F5, 521 },
        { FVIRTKEY | FCONTROL, VK_F5, 568 }, { FVIRTKEY, VK_ADD, 556 },
        { FVIRTKEY, VK_SUBTRACT, 557 }, { FVIRTKEY, VK_NEXT, 508 },
        { FVIRTKEY | FCONTROL, '1', 1301 }, { 0, 0x04, 502 }, // Ctrl+D typed
        { 0, 0x0F, 506 }, // Ctrl+O typed
    };
    HACCEL table = CreateAcceleratorTableA(entries, int(std::size(entries)));
    ASSERT_TRUE(table);
    // The rows with 0 are near misses: the key resembles an entry but differs in modifier, in key
    // block or in typed character. Qt tells the numpad keys apart by KeypadModifier, while Win32
    // gives them virtual keys of their own, VK_ADD and VK_SUBTRACT.
    const KeyCase cases[] = {
        { "F9", Qt::Key_F9, Qt::NoModifier, 530 },
        { "Shift+F9 needs its exact modifiers", Qt::Key_F9, Qt::ShiftModifier, 0 },
        { "Alt+3", Qt::Key_3, Qt::AltModifier, 535 },
        { "F5", Qt::Key_F5, Qt::NoModifier, 521 },
        { "Ctrl+F5", Qt::Key_F5, Qt::ControlModifier, 568 },
        { "Numpad +", Qt::Key_Plus, Qt::KeypadModifier, 556 },
        { "Numpad -", Qt::Key_Minus, Qt::KeypadModifier, 557 },
        { "main keyboard - is not the numpad", Qt::Key_Minus, Qt::NoModifier, 0 },
        { "Page Down", Qt::Key_PageDown, Qt::NoModifier, 508 },
        { "Ctrl+1", Qt::Key_1, Qt::ControlModifier, 1301 },
        { "Ctrl+D", Qt::Key_D, Qt::ControlModifier, 502 },
        { "Ctrl+O", Qt::Key_O, Qt::ControlModifier, 506 },
        { "plain D types no control character", Qt::Key_D, Qt::NoModifier, 0 },
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        seenMessages().clear();
        QTest::keyClick(widget(), c.key, c.modifiers);
        // The table goes along with the pump because accelerators are matched on messages taken
        // from the queue, after keyClick() has already returned.
        pumpPending(window, table);
        auto commands = seenOf(WM_COMMAND);
        if (c.expectedCommand == 0) {
            EXPECT_TRUE(commands.empty());
            continue;
        }
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(LOWORD(commands[0].wParam), c.expectedCommand);
        // In WM_COMMAND a high word of 1 marks an accelerator; a menu choice would carry 0.
        EXPECT_EQ(HIWORD(commands[0].wParam), 1);
    }
    DestroyAcceleratorTable(table);
}

// Key messages of one kind, without those of the modifier keys themselves.
std::vector<SeenMessage> keysOf(UINT message)
{
    std::vector<SeenMessage> keys;
    for (const SeenMessage& seen : seenOf(message)) {
        // QTest::keyClick() with a modifier also presses and releases the modifier key, so Ctrl+D
        // yields messages for VK_CONTROL besides those for 'D'. Without this filter the counts of
        // one down and one up would not hold.
        if (seen.wParam != VK_SHIFT && seen.wParam != VK_CONTROL && seen.wParam != VK_MENU)
            keys.push_back(seen);
    }
    return keys;
}

TEST_F(InputTest, KeysBecomeVirtualKeysAndTypedCharacters)
{
    // Win32 reports F10 and keys pressed with Alt as WM_SYSKEYDOWN, and the character of an Alt
    // key as WM_SYSCHAR. Virtual key and character are separate values: the A key is 'A' but types
    // 'a', and numpad 5 is VK_NUMPAD0 + 5 but types '5'.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        UINT downMessage;
        WPARAM virtualKey;
        UINT charMessage; // 0: no character
        WPARAM character;
    } cases[] = {
        { Qt::Key_A, Qt::NoModifier, WM_KEYDOWN, 'A', WM_CHAR, 'a' },
        { Qt::Key_D, Qt::ControlModifier, WM_KEYDOWN, 'D', WM_CHAR, 0x04 },
        { Qt::Key_3, Qt::AltModifier, WM_SYSKEYDOWN, '3', WM_SYSCHAR, '3' },
        { Qt::Key_F10, Qt::NoModifier, WM_SYSKEYDOWN, VK_F10, 0, 0 },
        { Qt::Key_Escape, Qt::NoModifier, WM_KEYDOWN, VK_ESCAPE, WM_CHAR, 0x1B },
        { Qt::Key_Home, Qt::NoModifier, WM_KEYDOWN, VK_HOME, 0, 0 },
        { Qt::Key_PageUp, Qt::NoModifier, WM_KEYDOWN, VK_PRIOR, 0, 0 },
        { Qt::Key_Pause, Qt::NoModifier, WM_KEYDOWN, VK_PAUSE, 0, 0 },
        { Qt::Key_5, Qt::KeypadModifier, WM_KEYDOWN, VK_NUMPAD0 + 5, WM_CHAR, '5' },
        { Qt::Key_F12, Qt::NoModifier, WM_KEYDOWN, VK_F12, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.virtualKey));
        seenMessages().clear();
        QTest::keyClick(widget(), c.key, c.modifiers);
        pumpPending();
        auto downs = keysOf(c.downMessage);
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(downs[0].wParam, c.virtualKey);
        // The release must be of the same kind as the press: a system key down is paired with a
        // system key up.
        UINT upMessage = c.downMessage == WM_SYSKEYDOWN ? WM_SYSKEYUP : WM_KEYUP;
        EXPECT_EQ(keysOf(upMessage).size(), 1u);
        auto chars = seenOf(WM_CHAR);
        auto sysChars = seenOf(WM_SYSCHAR);
        if (c.charMessage == 0) {
            // Both lists are checked, so a character reported under the other message is caught
            // too.
            EXPECT_TRUE(chars.empty() && sysChars.empty());
            continue;
        }
        auto& typed = c.charMessage == WM_CHAR ? chars : sysChars;
        ASSERT_EQ(typed.size(), 1u);
        EXPECT_EQ(typed[0].wParam, c.character);
    }
}

// Delivers one key event synchronously and pumps nothing, so the resulting messages stay pending.
// The event carries no text, yet a space sent this way is expected to type a character, so that
// character has to come from the key.
void sendKey(QWidget* widget, QEvent::Type type, Qt::Key key, bool autoRepeat)
{
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(widget, &event);
}

// A held key as the X11 platform reports it while the program takes no message: auto-repeat
// comes as a release and a press, both marked as repeats. Repeats the program has not taken fold
// into one pending WM_KEYDOWN whose repeat count (lParam bits 0-15) says how many it stands for,
// with no WM_KEYUP between, so a key typed after 30 s of holding (3000 repeats) is next in line.
TEST_F(InputTest, HeldKeyRepeatsFoldIntoOnePendingKeyDown)
{
    // The counts run from a single repeat to 3000, which still fits the 16 bits of the repeat
    // count. Space is the one key here that types a character.
    const struct {
        Qt::Key key;
        WPARAM virtualKey;
        int repeats;
    } cases[] = { { Qt::Key_Up, VK_UP, 3000 }, { Qt::Key_PageDown, VK_NEXT, 1 },
        { Qt::Key_Space, VK_SPACE, 200 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.virtualKey));
        seenMessages().clear();
        sendKey(widget(), QEvent::KeyPress, c.key, false);
        for (int i = 0; i < c.repeats; ++i) {
            sendKey(widget(), QEvent::KeyRelease, c.key, true);
            sendKey(widget(), QEvent::KeyPress, c.key, true);
        }
        sendKey(widget(), QEvent::KeyRelease, c.key, false);
        // A different key typed after the release shows that nothing else is queued between the
        // held key and it.
        QTest::keyClick(widget(), Qt::Key_F1);
        pumpPending();
        std::vector<SeenMessage> keys;
        for (const SeenMessage& seen : seenMessages()) {
            if (seen.message == WM_KEYDOWN || seen.message == WM_KEYUP)
                keys.push_back(seen);
        }
        // Five messages whatever the number of repeats: the first press, the folded repeats, the
        // release, then F1 down and up.
        ASSERT_EQ(keys.size(), 5u);
        // The press, then the repeats as one message: previous state down (bit 30), their count.
        EXPECT_EQ(keys[0].message, UINT(WM_KEYDOWN));
        EXPECT_EQ(keys[0].lParam & 0xFFFF, 1);
        // Bit 30 is the previous key state, clear here because the key was up before this press.
        EXPECT_EQ(keys[0].lParam & (1 << 30), 0);
        EXPECT_EQ(keys[1].message, UINT(WM_KEYDOWN));
        EXPECT_EQ(keys[1].wParam, c.virtualKey);
        EXPECT_EQ(keys[1].lParam & 0xFFFF, c.repeats);
        EXPECT_NE(keys[1].lParam & (1 << 30), 0);
        EXPECT_EQ(keys[2].message, UINT(WM_KEYUP));
        EXPECT_EQ(keys[2].wParam, c.virtualKey);
        EXPECT_EQ(keys[3].wParam, WPARAM(VK_F1));
        // A key that types a character types it once per message taken.
        EXPECT_EQ(seenOf(WM_CHAR).size(), c.virtualKey == VK_SPACE ? 2u : 0u);
    }
}

// Repeats that come after the program took the pending one queue anew: each time the program
// looks, it finds one repeat message for what came since.
TEST_F(InputTest, RepeatsAfterTheProgramTookOneQueueAgain)
{
    sendKey(widget(), QEvent::KeyPress, Qt::Key_Down, false);
    // The first press is taken before the rounds begin, so what a round finds comes from its
    // repeats alone.
    pumpPending();
    for (int round = 0; round < 3; ++round) {
        seenMessages().clear();
        for (int i = 0; i < 40; ++i) {
            sendKey(widget(), QEvent::KeyRelease, Qt::Key_Down, true);
            sendKey(widget(), QEvent::KeyPress, Qt::Key_Down, true);
        }
        // Taking the pending message ends the folding into it. That is why each round counts 40,
        // not 40, 80 and 120.
        pumpPending();
        auto downs = seenOf(WM_KEYDOWN);
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(downs[0].lParam & 0xFFFF, 40);
        EXPECT_TRUE(seenOf(WM_KEYUP).empty());
    }
    // Ends the hold for real; the releases in the loop were marked as repeats.
    sendKey(widget(), QEvent::KeyRelease, Qt::Key_Down, false);
    pumpPending();
}

// As in Qt, button is the one that changed and buttons are those held after the event, so a
// release passes its button in the first and leaves it out of the second.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
    Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(
        type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons, modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

TEST_F(InputTest, MouseMessagesCarryClientCoordinatesAndKeyBits)
{
    // All six events are sent before the pump. The two moves of the drag follow each other
    // directly and are still expected as two messages, so pending moves must not be merged.
    sendMouse(widget(), QEvent::MouseMove, { 20, 30 }, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    sendMouse(widget(), QEvent::MouseButtonPress, { 40, 12 }, Qt::LeftButton, Qt::LeftButton,
        Qt::ShiftModifier);
    sendMouse(
        widget(), QEvent::MouseMove, { 60, 14 }, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    // A drag that leaves the window keeps reporting to it, with negative client coordinates.
    sendMouse(
        widget(), QEvent::MouseMove, { -5, -7 }, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    sendMouse(widget(), QEvent::MouseButtonRelease, { -5, -7 }, Qt::LeftButton, Qt::NoButton,
        Qt::NoModifier);
    sendMouse(widget(), QEvent::MouseButtonPress, { 3, 4 }, Qt::RightButton, Qt::RightButton,
        Qt::ControlModifier);
    pumpPending();

    // The keys give the state after the event: a button press includes its own MK_ bit, and the
    // release at the end of the drag has none left.
    struct Expected {
        UINT message;
        WPARAM keys;
        int x, y;
    } expected[] = {
        { WM_MOUSEMOVE, 0, 20, 30 },
        { WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 40, 12 },
        { WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, 60, 14 },
        { WM_MOUSEMOVE, MK_LBUTTON, -5, -7 },
        { WM_LBUTTONUP, 0, -5, -7 },
        { WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, 3, 4 },
    };
    std::vector<SeenMessage> mouse;
    for (const SeenMessage& seen : seenMessages()) {
        // The range holds the moves and the presses and releases of the left, right and middle
        // buttons, and leaves out other messages in the log.
        if (seen.message >= WM_MOUSEMOVE && seen.message <= WM_MBUTTONUP)
            mouse.push_back(seen);
    }
    ASSERT_EQ(mouse.size(), std::size(expected));
    for (size_t i = 0; i < mouse.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mouse[i].message, expected[i].message);
        EXPECT_EQ(mouse[i].wParam, expected[i].keys);
        // The coordinates are signed 16-bit halves of lParam. GET_X_LPARAM() extends the sign,
        // where LOWORD() would turn -5 into 65531.
        EXPECT_EQ(GET_X_LPARAM(mouse[i].lParam), expected[i].x);
        EXPECT_EQ(GET_Y_LPARAM(mouse[i].lParam), expected[i].y);
    }
}

} // namespace
