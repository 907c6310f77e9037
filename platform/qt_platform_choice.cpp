// The Qt platform plugin choice: xcb whenever an X display answers, which on Wayland desktops is
// XWayland.
#include "platform/qt_platform_choice.h"

#include <cstdlib>
#include <dlfcn.h>

namespace {

// The few libxcb calls needed, resolved at run time: the xcb plugin loads the same library, so
// where it is missing the plugin could not run either and the choice stays with Qt.
struct XcbCalls {
    void* (*connect)(const char* display, int* screen) = nullptr;
    int (*hasError)(void* connection) = nullptr;
    void (*disconnect)(void* connection) = nullptr;
};

bool loadXcb(XcbCalls& calls)
{
    static void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    calls.connect = reinterpret_cast<decltype(calls.connect)>(dlsym(library, "xcb_connect"));
    calls.hasError
        = reinterpret_cast<decltype(calls.hasError)>(dlsym(library, "xcb_connection_has_error"));
    calls.disconnect
        = reinterpret_cast<decltype(calls.disconnect)>(dlsym(library, "xcb_disconnect"));
    return calls.connect && calls.hasError && calls.disconnect;
}

} // namespace

bool xDisplayReachable(const char* display)
{
    XcbCalls xcb;
    if (!display || !*display || !loadXcb(xcb))
        return false;
    // A full connection set-up, authorisation included: a socket that accepts but refuses the
    // user would make the xcb plugin fail where Wayland might have worked.
    void* connection = xcb.connect(display, nullptr);
    bool reachable = connection && xcb.hasError(connection) == 0;
    if (connection)
        xcb.disconnect(connection);
    return reachable;
}

void choosePlatformPlugin()
{
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (chosen && *chosen)
        return;
    if (xDisplayReachable(std::getenv("DISPLAY")))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
}
