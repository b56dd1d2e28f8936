// The instance module: the local socket between copies of the program (see SingleInstance).
#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <type_traits>

namespace {
constexpr int RetryMs = 50;
} // namespace

// The first copy listens once its window is up: a copy started just after it keeps trying until
// the time runs out.
extern "C" Q_DECL_EXPORT void academy_ask_to_show(const QString& serverName, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(serverName);
        if (socket.waitForConnected(int(deadline.remainingTime()))) break;
        const bool notListeningYet = socket.error() == QLocalSocket::ServerNotFoundError ||
                                     socket.error() == QLocalSocket::ConnectionRefusedError;
        if (!notListeningYet || deadline.remainingTime() <= RetryMs) return;
        QThread::msleep(RetryMs);
    }
    socket.write("show\n");
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
}

extern "C" Q_DECL_EXPORT QObject* academy_listen_for_show(const QString& serverName,
                                                          std::function<void()> showRequested) {
    auto* server = new QLocalServer;
    QObject::connect(server, &QLocalServer::newConnection, server, [server, showRequested] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, showRequested] {
                if (socket->readAll().contains("show")) showRequested();
            });
        }
    });
    QLocalServer::removeServer(serverName); // left by a copy that was killed
    server->listen(serverName);
    return server;
}

static_assert(std::is_same_v<decltype(&academy_ask_to_show), SingleInstance::AskToShow>);
static_assert(std::is_same_v<decltype(&academy_listen_for_show), SingleInstance::ListenForShow>);
