// The socket a later start asks the running copy through lies where only its user can enter,
// whatever the session says of its folders, and a flood of connections with no file handles left
// pauses the listener instead of spinning.

#include "desktop/SingleInstance.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

enum class Folders { Runtime, NoRuntime, OpenRuntime, MissingTemp, DeepRuntime };

// True only for a real directory owned by the effective user with no group or other permission
// bits; lstat does not follow a symlink, so a link to a directory fails S_ISDIR, and a failed
// lstat gives false.
bool enterableByOwnerOnly(const QByteArray& dir) {
    struct stat status;
    return ::lstat(dir.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// A connection that waits to be taken; -1 with errno set when none can be made now.
int connectedClient(const QByteArray& path) {
    // Non-blocking, so a connect to a listener whose backlog is full fails at once with EAGAIN
    // instead of waiting.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // At most the size of sun_path minus one is copied into the zeroed address, so a terminating
    // NUL always remains and a longer path is cut short.
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    // close may change errno, so it is saved and put back for the caller, whose loop tells EAGAIN
    // from EMFILE.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

} // namespace

// Lets Folders values travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(Folders)

class TestShowSocket : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Saved before each test function, which changes both variables, so cleanup can restore them.
    void init() {
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
        m_tmp = qgetenv("TMPDIR");
    }
    // qgetenv gives a null array for an unset variable; TMPDIR is then unset again rather than
    // set.
    void cleanup() {
        qputenv("XDG_RUNTIME_DIR", m_runtime);
        if (m_tmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_tmp);
    }

    void socketLiesWhereOnlyItsUserEnters_data() {
        QTest::addColumn<Folders>("folders");
        QTest::newRow("the session's runtime folder") << Folders::Runtime;
        QTest::newRow("no runtime folder") << Folders::NoRuntime;
        QTest::newRow("a runtime folder others can enter") << Folders::OpenRuntime;
        QTest::newRow("a temporary folder that does not exist") << Folders::MissingTemp;
        QTest::newRow("a runtime folder too deep for a socket address") << Folders::DeepRuntime;
    }

    void socketLiesWhereOnlyItsUserEnters() {
        QFETCH(Folders, folders);
        QTemporaryDir shared, runtime;
        ::chmod(QFile::encodeName(shared.path()).constData(), 01777); // as /tmp is
        // The shared folder is made world-writable with the sticky bit, so the owner-only check
        // below fails if the socket is placed directly in it.
        qputenv("TMPDIR", QFile::encodeName(shared.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        if (folders == Folders::NoRuntime) qunsetenv("XDG_RUNTIME_DIR");
        // Others may enter this runtime folder, so the owner-only check fails if the socket is
        // placed in it.
        if (folders == Folders::OpenRuntime) ::chmod(QFile::encodeName(runtime.path()).constData(), 0755);
        if (folders == Folders::MissingTemp) {
            qunsetenv("XDG_RUNTIME_DIR");
            // TMPDIR names a folder never created and no runtime folder is set, so the path is
            // expected under /tmp.
            qputenv("TMPDIR", QFile::encodeName(shared.filePath(QStringLiteral("gone"))));
        }
        if (folders == Folders::DeepRuntime) {
            // A 100-character name makes this runtime folder's path long; the test requires only
            // that the chosen folder is owner-only.
            const QString deep = runtime.filePath(QString(100, QLatin1Char('d')));
            QVERIFY(QDir().mkpath(deep));
            ::chmod(QFile::encodeName(deep).constData(), 0700);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
        }
        QTemporaryDir data;
        auto first = std::make_unique<SingleInstance>(data.path());
        const QByteArray path = first->socketPath();
        // Everything before the last slash: "/a/b/s" gives "/a/b".
        const QByteArray folder = path.left(path.lastIndexOf('/'));
        QVERIFY2(enterableByOwnerOnly(folder), path.constData());
        if (folders == Folders::Runtime) QCOMPARE(folder, QFile::encodeName(runtime.path()));
        if (folders == Folders::MissingTemp) QVERIFY2(path.startsWith("/tmp/"), path.constData());
        QSignalSpy shown(first.get(), &SingleInstance::showRequested);
        QVERIFY(first->claim());
        // A second object on the same data folder cannot claim it and asks the first instead,
        // which emits showRequested once.
        QVERIFY(!SingleInstance(data.path()).claim());
        QTRY_COMPARE(shown.count(), 1);
        first.reset();
        // Destroying the first copy must remove its socket file.
        QVERIFY(!QFile::exists(QFile::decodeName(path)));
    }

    // With every file handle taken by waiting connections, the copy neither spins nor stops
    // listening: once handles are free again, a later start is heard.
    void floodWithoutHandlesPausesListening() {
        QTemporaryDir data;
        SingleInstance first(data.path());
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QVERIFY(first.claim());
        rlimit limit;
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        const rlimit saved = limit;
        // F_GETFD succeeds only on an open descriptor, so this counts those among the first 4096;
        // the soft limit is then set 64 higher, e.g. 30 open gives 94, so the flood soon runs out
        // of handles.
        int open = 0;
        for (int fd = 0; fd < 4096; ++fd)
            open += ::fcntl(fd, F_GETFD) != -1;
        limit.rlim_cur = rlim_t(open + 64);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
        // Connections the copy takes until it has no handle left; then one more that waits for it.
        std::vector<int> clients;
        // The loop goes on while connects succeed or fail with EAGAIN (backlog full; processEvents
        // lets the listener accept) and stops on any other error.
        for (int fd; (fd = connectedClient(first.socketPath())) != -1 || errno == EAGAIN;) {
            if (fd >= 0) clients.push_back(fd);
            QCoreApplication::processEvents();
        }
        QCOMPARE(errno, EMFILE);
        QVERIFY(clients.size() > 10);
        ::close(clients.back());
        clients.back() = connectedClient(first.socketPath());
        QVERIFY(clients.back() >= 0);

        // Wakes of the event loop over one second are counted; a listener retrying accept on the
        // ready socket would wake far more than 200 times.
        int wakes = 0;
        const auto counting = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                      this, [&wakes] { ++wakes; });
        QTest::qWait(1000);
        disconnect(counting);
        QVERIFY2(wakes < 200, QByteArray::number(wakes).constData());

        for (int fd : clients)
            ::close(fd);
        // With the limit restored the listener can accept again, so the next start must be heard
        // within ten seconds.
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        QVERIFY(!SingleInstance(data.path()).claim());
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() > 0, 10000);
    }

private:
    QByteArray m_runtime;
    QByteArray m_tmp;
};

QTEST_GUILESS_MAIN(TestShowSocket)
#include "tst_showsocket.moc"
