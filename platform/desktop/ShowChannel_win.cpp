#include "ShowChannel.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QtDebug>
#include <windows.h>
// after windows.h, which it needs
#include <sddl.h>

// The pipe's name holds the user's SID, so each user has a name of their own; as names are one
// namespace for the whole machine, each end still checks that the other runs as the same user.
namespace {
constexpr int AskTimeoutMs = 2000;
constexpr int RetryMs = 50;
constexpr int AskerSilenceMs = 2000;
const QByteArray ShowRequest = QByteArrayLiteral("show");
constexpr qsizetype LongestRequest = 64;

// The SID of a process's user as text; empty when it cannot be read.
QString userSidOf(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return QString();
    QString sid;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(int(size), 0);
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        LPWSTR text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            sid = QString::fromWCharArray(text);
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return sid;
}

const QString& ownSid() {
    static const QString sid = userSidOf(GetCurrentProcess());
    return sid;
}

bool sameUser(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return false;
    const QString sid = userSidOf(process);
    CloseHandle(process);
    return !sid.isEmpty() && sid == ownSid();
}

HANDLE pipeOf(const QLocalSocket& socket) {
    return reinterpret_cast<HANDLE>(socket.socketDescriptor());
}

// The copy at the other end of a connection made to the pipe runs as this user.
bool serverIsThisUser(const QLocalSocket& socket) {
    ULONG pid = 0;
    return GetNamedPipeServerProcessId(pipeOf(socket), &pid) && sameUser(pid);
}

bool clientIsThisUser(const QLocalSocket& socket) {
    ULONG pid = 0;
    return GetNamedPipeClientProcessId(pipeOf(socket), &pid) && sameUser(pid);
}

// A connected socket to a copy of this user, or an error text.
QString connectTo(QLocalSocket& socket, const QByteArray& name, int timeoutMs) {
    socket.connectToServer(QString::fromLatin1(name));
    if (!socket.waitForConnected(timeoutMs)) return socket.errorString();
    if (!serverIsThisUser(socket)) return QStringLiteral("다른 사용자의 프로그램입니다");
    return QString();
}

// One later copy's line "show"; anything else, or nothing for a while, ends it unheard.
class Asker : public QObject {
public:
    Asker(QLocalSocket* socket, ShowListener* listener)
        : QObject(listener)
        , m_socket(socket) {
        m_socket->setParent(this);
        connect(m_socket, &QLocalSocket::readyRead, this, &Asker::read);
        connect(m_socket, &QLocalSocket::disconnected, this, &Asker::read);
        QTimer::singleShot(AskerSilenceMs, this, &QObject::deleteLater);
    }

private:
    void read() {
        m_received += m_socket->read(LongestRequest + 1 - m_received.size());
        const qsizetype newline = m_received.indexOf('\n');
        if (newline < 0 && m_received.size() <= LongestRequest &&
            m_socket->state() == QLocalSocket::ConnectedState)
            return;
        if ((newline < 0 ? m_received : m_received.first(newline)) == ShowRequest)
            Q_EMIT static_cast<ShowListener*>(parent())->showRequested();
        m_socket->disconnect(this);
        deleteLater();
    }

    QLocalSocket* m_socket;
    QByteArray m_received;
};
} // namespace

namespace ShowChannel {

QByteArray nameFor(const QString& dataDir) {
    if (ownSid().isEmpty()) return QByteArray();
    const QByteArray key = QDir(dataDir).canonicalPath().toLower().toUtf8();
    return "academy-timer-" + ownSid().toLatin1() + '-' +
           QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
}

QString ask(const QByteArray& name) {
    if (name.isEmpty()) return QStringLiteral("사용자를 알 수 없습니다");
    const QDeadlineTimer deadline(AskTimeoutMs);
    for (;;) {
        QLocalSocket socket;
        QString error = connectTo(socket, name, RetryMs);
        if (error.isEmpty()) {
            socket.write(ShowRequest + '\n');
            if (!socket.waitForBytesWritten(AskTimeoutMs)) error = socket.errorString();
            socket.disconnectFromServer();
            return error;
        }
        if (deadline.remainingTime() <= RetryMs) return error;
        QThread::msleep(RetryMs);
    }
}

bool answers(const QByteArray& name) {
    QLocalSocket socket;
    return !name.isEmpty() && connectTo(socket, name, RetryMs).isEmpty();
}

} // namespace ShowChannel

struct ShowListener::Private {
    QLocalServer server;
};

ShowListener::ShowListener(std::unique_ptr<Private> p)
    : d(std::move(p)) {
    connect(&d->server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = d->server.nextPendingConnection()) {
            if (clientIsThisUser(*socket))
                new Asker(socket, this);
            else
                socket->deleteLater();
        }
    });
}

ShowListener::~ShowListener() = default;

std::unique_ptr<ShowListener> ShowListener::listen(const QByteArray& name) {
    if (name.isEmpty()) return nullptr;
    auto d = std::make_unique<Private>();
    // Only this user may open the pipe.
    d->server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!d->server.listen(QString::fromLatin1(name))) {
        qWarning().noquote() << QStringLiteral("다시 실행해도 이 창이 나타나지 않습니다: ") +
                                    QString::fromLatin1(name) + QStringLiteral(" (") +
                                    d->server.errorString() + QLatin1Char(')');
        return nullptr;
    }
    return std::unique_ptr<ShowListener>(new ShowListener(std::move(d)));
}
