// Calls for other code inside platform/ (the MCI devices, dialogs, property sheets) that needs the
// Qt side of the Win32 windows: handle values, a window's widget and client image, internal window
// classes with C++ procedures, and the modal scope that keeps the program's messages flowing.
// Everything here is for the UI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win32_types.h"

class QWidget;
class QImage;

// Handles are small integers disguised as pointers, so that a window handle survives formatting
// with "%d" and parsing back (MCI "parent %d", "status ... window handle" replies).
inline uintptr_t valueOfHandle(const void* handle)
{
    return reinterpret_cast<uintptr_t>(handle);
}
inline HWND hwndFromValue(uintptr_t value)
{
    return reinterpret_cast<HWND>(value);
}
inline uintptr_t valueOfHwnd(HWND window)
{
    return valueOfHandle(window);
}

// Creates the QApplication (offscreen or whatever QT_QPA_PLATFORM says) if none exists yet; the
// Win32 calls that need Qt call it themselves, so tests may use them without a main of their own.
void ensurePlatformApplication();

// The widget of a live window, or nullptr for an unknown or destroyed handle. A WS_CHILD window's
// widget is a child of its parent's widget; top-level windows are top-level widgets.
QWidget* widgetOfWindow(HWND window);
// The window's client image (QImage::Format_RGB32, client size), which GDI draws into and the
// widget shows; nullptr for an unknown handle. Valid until the window is resized or destroyed.
QImage* windowImage(HWND window);
// Tells the widget that (part of) its image changed so that it is shown; cheap, coalesced by Qt.
void windowImageChanged(HWND window);

// A window procedure written in C++ (may capture state), for internal window classes.
using WindowProcedure = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
// Registers a window class whose procedure is a C++ callable; CreateWindowExA then creates its
// windows by name like any other class. Returns 0 when the name is already registered.
ATOM registerInternalWindowClass(
    const char* className, WindowProcedure procedure, COLORREF background = RGB(0, 0, 0));

// While a ModalScope lives (around QDialog::exec, QMessageBox::exec, QMenu::exec, ...), every
// message posted to the program's queue is dispatched to its window procedure from inside the
// nested Qt loop (WM_QUIT stays queued), and invalidated windows are painted, as in a Win32
// modal loop. Scopes nest.
class ModalScope {
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};
