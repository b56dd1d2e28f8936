#include "desktop/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Two copies of the program in one process: two SingleInstance objects on one data folder. The
// second one's lock file fails as in another process (the lock names this process, which lives).

namespace {

// A plain socket of the test's own at a path: a client that says what it likes, or a socket file
// only bound, as a copy that was killed leaves it.
class RawSocket {
public:
    RawSocket()
        : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~RawSocket() { ::close(m_fd); }
    bool bindTo(const QByteArray& path) {
        const sockaddr_un address = addressOf(path);
        return ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    bool connectTo(const QByteArray& path) {
        const sockaddr_un address = addressOf(path);
        return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    bool send(const QByteArray& bytes) {
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    bool closedByPeer() {
        char byte;
        return ::recv(m_fd, &byte, 1, MSG_DONTWAIT) == 0;
    }

private:
    static sockaddr_un addressOf(const QByteArray& path) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        return address;
    }
    const int m_fd;
};

enum class Obstacle { None, StaleSocketFile, SilentClient, WrongWord, EndlessLine, DeepTempDir };

} // namespace

Q_DECLARE_METATYPE(Obstacle)

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        QVERIFY(m_temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    }
    void cleanup() { qunsetenv("TMPDIR"); }

    void secondStartShowsTheFirst_data() {
        QTest::addColumn<Obstacle>("obstacle");
        QTest::newRow("nothing in the way") << Obstacle::None;
        QTest::newRow("a socket file left by a killed copy") << Obstacle::StaleSocketFile;
        QTest::newRow("a client that connects and says nothing") << Obstacle::SilentClient;
        QTest::newRow("a client with another word") << Obstacle::WrongWord;
        QTest::newRow("a client with a line that never ends") << Obstacle::EndlessLine;
        QTest::newRow("a temporary folder too deep for a socket address") << Obstacle::DeepTempDir;
    }

    void secondStartShowsTheFirst() {
        QFETCH(Obstacle, obstacle);
        if (obstacle == Obstacle::DeepTempDir) {
            const QString deep = m_temp.filePath(QString(120, QLatin1Char('d')));
            QVERIFY(QDir().mkpath(deep));
            qputenv("TMPDIR", QFile::encodeName(deep));
            QVERIFY(QFile::encodeName(QDir::tempPath()).size() >= int(sizeof(sockaddr_un::sun_path)));
        }
        QTemporaryDir data;
        QByteArray path;
        {
            auto first = std::make_unique<SingleInstance>(data.path());
            path = first->socketPath();
            if (obstacle == Obstacle::StaleSocketFile) {
                QVERIFY(RawSocket().bindTo(path));
                QVERIFY(QFile::exists(QFile::decodeName(path)));
            }
            QSignalSpy shown(first.get(), &SingleInstance::showRequested);
            QVERIFY(first->claim());

            RawSocket client;
            const QByteArray said = obstacle == Obstacle::WrongWord     ? QByteArray("shower\n")
                                    : obstacle == Obstacle::EndlessLine ? QByteArray(200, 's')
                                                                        : QByteArray();
            const bool connects = obstacle == Obstacle::SilentClient || !said.isEmpty();
            if (connects) QVERIFY(client.connectTo(path) && client.send(said));

            SingleInstance second(data.path());
            QVERIFY(!second.claim());
            QTRY_COMPARE(shown.count(), 1);
            if (connects) QTRY_VERIFY_WITH_TIMEOUT(client.closedByPeer(), 5000);
            QCOMPARE(shown.count(), 1); // nothing but the second start asked
        }
        QVERIFY(!QFile::exists(QFile::decodeName(path))); // the first copy leaves no socket file
    }

    // The lock is held by a copy that does not listen (a restore at work): a later start gives up
    // after trying for its two seconds, in case the holder was about to listen.
    void secondStartGivesUpOnACopyThatDoesNotListen() {
        QTemporaryDir data;
        SingleInstance restoring(data.path());
        QVERIFY(restoring.lock());
        SingleInstance second(data.path());
        QElapsedTimer asking;
        asking.start();
        QVERIFY(!second.claim());
        QVERIFY2(asking.elapsed() >= 1500 && asking.elapsed() < 10000,
                 QByteArray::number(asking.elapsed()).constData());
    }

    // An installer's "--quit": the running copy is asked to end (and asked nothing else); with no
    // copy running the folder is free at once; a copy that does not end is reported after the wait.
    void quitIsAskedOfTheRunningCopy() {
        QTemporaryDir data;
        SingleInstance nobodyRuns(data.path());
        QCOMPARE(nobodyRuns.endRunningCopy(500), QString());
        SingleInstance first(data.path());
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QSignalSpy quit(&first, &SingleInstance::quitRequested);
        QVERIFY(first.claim());
        // The first copy answers only once this thread's events run, so here it never ends.
        QVERIFY(SingleInstance(data.path()).endRunningCopy(500).contains("끝나지 않았습니다"));
        QTRY_COMPARE(quit.count(), 1);
        QCOMPARE(shown.count(), 0);
    }

private:
    QTemporaryDir m_temp;
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
