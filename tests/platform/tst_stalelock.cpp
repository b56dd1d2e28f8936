// A lock file nobody holds (empty, garbage, another machine's) never blocks the program for good: it
// is taken over after a short wait unless a running copy answers for it; where it cannot be taken
// over, the person is told what to do.

#include "desktop/SingleInstance.h"
#include "dialogs/MessageBoxes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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
