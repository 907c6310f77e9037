// Accelerator tables: virtual-key entries fire on WM_KEYDOWN/WM_SYSKEYDOWN with exactly their
// Shift/Ctrl/Alt state, character entries on the WM_CHAR/WM_SYSCHAR of their character; the
// modifier state is the one queued with the key message.
#include <memory>
#include <vector>

#include "platform/resource_table.h"
#include "platform/win32_window.h"
#include "platform/window_records.h"

namespace {

struct AcceleratorTable {
    std::vector<ACCEL> entries;
};

// The table is a function-local static, so it is built on first use and then shared by the create,
// find and remove calls below.
HandleTable<AcceleratorTable>& acceleratorTables()
{
    static HandleTable<AcceleratorTable> table(0x40000, true);
    return table;
}

// Turns the queue's key-state bits into ACCEL flags, so that the result can be compared directly
// with the modifier bits of an entry's fVirt.
BYTE modifierFlags(uint8_t keyState)
{
    BYTE flags = 0;
    if (keyState & keyStateShift)
        flags |= FSHIFT;
    if (keyState & keyStateControl)
        flags |= FCONTROL;
    if (keyState & keyStateAlt)
        flags |= FALT;
    return flags;
}

} // namespace

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count)
{
    if (!entries || count <= 0)
        return nullptr;
    auto table = std::make_unique<AcceleratorTable>();
    // The entries are copied, so the caller's array need not outlive this call.
    table->entries.assign(entries, entries + count);
    return HACCEL(acceleratorTables().add(std::move(table)));
}

HACCEL LoadAcceleratorsA(HINSTANCE, LPCSTR name)
{
    if (!IS_INTRESOURCE(name))
        return nullptr;
    const ResourceEntry* entry = findResource(ResourceType::accelerators, int(uintptr_t(name)));
    if (!entry || !entry->data)
        return nullptr;
    // The resource's size is passed on as the number of ACCEL records, while LoadBitmapA takes it
    // as a length in bytes.
    return CreateAcceleratorTableA(reinterpret_cast<const ACCEL*>(entry->data), int(entry->size));
}

BOOL DestroyAcceleratorTable(HACCEL table)
{
    return acceleratorTables().remove(uintptr_t(table)) != nullptr;
}

int TranslateAcceleratorA(HWND window, HACCEL handle, LPMSG msg)
{
    AcceleratorTable* table = acceleratorTables().find(uintptr_t(handle));
    if (!table || !msg || !window)
        return 0;
    bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!keyDown && !character)
        return 0;
    BYTE state = modifierFlags(currentKeyState());
    constexpr BYTE modifiers = FSHIFT | FCONTROL | FALT;
    // Entries are tried in table order and the first match ends the search, so a later duplicate
    // never fires.
    for (const ACCEL& entry : table->entries) {
        bool match;
        // The mask drops FVIRTKEY before the comparison: an entry with FCONTROL alone fires on
        // Ctrl+S but not on Ctrl+Shift+S, where state is FCONTROL | FSHIFT. Character entries
        // compare only Alt, because Shift and Ctrl have already shaped the character itself.
        if (entry.fVirt & FVIRTKEY)
            match = keyDown && entry.key == msg->wParam && (entry.fVirt & modifiers) == state;
        else
            match = character && entry.key == msg->wParam
                && ((entry.fVirt & FALT) != 0) == ((state & FALT) != 0);
        if (match) {
            // The 1 in the high word marks the command as coming from an accelerator. The window
            // handles it before this call returns, and the table is not touched afterwards.
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
            return 1;
        }
    }
    return 0;
}
