#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

namespace {
constexpr int AskTimeoutMs = 2000;

QString serverNameFor(const QString& dataDir) {
    const QByteArray key = QDir(dataDir).canonicalPath().toUtf8();
    return QStringLiteral("academy-timer-") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
}
} // namespace

SingleInstance::SingleInstance(const QString& dataDir, QObject* parent)
    : QObject(parent)
    , m_lock(dataDir + QLatin1String("/.Timer.lock"))
    , m_serverName(serverNameFor(dataDir)) {
    m_lock.setStaleLockTime(0); // a lock left by a dead process is taken over at once
}

bool SingleInstance::lock() {
    // A folder that cannot hold a lock file (read-only) runs without the guard.
    return m_lock.tryLock(0) || m_lock.error() != QLockFile::LockFailedError;
}

bool SingleInstance::claim() {
    if (!lock()) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(AskTimeoutMs)) {
            socket.write("show\n");
            socket.waitForBytesWritten(AskTimeoutMs);
            socket.disconnectFromServer();
        }
        return false;
    }
    QLocalServer::removeServer(m_serverName);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    m_server.listen(m_serverName);
    return true;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->readAll().contains("show")) Q_EMIT showRequested();
        });
    }
}
