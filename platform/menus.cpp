// Popup menus: item lists kept here, shown with QMenu::exec at a screen point. The chosen command
// is posted to the owner as WM_COMMAND, so it arrives after the menu has closed.
#include <QAction>
#include <QMenu>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "platform/win32_window.h"
#include "platform/window_records.h"

namespace {

// Keeps menus as item lists in a handle table and builds a QMenu from them only while a menu is
// shown. An item holds its submenu as a handle, so each step down a menu tree is another table
// lookup. Most calls find their item through one shared search, by command or by position, and
// edit or read it in place. Tracking a menu turns the user's choice into a return value or a
// posted message.
struct MenuItem {
    UINT flags = 0;
    UINT_PTR id = 0; // command, or the submenu handle with MF_POPUP
    std::string text;
};

struct MenuRecord {
    std::vector<MenuItem> items;
};

HandleTable<MenuRecord>& menuTable()
{
    // Built on first use, so it does not depend on the initialisation order of other files.
    static HandleTable<MenuRecord> table(0x30000, true);
    return table;
}

// When set, it replaces the display of the menu, and its result is taken as the chosen command.
PopupMenuHook popupMenuHook;

MenuRecord* findMenu(HMENU menu)
{
    return menuTable().find(uintptr_t(menu));
}

// The item addressed by command (searching submenus, as Win32 does) or by position.
MenuItem* findItem(MenuRecord* menu, UINT idOrPosition, UINT flags)
{
    if (!menu)
        return nullptr;
    // Positions start at 0, count separators and address this menu alone, without its submenus.
    if (flags & MF_BYPOSITION)
        return idOrPosition < menu->items.size() ? &menu->items[idOrPosition] : nullptr;
    // This menu's own items win over equal commands in submenus, which are then searched depth
    // first. Popup items are passed over here because their id is a handle that could equal a
    // command number.
    for (MenuItem& item : menu->items) {
        if (!(item.flags & MF_POPUP) && !(item.flags & MF_SEPARATOR) && item.id == idOrPosition)
            return &item;
    }
    for (MenuItem& item : menu->items) {
        if (item.flags & MF_POPUP) {
            if (MenuItem* found = findItem(findMenu(HMENU(item.id)), idOrPosition, flags))
                return found;
        }
    }
    return nullptr;
}

void setItem(MenuItem& item, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text)
{
    // MF_BYPOSITION tells how a call finds its item and is no property of the item, so it is not
    // stored.
    item.flags = flags & ~MF_BYPOSITION;
    item.id = idOrSubmenu;
    // A std::string must not be assigned a null pointer, hence the empty string; a separator keeps
    // no text.
    item.text = (text && !(flags & MF_SEPARATOR)) ? text : "";
}

void fillQMenu(QMenu& qmenu, const MenuRecord& menu, int depth)
{
    for (const MenuItem& item : menu.items) {
        if (item.flags & MF_SEPARATOR) {
            qmenu.addSeparator();
            continue;
        }
        // "label\tCtrl+O": Qt shows the text after the tab in the shortcut column.
        QString text = QString::fromLatin1(item.text.c_str());
        bool enabled = !(item.flags & (MF_GRAYED | MF_DISABLED));
        if (item.flags & MF_POPUP) {
            QMenu* submenu = qmenu.addMenu(text);
            submenu->menuAction()->setEnabled(enabled);
            // The depth limit ends the recursion even if a menu contains itself. The top menu has
            // depth 0 and the last one filled has depth 8; submenus below that appear empty.
            if (const MenuRecord* sub = findMenu(HMENU(item.id)); sub && depth < 8)
                fillQMenu(*submenu, *sub, depth + 1);
            continue;
        }
        QAction* action = qmenu.addAction(text);
        action->setEnabled(enabled);
        // An item is checkable only while it is checked, so others show no check box. A click may
        // toggle this action, but the stored MF_CHECKED bit changes only when the program changes
        // it.
        action->setCheckable((item.flags & MF_CHECKED) != 0);
        action->setChecked((item.flags & MF_CHECKED) != 0);
        // TrackPopupMenu reads the command back from here once the user has chosen.
        action->setData(QVariant::fromValue<qulonglong>(item.id));
    }
}

} // namespace

void setPopupMenuHook(PopupMenuHook hook)
{
    popupMenuHook = std::move(hook);
}

HMENU CreatePopupMenu()
{
    return HMENU(menuTable().add(std::make_unique<MenuRecord>()));
}

HMENU CreateMenu()
{
    return CreatePopupMenu();
}

