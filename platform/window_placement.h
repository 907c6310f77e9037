// Where a window's widget stands. Under X11 every window stands where its record says. Under a
// Wayland compositor, which alone places top-level windows, a top-level window whose rectangle
// covers the screen is shown full screen instead, and its children are shifted by the part of the
// rectangle beyond the screen's top left corner, so that the screen shows what it would under X11.
// The same holds for an X client of a Wayland compositor (XWayland), whose window manager may not
// move a window once it is mapped.
#pragma once

#include <QPoint>

struct WindowRecord;

// True when the compositor, not the program, decides where top-level windows stand (Wayland).
bool compositorPlacesWindows();

// Sets the widget's geometry (and, for top-level windows under a compositor, its full screen
// state) from record.rect. Returns true when the shift of the window's children changed, so that
// the caller places them again.
bool placeWindowWidget(WindowRecord& record);

// Where a child's client coordinates (0, 0) stand inside its parent's widget, relative to the
// parent's client origin: (0, 0) except for the children of a full screen window under a
// compositor or as its X client.
QPoint childShiftInParent(const WindowRecord& parent);
