// A stand-in for the desktop's screen saver service on a private session bus: it owns
// org.freedesktop.ScreenSaver and prints one line per call ("Inhibit <application> <cookie>",
// "UnInhibit <cookie>"), so that a test sees what the player asked of the session.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>
#include <cstdio>

class ScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public slots:
    uint Inhibit(const QString& application, const QString&)
    {
        std::printf("Inhibit %s %u\n", qPrintable(application), ++lastCookie);
        std::fflush(stdout);
        return lastCookie;
    }
    void UnInhibit(uint cookie)
    {
        std::printf("UnInhibit %u\n", cookie);
        std::fflush(stdout);
    }

private:
    uint lastCookie = 40;
};

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    ScreenSaver saver;
    if (!bus.registerObject("/org/freedesktop/ScreenSaver", &saver, QDBusConnection::ExportAllSlots)
        || !bus.registerService("org.freedesktop.ScreenSaver")) {
        std::fprintf(stderr, "fake_screensaver: cannot own the service\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

#include "fake_screensaver.moc"
