// The launch channel over QLocalServer / QLocalSocket. A request is one line, "OPEN <DOS path>" or
// "RAISE"; the answer is the line "OK", sent as soon as the request is read, before the file is
// opened, so that a message box of the running instance never holds up the later launch.
#include "platform/instance_channel.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <sys/un.h>

#include "platform/dos_path.h"

namespace {

constexpr int maxRequestBytes = 64 * 1024;
constexpr int answerWaitMs = 5000;
constexpr int connectTries = 20; // the running instance may still be starting: 2 s in all
constexpr int connectPauseMs = 100;

std::unique_ptr<QLocalServer> server;
std::function<void(const std::string&)> deliverRequest;

uint64_t fnv1a(const std::string& text)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool fitsSocketAddress(const std::string& path)
{
    return !path.empty() && path.size() < sizeof(sockaddr_un {}.sun_path);
}

// Reads the request line of one connection and answers it; the request itself is handed on from
// the event loop afterwards.
void serveConnection(QLocalSocket* socket)
{
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer]() {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf('\n');
        if (end < 0) {
            if (buffer->size() > maxRequestBytes)
                socket->abort();
            return;
        }
        const QByteArray line = buffer->left(end);
        std::string path;
        if (line.startsWith("OPEN "))
            path = line.mid(5).toStdString();
        else if (line != "RAISE") {
            socket->abort();
            return;
        }
        socket->write("OK\n");
        socket->flush();
        socket->disconnectFromServer();
        QTimer::singleShot(0, QCoreApplication::instance(), [path]() {
            if (deliverRequest)
                deliverRequest(path);
        });
    });
}

} // namespace

std::string instanceSocketPath()
{
    const std::string prefix = prefixDirectory();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string path;
    struct stat info { };
    if (runtime && runtime[0] == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) {
        char name[64];
        std::snprintf(name, sizeof name, "/tovalinder-%016llx.socket",
            static_cast<unsigned long long>(fnv1a(prefix)));
        path = std::string(runtime) + name;
    } else {
        path = prefix + "/instance.socket";
    }
    return fitsSocketAddress(path) ? path : "";
}

bool listenForLaterLaunches(std::function<void(const std::string& dosPath)> deliver)
{
    const std::string path = instanceSocketPath();
    if (path.empty())
        return false;
    deliverRequest = std::move(deliver);
    server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QString::fromStdString(path);
    QLocalServer::removeServer(name); // left by a run that ended without cleaning up
    if (!server->listen(name)) {
        server.reset();
        return false;
    }
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), []() {
        while (QLocalSocket* socket = server->nextPendingConnection())
            serveConnection(socket);
    });
    return true;
}

void stopListening()
{
    if (!server)
        return;
    server->close(); // removes the socket file
    server.reset();
    deliverRequest = nullptr;
}

bool sendToRunningInstance(const std::string& dosPath)
{
    const std::string path = instanceSocketPath();
    if (path.empty() || dosPath.find('\n') != std::string::npos)
        return false;
    QLocalSocket socket;
    for (int attempt = 0; attempt < connectTries; ++attempt) {
        socket.connectToServer(QString::fromStdString(path));
        if (socket.waitForConnected(answerWaitMs))
            break;
        socket.abort();
        QThread::msleep(connectPauseMs);
    }
    if (socket.state() != QLocalSocket::ConnectedState)
        return false;
    const QByteArray request = dosPath.empty()
        ? QByteArray("RAISE\n")
        : "OPEN " + QByteArray::fromStdString(dosPath) + "\n";
    socket.write(request);
    if (!socket.waitForBytesWritten(answerWaitMs))
        return false;
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (!answer.contains('\n') && clock.elapsed() < answerWaitMs) {
        if (!socket.waitForReadyRead(int(answerWaitMs - clock.elapsed())))
            break;
        answer += socket.readAll();
    }
    return answer.startsWith("OK\n");
}
