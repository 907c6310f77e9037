// Hooks for tests of the program and of the platform layer. With a hook set, the call it replaces
// shows nothing and the hook decides the result; with none set (the normal case) nothing changes.
// Tests may also drive windows with real Qt input: QTest or QCoreApplication::sendEvent on
// widgetOfWindow (platform/window_internal.h).
#pragma once

#include <functional>

#include "platform/win32_types.h"

// MessageBoxA calls the hook instead of showing a box and returns what the hook returns.
using MessageBoxHook
    = std::function<int(HWND owner, const char* text, const char* caption, UINT type)>;
void setMessageBoxHook(MessageBoxHook hook);

// MessageBeep calls the hook (if any) with its type instead of sounding; every beep is counted.
using BeepHook = std::function<void(UINT type)>;
void setBeepHook(BeepHook hook);
int beepCount();

// TrackPopupMenu calls the hook instead of showing the menu: it gets the menu and the screen point
// and returns the command to choose (0 for none), which is then posted as if chosen.
using PopupMenuHook = std::function<UINT(HMENU menu, int x, int y)>;
void setPopupMenuHook(PopupMenuHook hook);

// Whether ShowCursor's counter currently hides the mouse cursor.
bool cursorHiddenForTesting();
