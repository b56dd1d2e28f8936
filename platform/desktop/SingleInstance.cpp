#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtDebug>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr int AskTimeoutMs = 2000;
constexpr int RetryMs = 50;
// A later copy writes its line at once; a connection that says nothing in this time is closed.
constexpr int AskerSilenceMs = 2000;
constexpr int Backlog = 8;
const QByteArray ShowRequest = QByteArrayLiteral("show");
constexpr qsizetype LongestRequest = 64;

// In the temporary folder under the folder's hash, where copies that spoke through QLocalServer
// placed it, so that copies of either kind still find each other. A temporary folder too deep for
// a socket address (108 bytes) is passed over for /tmp.
QByteArray socketPathFor(const QString& dataDir) {
    const QByteArray key = QDir(dataDir).canonicalPath().toUtf8();
    const QByteArray name =
        "academy-timer-" + QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
    const QByteArray path = QFile::encodeName(QDir::tempPath()) + '/' + name;
    if (size_t(path.size()) < sizeof(sockaddr_un::sun_path)) return path;
    return "/tmp/" + name;
}

sockaddr_un addressOf(const QByteArray& path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size())); // fits: see socketPathFor
    return address;
}

int connectTo(int fd, const QByteArray& path) {
    const sockaddr_un address = addressOf(path);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
}

int openSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// A listening socket at the path in place of any file there; -1 (errno set) when it cannot be made.
int listenAt(const QByteArray& path) {
    ::unlink(path.constData());
    const int fd = openSocket();
    if (fd < 0) return -1;
    const sockaddr_un address = addressOf(path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd, Backlog) == 0)
        return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

void sayFailed(const QString& consequence, const QByteArray& path, int error) {
    qWarning().noquote() << consequence + QStringLiteral(": ") + QFile::decodeName(path) +
                                QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error)) +
                                QLatin1Char(')');
}

// The first copy may have taken the lock a moment ago and not be listening yet: keep trying until
// the time runs out. Returns 0, or the last error.
int askToShow(const QByteArray& path) {
    const QDeadlineTimer deadline(AskTimeoutMs);
    for (;;) {
        const int fd = openSocket();
        if (fd < 0) return errno;
        int error = connectTo(fd, path);
        if (!error) {
            const QByteArray line = ShowRequest + '\n';
            if (::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size()) error = errno;
        }
        ::close(fd);
        const bool notListeningYet = error == ENOENT || error == ECONNREFUSED || error == EAGAIN;
        if (!notListeningYet || deadline.remainingTime() <= RetryMs) return error;
        QThread::msleep(RetryMs);
    }
}

// One connection to the first copy: a later copy's line "show" and its hang-up. Anything else, or
// nothing for a while, ends it unheard; it never holds up the event loop.
class Asker : public QObject {
public:
    Asker(int fd, std::function<void()> showRequested, QObject* parent)
        : QObject(parent)
        , m_fd(fd)
        , m_notifier(fd, QSocketNotifier::Read)
        , m_showRequested(std::move(showRequested)) {
        connect(&m_notifier, &QSocketNotifier::activated, this, &Asker::read);
        QTimer::singleShot(AskerSilenceMs, this, &Asker::end);
    }
    ~Asker() override {
        m_notifier.setEnabled(false);
        ::close(m_fd);
    }

private:
    void read() {
        char chunk[LongestRequest];
        const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (got > 0) m_received.append(chunk, got);
        const qsizetype newline = m_received.indexOf('\n');
        const bool more = got > 0 && newline < 0 && m_received.size() <= LongestRequest;
        if (more) return;
        if (got >= 0 && (newline < 0 ? m_received : m_received.first(newline)) == ShowRequest)
            m_showRequested();
        end();
    }

    void end() {
        m_notifier.setEnabled(false);
        deleteLater();
    }

    const int m_fd;
    QSocketNotifier m_notifier;
    const std::function<void()> m_showRequested;
    QByteArray m_received;
};
} // namespace

SingleInstance::SingleInstance(const QString& dataDir, QObject* parent)
    : QObject(parent)
    , m_lock(dataDir + QLatin1String("/.Timer.lock"))
    , m_socketPath(socketPathFor(dataDir)) {
    m_lock.setStaleLockTime(0); // a lock left by a dead process is taken over at once
}

SingleInstance::~SingleInstance() {
    if (m_listener < 0) return;
    delete m_listenerNotifier;
    ::close(m_listener);
    ::unlink(m_socketPath.constData());
}

bool SingleInstance::lock() {
    // A folder that cannot hold a lock file (read-only) runs without the guard.
    return m_lock.tryLock(0) || m_lock.error() != QLockFile::LockFailedError;
}

bool SingleInstance::claim() {
    if (!lock()) {
        if (const int error = askToShow(m_socketPath))
            sayFailed(QStringLiteral("이미 실행 중인 타이머의 창을 띄울 수 없습니다"), m_socketPath, error);
        return false;
    }
    // Without the lock (a read-only folder) a later copy runs too, and the socket is not ours.
    if (m_lock.isLocked()) listen();
    return true;
}

// Only the lock's holder gets here, so a socket file already there was left by a copy that was
// killed, and is replaced.
void SingleInstance::listen() {
    m_listener = listenAt(m_socketPath);
    if (m_listener < 0) {
        sayFailed(QStringLiteral("다시 실행해도 이 창이 나타나지 않습니다"), m_socketPath, errno);
        return;
    }
    m_listenerNotifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_listenerNotifier, &QSocketNotifier::activated, this, &SingleInstance::acceptAsks);
}

void SingleInstance::acceptAsks() {
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0)
            new Asker(
                fd, [this] { Q_EMIT showRequested(); }, this);
        else if (errno != EINTR && errno != ECONNABORTED)
            return; // EAGAIN: every waiting copy is taken
    }
}
