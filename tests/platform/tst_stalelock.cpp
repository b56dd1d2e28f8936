// A lock file nobody holds (empty, garbage, another machine's) never blocks the program for good: it
// is taken over after a short wait unless a running copy answers for it; where it cannot be taken
// over, the person is told what to do.

#include "desktop/SingleInstance.h"
#include "dialogs/MessageBoxes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

const QByteArray AnotherMachine = QByteArrayLiteral("4242\nAcademyTimer\nfront-desk-pc\n");

bool writeLock(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

class TestStaleLock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { MessageBoxes::startScript(); }
    void cleanup() {
        MessageBoxes::takeShown();
        MessageBoxes::stopScript();
    }

    void unconfirmedLockIsTakenOver_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("\x01\xff garbage\n\n", 12);
        QTest::newRow("cut short") << QByteArray("42");
        QTest::newRow("another machine's") << AnotherMachine;
    }

    void unconfirmedLockIsTakenOver() {
        QFETCH(QByteArray, content);
        QTemporaryDir data;
        const QString lockPath = data.filePath(QStringLiteral(".Timer.lock"));
        QVERIFY(writeLock(lockPath, content));
        SingleInstance instance(data.path());
        QElapsedTimer taking;
        taking.start();
        QVERIFY(instance.claim());
        QVERIFY(taking.elapsed() < 5000);
        QVERIFY(MessageBoxes::takeShown().isEmpty());
        QVERIFY(fileContent(lockPath) != content); // this copy's own now
        // and it guards as a lock should
        QVERIFY(!SingleInstance(data.path()).lock());
    }

    // The lock names a process that runs here (another folder's copy) but holds no lock on the file:
    // nobody answers for this folder, so the lock is taken over instead of ending in silence.
    void lockNamingAnotherFoldersCopyIsTakenOver() {
        QTemporaryDir data;
        const QString lockPath = data.filePath(QStringLiteral(".Timer.lock"));
        const QByteArray running = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                                   QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() +
                                   '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
        QVERIFY(writeLock(lockPath, running));
        SingleInstance instance(data.path());
        QVERIFY(instance.claim());
        QVERIFY(MessageBoxes::takeShown().isEmpty());
        QVERIFY(!SingleInstance(data.path()).lock());
    }

    // Something that is not a regular file stands at the lock's name: reading a FIFO would wait for
    // good. The person is told which file to delete, at once.
    void lockThatIsNoRegularFileIsExplained() {
#ifdef Q_OS_WIN
        QSKIP("no FIFOs on Windows");
#else
        QTemporaryDir data;
        const QString lockPath = data.filePath(QStringLiteral(".Timer.lock"));
        QCOMPARE(::mkfifo(QFile::encodeName(lockPath).constData(), 0600), 0);
        QVERIFY(!SingleInstance(data.path()).claim());
        const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().text.contains(lockPath) &&
                     shown.first().text.contains(QStringLiteral("지운 뒤")),
                 qPrintable(shown.first().text));
#endif
    }

    // The lock holds the holder's process number: its owner's alone, whatever the umask.
    void lockIsTheOwnersAlone() {
#ifdef Q_OS_WIN
        QSKIP("file modes are a Unix matter");
#else
        QTemporaryDir data;
        const mode_t before = ::umask(0);
        SingleInstance instance(data.path());
        const bool locked = instance.lock();
        ::umask(before);
        QVERIFY(locked);
        QCOMPARE(int(QFileInfo(data.filePath(QStringLiteral(".Timer.lock"))).permissions() & 0x0077), 0);
#endif
    }

    // Another machine's lock, but a copy here answers for it (its file was overwritten): that copy
    // is asked to show itself and the lock stays.
    void lockACopyAnswersForIsKept() {
        QTemporaryDir data;
        const QString lockPath = data.filePath(QStringLiteral(".Timer.lock"));
        SingleInstance first(data.path());
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QVERIFY(first.claim());
        QVERIFY(writeLock(lockPath, AnotherMachine));
        QVERIFY(!SingleInstance(data.path()).claim());
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(fileContent(lockPath), AnotherMachine);
        QVERIFY(MessageBoxes::takeShown().isEmpty());
    }

    // A process holds the file locked though it names nobody: the person is told which file to
    // remove.
    void lockThatCannotBeTakenOverIsExplained() {
        QTemporaryDir data;
        const QString lockPath = data.filePath(QStringLiteral(".Timer.lock"));
        QProcess holder;
        holder.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"),
                                                          QStringLiteral("import fcntl, sys, time\n"
                                                                         "f = open(sys.argv[1], 'w')\n"
                                                                         "f.write('garbage'); f.flush()\n"
                                                                         "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                                                         "print('locked', flush=True)\n"
                                                                         "time.sleep(60)\n"),
                                                          lockPath});
        QVERIFY(holder.waitForReadyRead(10000));
        QVERIFY(!SingleInstance(data.path()).claim());
        const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().text.contains(lockPath) &&
                     shown.first().text.contains(QStringLiteral("지운 뒤")),
                 qPrintable(shown.first().text));
        holder.kill();
        holder.waitForFinished();
    }

private:
    static QByteArray fileContent(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

QTEST_MAIN(TestStaleLock)
#include "tst_stalelock.moc"
