// Which Qt platform plugin the program runs on. On a Wayland desktop with XWayland the program runs
// as an X client, because only there can it place its top-level windows where its layouts say.
#pragma once

// Before the QApplication is built: when the user has not chosen a platform (QT_QPA_PLATFORM unset
// or empty) and the X display named by DISPLAY accepts a connection, sets QT_QPA_PLATFORM to
// "xcb"; otherwise leaves the choice to Qt (Wayland, or the failure of having no display).
void choosePlatformPlugin();

// True when the X display named by the DISPLAY value accepts a connection (with the user's
// authorisation), as the xcb platform plugin would open it; false for a null or empty value.
bool xDisplayReachable(const char* display);
