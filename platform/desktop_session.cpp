// The bell and the screen saver: org.freedesktop.ScreenSaver over Qt DBus, and the X server's own
// screen saver and bell over the xcb connection Qt opened.
#include "platform/desktop_session.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QGuiApplication>
#include <cstdint>
#include <xcb/xcb.h>

#include "platform/window_internal.h"

namespace {

struct Inhibition {
    bool held = false;
    bool byDbus = false;
    uint32_t cookie = 0;
    QString servicePath;
};
Inhibition inhibition;

xcb_connection_t* x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

constexpr int dbusCallTimeoutMs = 1000; // a session that does not answer soon does not hold up play

// Both the freedesktop path and the older one some sessions still serve; plain method calls, so
// that nothing is introspected on the way.
bool inhibitOverDbus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    for (const char* path : { "/org/freedesktop/ScreenSaver", "/ScreenSaver" }) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QString::fromLatin1(path),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
        call << QStringLiteral("tovalinder") << QStringLiteral("Playing a movie");
        QDBusReply<uint32_t> reply = bus.call(call, QDBus::Block, dbusCallTimeoutMs);
        if (reply.isValid()) {
            inhibition.cookie = reply.value();
            inhibition.servicePath = QString::fromLatin1(path);
            return true;
        }
    }
    return false;
}

void uninhibitOverDbus()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), inhibition.servicePath,
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
    call << inhibition.cookie;
    QDBusConnection::sessionBus().call(call, QDBus::Block, dbusCallTimeoutMs);
}

void resetX11ScreenSaver()
{
    if (xcb_connection_t* connection = x11Connection()) {
        xcb_force_screen_saver(connection, XCB_SCREEN_SAVER_RESET);
        xcb_flush(connection);
    }
}

} // namespace

void ringBell()
{
    ensurePlatformApplication();
    if (xcb_connection_t* connection = x11Connection()) {
        xcb_bell(connection, 100);
        xcb_flush(connection);
        return;
    }
    QApplication::beep();
}

void holdOffScreenSaver(bool hold)
{
    if (!hold) {
        if (inhibition.held && inhibition.byDbus)
            uninhibitOverDbus();
        inhibition = Inhibition {};
        return;
    }
    if (!inhibition.held) {
        inhibition.held = true;
        inhibition.byDbus = inhibitOverDbus();
    }
    if (!inhibition.byDbus)
        resetX11ScreenSaver();
}

bool screenSaverHeldOff()
{
    return inhibition.held;
}
