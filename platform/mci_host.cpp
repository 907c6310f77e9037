// Host functions for the drivers (see mci_host.h).
#include "platform/mci_host.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <map>
#include <string>

#include "platform/dos_path.h"
#include "platform/win32_gdi.h"
#include "platform/win32_window.h"
#include "platform/window_internal.h"

namespace {

// Gives a driver plain functions that manage video windows, post notifications, queue drains and
// translate paths. A presented picture is copied into a map keyed by window, and new frames as
// well as paint and size messages draw from that map, so a repaint needs no help from the driver.
// Per-device data comes in through the context pointer. Windows cross the interface as integers
// and become HWND values before use.
constexpr const char* videoWindowClass = "TvVideoWindow";

// The last frame of every video window, redrawn after a resize or a paint request.
std::map<HWND, QImage>& lastFrames()
{
    static std::map<HWND, QImage> frames;
    return frames;
}

void drawLastFrame(HWND window)
{
    QImage* target = windowImage(window);
    auto it = lastFrames().find(window);
    // QPainter cannot work on a null image, so a window without a usable image is skipped.
    if (!target || target->isNull())
        return;
    // Before the first frame the window is filled with black. A frame is stretched to the target
    // whatever its proportions: 320x240 in a 640x360 window is drawn as 640x360.
    QPainter painter(target);
    if (it == lastFrames().end() || it->second.isNull())
        painter.fillRect(target->rect(), Qt::black);
    else
        painter.drawImage(target->rect(), it->second);
    // Painting must have ended before the change is announced, so that nobody reads the image
    // under an active painter.
    painter.end();
    windowImageChanged(window);
}

LRESULT videoWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // the frame covers the whole client area
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // As in Win32, this pair marks the window as painted; without it WM_PAINT would keep
        // coming back.
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        drawLastFrame(window);
        return 0;
    }
    case WM_SIZE:
        drawLastFrame(window);
        return 0;
    case WM_DESTROY:
        // Frees the picture and keeps a later window with the same handle value from showing it.
        lastFrames().erase(window);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

uintptr_t createVideoWindow(void*, uintptr_t parent, int child, int width, int height)
{
    ensurePlatformApplication();
    static bool registered = false;
    if (!registered) {
        registerInternalWindowClass(videoWindowClass, &videoWindowProcedure, RGB(0, 0, 0));
        registered = true;
    }
    // A child needs a parent, so a child request with parent 0 becomes a captioned top-level
    // window.
    DWORD style = child && parent ? WS_CHILD : WS_OVERLAPPED | WS_CAPTION;
    HWND window = CreateWindowExA(0, videoWindowClass, "", style, 0, 0, width, height,
        parent ? hwndFromValue(parent) : nullptr, nullptr, nullptr, nullptr);
    return window ? valueOfHwnd(window) : 0;
}

void destroyVideoWindow(void*, uintptr_t window)
{
    if (IsWindow(hwndFromValue(window)))
        DestroyWindow(hwndFromValue(window));
}

void showVideoWindow(void*, uintptr_t window, int show)
{
    ShowWindow(hwndFromValue(window), show ? SW_SHOW : SW_HIDE);
}

int videoWindowSize(void*, uintptr_t window, int* width, int* height)
{
    RECT rect {};
    // On failure width and height are left untouched.
    if (!GetClientRect(hwndFromValue(window), &rect))
        return 0;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    return 1;
}

void presentFrame(void*, uintptr_t window, const void* pixels, int width, int height, int stride)
{
    HWND hwnd = hwndFromValue(window);
    if (!IsWindow(hwnd) || width <= 0 || height <= 0)
        return;
    // A QImage built on outside memory does not own it, so copy() is needed to keep the picture
    // after the driver reuses its buffer. The stride is in bytes and may include padding: 100
    // pixels need 400 bytes, but rows may be 416 apart.
    lastFrames()[hwnd]
        = QImage(static_cast<const uchar*>(pixels), width, height, stride, QImage::Format_RGB32)
              .copy();
    drawLastFrame(hwnd);
}

void notifyWindow(void* context, uintptr_t token, uint32_t code)
{
    auto* host = static_cast<MciHostContext*>(context);
    // Token 0 means that no window wants the message. PostMessageA moves the call to the UI thread
    // when it comes from another one.
    if (token)
        PostMessageA(hwndFromValue(token), MM_MCINOTIFY, WPARAM(code), LPARAM(host->deviceId));
}

void requestDrain(void* context)
{
    auto* host = static_cast<MciHostContext*>(context);
    // The exchange sets the flag and reads its old value in one atomic step, so requests from
    // several threads queue one drain while the flag is set.
    if (host->drainQueued.exchange(true))
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Captures the id and not the context, because the device may be closed before the queued call
    // runs.
    MCIDEVICEID id = host->deviceId;
    QMetaObject::invokeMethod(
        app, [id] { mciRunDrain(id); }, Qt::QueuedConnection);
}

int resolvePath(void*, const char* path, char* resolved, size_t length)
{
    std::string linuxPath;
    // The extra 1 is for the terminating zero: 259 characters fit a buffer of 260, while 260 are
    // refused and not cut short.
    if (!resolveDosPath(path, linuxPath) || linuxPath.size() + 1 > length)
        return 0;
    memcpy(resolved, linuxPath.c_str(), linuxPath.size() + 1);
    return 1;
}

} // namespace

void initialiseMciHost(TvHost& host, MciHostContext* context)
{
    host = TvHost {};
    host.version = TV_DRIVER_VERSION;
    host.context = context;
    host.createVideoWindow = &createVideoWindow;
    host.destroyVideoWindow = &destroyVideoWindow;
    host.showVideoWindow = &showVideoWindow;
    host.videoWindowSize = &videoWindowSize;
    host.presentFrame = &presentFrame;
    host.notify = &notifyWindow;
    host.requestDrain = &requestDrain;
    host.resolvePath = &resolvePath;
}
