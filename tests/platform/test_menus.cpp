// Popup menus: item texts and states, changes by command and position, and the chosen command
// arriving as a posted WM_COMMAND, through the test hook and through a real QMenu.
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/testing.h"
#include "platform/window_internal.h"
#include "tests/platform/window_test_support.h"

namespace {

// Gives each test an owner window and a five-item popup menu with one submenu, then checks them
// through the Win32 menu calls. SetUp pumps the window's first messages and empties the record, so
// a WM_COMMAND found later comes from the test's own TrackPopupMenu. One test changes texts and
// states; the other two choose Exit, by the hook or by a key press in the real QMenu, then pump
// and read the recorded command.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensurePlatformApplication();
        owner = createRecordingWindow(136, 54, 368, 372);
        ShowWindow(owner, SW_SHOW);
        pumpPending();
        seenMessages().clear();
        menu = CreatePopupMenu();
        submenu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, 506, "&Open Video\tCtrl+O");
        AppendMenuA(menu, MF_POPUP | MF_GRAYED, UINT_PTR(submenu), "&Use Other Device\tCtrl+U");
        AppendMenuA(menu, MF_GRAYED, 566, "Skip All &Recording\tCtrl+N");
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu, MF_STRING, 507, "&Exit");
        AppendMenuA(submenu, MF_STRING, 700, "MpegVideo");
    }
    void TearDown() override
    {
        // The hook holds references to locals of the test that set it, and a hook left in place
        // would answer the menu that the next test wants to see as a real QMenu.
        setPopupMenuHook(nullptr);
        // The submenu hangs in this menu and is destroyed with it, so it gets no call of its own.
        DestroyMenu(menu);
        DestroyWindow(owner);
    }
    std::string textAt(UINT position)
    {
        char text[64];
        GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
        return text;
    }
    HWND owner = nullptr;
    HMENU menu = nullptr;
    HMENU submenu = nullptr;
};

TEST_F(MenuTest, TextsAndStatesChangeByCommandAndPosition)
{
    EXPECT_EQ(GetMenuItemCount(menu), 5);
    EXPECT_EQ(textAt(0), "&Open Video\tCtrl+O");
    EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION) & (MF_GRAYED | MF_POPUP), MF_GRAYED | MF_POPUP);
    EXPECT_EQ(GetSubMenu(menu, 1), submenu);
    EXPECT_EQ(GetMenuState(menu, 566, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    // Zero is a real state here, an enabled plain text item; an unknown command gives UINT(-1), as
    // 999 does below.
    EXPECT_EQ(GetMenuState(menu, 700, MF_BYCOMMAND), 0u) << "found in the submenu";

    // The new flags replace the old ones, so leaving out MF_GRAYED also enables the item.
    ModifyMenuA(menu, 566, MF_BYCOMMAND | MF_STRING, 566, "Skip &recording\tCtrl+N");
    EXPECT_EQ(textAt(2), "Skip &recording\tCtrl+N");
    EXPECT_EQ(GetMenuState(menu, 566, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EnableMenuItem(menu, 566, MF_BYCOMMAND | MF_GRAYED);
    EXPECT_EQ(GetMenuState(menu, 566, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EnableMenuItem(menu, 1, MF_BYPOSITION | MF_ENABLED);
    EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION) & (MF_GRAYED | MF_POPUP), MF_POPUP);
    EXPECT_EQ(GetMenuState(menu, 999, MF_BYCOMMAND), UINT(-1));
}

TEST_F(MenuTest, HookChoosesAndTheCommandIsPosted)
{
    HMENU shown = nullptr;
    POINT at {};
    setPopupMenuHook([&](HMENU m, int x, int y) {
        shown = m;
        at = POINT { x, y };
        return 507u;
    });
    POINT point { 37, 37 };
    ClientToScreen(owner, &point);
    EXPECT_TRUE(TrackPopupMenu(menu, 0, point.x, point.y, 0, owner, nullptr));
    EXPECT_EQ(shown, menu);
    // The client area starts at the window's corner: 136 + 37 = 173 and 54 + 37 = 91.
    EXPECT_EQ(at.x, 173);
    EXPECT_EQ(at.y, 91);
    EXPECT_TRUE(seenOf(WM_COMMAND).empty()) << "posted, not sent";
    pumpPending();
    auto commands = seenOf(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wParam), 507);

    setPopupMenuHook([](HMENU, int, int) { return 0u; });
    TrackPopupMenu(menu, 0, 0, 0, 0, owner, nullptr);
    pumpPending();
    EXPECT_EQ(seenOf(WM_COMMAND).size(), 1u) << "nothing chosen, nothing posted";
}

TEST_F(MenuTest, RealMenuShowsItemsAndPostsTheChosenOne)
{
    QStringList texts;
    std::vector<bool> enabled;
    // TrackPopupMenu does not return before the menu closes, so the key press is queued first and
    // runs in the menu's own event loop.
    QTimer::singleShot(200, [&] {
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!shown)
            return;
        QAction* exitAction = nullptr;
        for (QAction* action : shown->actions()) {
            texts << action->text();
            enabled.push_back(action->isEnabled());
            if (action->text() == "&Exit")
                exitAction = action;
        }
        shown->setActiveAction(exitAction);
        QTest::keyClick(shown, Qt::Key_Return);
    });
    EXPECT_TRUE(TrackPopupMenu(menu, 0, 173, 91, 0, owner, nullptr));
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts[0], "&Open Video\tCtrl+O");
    EXPECT_EQ(texts[1], "&Use Other Device\tCtrl+U");
    // The fourth entry is the separator, which QMenu lists as an enabled action.
    EXPECT_EQ(enabled, (std::vector<bool> { true, false, false, true, true }));
    pumpPending();
    auto commands = seenOf(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wParam), 507);
}

} // namespace
