#include "ShowChannel.h"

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
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr int AskTimeoutMs = 2000;
constexpr int RetryMs = 50;
// A later copy writes its line at once; a connection that says nothing in this time is closed.
constexpr int AskerSilenceMs = 2000;
constexpr int Backlog = 8;
constexpr qsizetype LongestRequest = 64;
// The longest name placed in the socket's folder: "/academy-timer-" and 16 hex digits, or the uid.
constexpr size_t LongestEntry = 32;
// Out of file handles: waiting copies are taken again after this pause instead of at once.
constexpr int AcceptPauseMs = 500;

// A folder of the user's own that no one else can enter: not a link, owned by the user, no access
// for group or others.
bool isPrivateFolder(const QByteArray& dir) {
    struct stat status;
    return ::lstat(dir.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// A folder of the user's own in the temporary folder (or /tmp, when that is missing or too deep for
// a socket address), made if need be and used only when it is private. Empty when it is not: another
// user may have made it first.
QByteArray ownTemporaryFolder() {
    QByteArray temp = qgetenv("TMPDIR");
    struct stat status;
    if (!temp.startsWith('/') || ::stat(temp.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        size_t(temp.size()) + LongestEntry >= sizeof(sockaddr_un::sun_path))
        temp = "/tmp";
    const QByteArray own = temp + "/academy-timer-" + QByteArray::number(::geteuid());
    ::mkdir(own.constData(), 0700);
    if (isPrivateFolder(own)) return own;
    qWarning().noquote() << QStringLiteral("다른 사용자도 들어갈 수 있는 폴더라 창을 띄우는 소켓을 두지 "
                                           "않습니다: ") +
                                QFile::decodeName(own);
    return QByteArray();
}

// In a folder only the user can enter, under the data folder's hash: the session's runtime folder
// when it is what it should be and not too deep, else the user's own temporary one. Empty when
// there is none.
QByteArray socketPathFor(const QString& dataDir) {
    const QByteArray key = QDir(dataDir).canonicalPath().toUtf8();
    const QByteArray name =
        "academy-timer-" + QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const bool runtimeFits = size_t(runtime.size()) + LongestEntry < sizeof(sockaddr_un::sun_path);
    const QByteArray folder =
        runtime.startsWith('/') && runtimeFits && isPrivateFolder(runtime) ? runtime : ownTemporaryFolder();
    return folder.isEmpty() ? QByteArray() : folder + '/' + name;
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

// The other end of a connection runs as this user; any other user is no copy of this desk.
bool fromThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// The first copy may have taken the lock a moment ago and not be listening yet: keep trying until
// the time runs out. Returns 0, or the last error.
int askFor(const QByteArray& path, ShowChannel::Request request) {
    if (path.isEmpty()) return EACCES;
    const QDeadlineTimer deadline(AskTimeoutMs);
    for (;;) {
        const int fd = openSocket();
        if (fd < 0) return errno;
        int error = connectTo(fd, path);
        if (!error && !fromThisUser(fd)) error = EACCES;
        if (!error) {
            const QByteArray line = ShowChannel::lineOf(request);
            if (::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size()) error = errno;
        }
        ::close(fd);
        const bool notListeningYet = error == ENOENT || error == ECONNREFUSED || error == EAGAIN;
        if (!notListeningYet || deadline.remainingTime() <= RetryMs) return error;
        QThread::msleep(RetryMs);
    }
}

// One connection to the first copy: a later copy's request line and its hang-up. Anything else, or
// nothing for a while, ends it unheard; it never holds up the event loop.
class Asker : public QObject {
public:
    Asker(int fd, std::function<void(ShowChannel::Request)> requested, QObject* parent)
        : QObject(parent)
        , m_fd(fd)
        , m_notifier(fd, QSocketNotifier::Read)
        , m_requested(std::move(requested)) {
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
        ShowChannel::Request request;
        if (got >= 0 && ShowChannel::isRequest(newline < 0 ? m_received : m_received.first(newline), request))
            m_requested(request);
        end();
    }

    void end() {
        m_notifier.setEnabled(false);
        deleteLater();
    }

    const int m_fd;
    QSocketNotifier m_notifier;
    const std::function<void(ShowChannel::Request)> m_requested;
    QByteArray m_received;
};
} // namespace

namespace ShowChannel {

QByteArray nameFor(const QString& dataDir) {
    return socketPathFor(dataDir);
}

QString ask(const QByteArray& name, Request request) {
    const int error = askFor(name, request);
    if (!error) return QString();
    return QFile::decodeName(name) + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error)) +
           QLatin1Char(')');
}

bool answers(const QByteArray& name) {
    const int fd = openSocket();
    const bool answered = fd >= 0 && !name.isEmpty() && connectTo(fd, name) == 0 && fromThisUser(fd);
    if (fd >= 0) ::close(fd);
    return answered;
}

} // namespace ShowChannel

struct ShowListener::Private {
    QByteArray path;
    int listener = -1;
    QSocketNotifier* notifier = nullptr;
};

ShowListener::ShowListener(std::unique_ptr<Private> p)
    : d(std::move(p)) {
    d->notifier = new QSocketNotifier(d->listener, QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, [this] { acceptAsks(); });
}

ShowListener::~ShowListener() {
    delete d->notifier;
    ::close(d->listener);
    ::unlink(d->path.constData());
}

// Only the lock's holder listens, so a socket file already there was left by a copy that was
// killed, and is replaced.
std::unique_ptr<ShowListener> ShowListener::listen(const QByteArray& name) {
    if (name.isEmpty()) return nullptr; // said when the folder was refused
    auto d = std::make_unique<Private>();
    d->path = name;
    d->listener = listenAt(name);
    if (d->listener < 0) {
        sayFailed(QStringLiteral("다시 실행해도 이 창이 나타나지 않습니다"), name, errno);
        return nullptr;
    }
    return std::unique_ptr<ShowListener>(new ShowListener(std::move(d)));
}

void ShowListener::acceptAsks() {
    for (;;) {
        const int fd = ::accept4(d->listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0 && !fromThisUser(fd))
            ::close(fd);
        else if (fd >= 0)
            new Asker(
                fd, [this](ShowChannel::Request request) { requested(request); }, this);
        else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            return pauseAccepting();
        else if (errno != EINTR && errno != ECONNABORTED)
            return; // EAGAIN: every waiting copy is taken
    }
}

// Out of handles, the waiting connections stay waiting: taking them again at once would only spin.
void ShowListener::pauseAccepting() {
    d->notifier->setEnabled(false);
    QTimer::singleShot(AcceptPauseMs, d->notifier, [notifier = d->notifier] { notifier->setEnabled(true); });
}
