// The pipe a later start asks the running copy through (Windows): a request is heard, anything
// else is not, an asker that says nothing holds the next one up only briefly, the name is taken
// by one listener only, and the listener ends at once even with an asker connected.

#include "desktop/ShowChannel.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <windows.h>

namespace {

// The raw client end, as another program of this user would open it.
HANDLE openRaw(const QByteArray& name) {
    const std::wstring path = (QStringLiteral("\\\\.\\pipe\\") + QString::fromLatin1(name)).toStdWString();
    return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

bool writeRaw(HANDLE pipe, const QByteArray& bytes) {
    DWORD written = 0;
    return WriteFile(pipe, bytes.constData(), DWORD(bytes.size()), &written, nullptr) &&
           FlushFileBuffers(pipe);
}

} // namespace

class TestShowPipe : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_name = ShowChannel::nameFor(m_dir.path()); }

    void requestsAreHeardOtherLinesAreNot_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("shows");
        QTest::addColumn<int>("quits");
        QTest::newRow("show") << QByteArray("show\n") << 1 << 0;
        QTest::newRow("show without a line end") << QByteArray("show") << 1 << 0;
        QTest::newRow("quit") << QByteArray("quit\n") << 0 << 1;
        QTest::newRow("another word") << QByteArray("shout\n") << 0 << 0;
        QTest::newRow("show and more") << QByteArray("showing\n") << 0 << 0;
        QTest::newRow("too long") << QByteArray(200, 's') << 0 << 0;
    }
    void requestsAreHeardOtherLinesAreNot() {
        QFETCH(QByteArray, line);
        QFETCH(int, shows);
        QFETCH(int, quits);
        QVERIFY(!m_name.isEmpty());
        const auto listener = ShowListener::listen(m_name);
        QVERIFY(listener);
        QSignalSpy shown(listener.get(), &ShowListener::showRequested);
        QSignalSpy quit(listener.get(), &ShowListener::quitRequested);
        HANDLE pipe = openRaw(m_name);
        QVERIFY(pipe != INVALID_HANDLE_VALUE);
        writeRaw(pipe, line);
        CloseHandle(pipe);
        // Whatever the line, the next proper ask is heard: the pipe was let go.
        QCOMPARE(ShowChannel::ask(m_name, ShowChannel::Request::Quit), QString());
        // (An ask whose pipe was let go early is made again, so it may be heard twice.)
        QTRY_VERIFY(quit.count() >= quits + 1);
        QTest::qWait(200);
        QCOMPARE(shown.count(), shows);
    }

    void silentAskerHoldsTheNextOneBriefly() {
        const auto listener = ShowListener::listen(m_name);
        QVERIFY(listener);
        QSignalSpy shown(listener.get(), &ShowListener::showRequested);
        HANDLE silent = openRaw(m_name);
        QVERIFY(silent != INVALID_HANDLE_VALUE);
        QCOMPARE(ShowChannel::ask(m_name), QString());
        QTRY_VERIFY(shown.count() >= 1); // heard (twice when its pipe was let go early)
        CloseHandle(silent);
    }

    void nameIsTakenOnce() {
        const auto first = ShowListener::listen(m_name);
        QVERIFY(first);
        QVERIFY(ShowChannel::answers(m_name));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("다시 실행해도 이 창이 나타나지 않습니다"));
        QVERIFY(!ShowListener::listen(m_name));
    }

    void nobodyListeningIsSaid() {
        QVERIFY(!ShowChannel::answers(m_name));
        QVERIFY(!ShowChannel::ask(m_name).isEmpty());
    }

    void listenerEndsWithAnAskerConnected() {
        auto listener = ShowListener::listen(m_name);
        QVERIFY(listener);
        HANDLE silent = openRaw(m_name);
        QVERIFY(silent != INVALID_HANDLE_VALUE);
        listener.reset();
        CloseHandle(silent);
        // The name is free again for the next copy.
        QVERIFY(ShowListener::listen(m_name));
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_name;
};

QTEST_GUILESS_MAIN(TestShowPipe)
#include "tst_showpipe.moc"