BOOL DestroyMenu(HMENU menu)
{
    // The record leaves the table before its submenus are visited, so a menu that contains itself
    // is not found again and the recursion ends.
    std::unique_ptr<MenuRecord> record = menuTable().remove(uintptr_t(menu));
    if (!record)
        return FALSE;
    // Submenus are destroyed with their menu, as Win32 does.
    for (const MenuItem& item : record->items) {
        if (item.flags & MF_POPUP)
            DestroyMenu(HMENU(item.id));
    }
    return TRUE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text)
{
    MenuRecord* record = findMenu(menu);
    if (!record)
        return FALSE;
    MenuItem item;
    setItem(item, flags, idOrSubmenu, text);
    // This may move the items in memory, so a MenuItem pointer into this list must not be kept
    // across it.
    record->items.push_back(item);
    return TRUE;
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text)
{
    MenuItem* item = findItem(findMenu(menu), position, flags);
    if (!item)
        return FALSE;
    // Flags are replaced as a whole: a checked item modified without MF_CHECKED loses its mark.
    setItem(*item, flags, idOrSubmenu, text);
    return TRUE;
}

// Returns the previous MF_GRAYED/MF_DISABLED state, or -1 (as UINT) when there is no such item.
BOOL EnableMenuItem(HMENU menu, UINT idOrPosition, UINT enable)
{
    MenuItem* item = findItem(findMenu(menu), idOrPosition, enable);
    if (!item)
        return -1;
    UINT previous = item->flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are cleared before the new ones are set, so MF_ENABLED, which is 0, enables the
    // item. The other bits, such as the check mark, survive.
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return BOOL(previous);
}

int GetMenuItemCount(HMENU menu)
{
    MenuRecord* record = findMenu(menu);
    return record ? int(record->items.size()) : -1;
}

int GetMenuStringA(HMENU menu, UINT idOrPosition, LPSTR text, int maxCount, UINT flags)
{
    MenuItem* item = findItem(findMenu(menu), idOrPosition, flags);
    if (!item)
        return 0;
    int length = int(item->text.size());
    // Without a buffer the caller gets the full length and can size one from it.
    if (!text || maxCount <= 0)
        return length;
    // One place is kept for the terminating zero: "Open" with maxCount 3 gives "Op" and returns 2.
    length = std::min(length, maxCount - 1);
    std::memcpy(text, item->text.data(), size_t(length));
    text[length] = 0;
    return length;
}

UINT GetMenuState(HMENU menu, UINT idOrPosition, UINT flags)
{
    MenuItem* item = findItem(findMenu(menu), idOrPosition, flags);
    // Failure cannot be 0, which is the state of an enabled, unchecked item.
    if (!item)
        return UINT(-1);
    UINT state = item->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP);
    // A submenu with 3 items adds 0x300. A missing submenu counts as -1, which max turns into 0 so
    // that it does not set all the upper bits.
    if (item->flags & MF_POPUP) {
        // Win32 gives a submenu's item count in the high byte.
        state |= UINT(std::max(0, GetMenuItemCount(HMENU(item->id)))) << 8;
    }
    return state;
}

UINT GetMenuItemID(HMENU menu, int position)
{
    MenuRecord* record = findMenu(menu);
    if (!record || position < 0 || size_t(position) >= record->items.size())
        return UINT(-1);
    const MenuItem& item = record->items[size_t(position)];
    // A submenu item has no command, and its id is a handle that must not pass for one.
    return (item.flags & MF_POPUP) ? UINT(-1) : UINT(item.id);
}

HMENU GetSubMenu(HMENU menu, int position)
{
    MenuRecord* record = findMenu(menu);
    if (!record || position < 0 || size_t(position) >= record->items.size())
        return nullptr;
    const MenuItem& item = record->items[size_t(position)];
    return (item.flags & MF_POPUP) ? HMENU(item.id) : nullptr;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, LPCRECT)
{
    MenuRecord* record = findMenu(menu);
    if (!record)
        return FALSE;
    // Stays 0 when the menu is dismissed, so 0 means that nothing was chosen.
    UINT command = 0;
    if (popupMenuHook) {
        command = popupMenuHook(menu, x, y);
    } else {
        // Lets queued messages be dispatched while the menu is open. It is declared before the
        // QMenu and so destroyed after it, which returns the focus once the menu is gone.
        ModalScope modal;
        // No Qt parent: the owner may be destroyed by a message dispatched while the menu is open.
        QMenu qmenu;
        // Everything needed is copied into the QMenu now; the record is not used afterwards, as a
        // message handled during exec may destroy it.
        fillQMenu(qmenu, *record, 0);
        if (QAction* chosen = qmenu.exec(QPoint(x, y)))
            command = UINT(chosen->data().toULongLong());
    }
    if (flags & TPM_RETURNCMD)
        return BOOL(command);
    // Reached only without TPM_RETURNCMD, so a choice is either returned or posted, not both.
    if (command && owner)
        PostMessageA(owner, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return TRUE;
}
