#include "ScriptedPlayer.h"
#include "sound/MediaPlayer.h"

#include <QFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {
// Generous: a play ends well within this even on a loaded machine.
constexpr int EndTimeoutMs = 15000;

QString makeTone(const QTemporaryDir& dir, const QString& name, double seconds) {
    const QString path = dir.filePath(name);
    const int exitCode =
        QProcess::execute(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "1", path, "synth",
                                                  QString::number(seconds), "sine", "660"});
    return exitCode == 0 ? path : QString();
}

void writeText(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a sound at all\n");
}

// Plays until the player reports Stopped; true only when the sound played to the end of the file.
bool playsToTheEnd(QtMediaPlayer& player) {
    QSignalSpy states(&player, &MediaPlayer::PlayStateChange);
    if (!player.play()) return false;
    auto* media = player.findChildren<QMediaPlayer*>(Qt::FindDirectChildrenOnly).constLast();
    QSignalSpy statuses(media, &QMediaPlayer::mediaStatusChanged);
    const auto reachedEnd = [&statuses] {
        return std::any_of(statuses.cbegin(), statuses.cend(), [](const QList<QVariant>& arguments) {
            return arguments.at(0).value<QMediaPlayer::MediaStatus>() == QMediaPlayer::EndOfMedia;
        });
    };
    return QTest::qWaitFor([&] { return !states.isEmpty() && reachedEnd(); }, EndTimeoutMs) &&
           states.count() == 1 && states.at(0).at(0).toInt() == MediaPlayer::Stopped;
}
// The Qt Multimedia player inside ours.
QMediaPlayer* mediaOf(QObject* player) {
    return player->findChildren<QMediaPlayer*>(Qt::FindDirectChildrenOnly).constLast();
}

// Waits, however slowly a loaded machine starts it, until the sound is heard: Qt Multimedia
// reports the media loaded and playing. A stale report of an earlier play comes before that.
bool heard(QObject* player) {
    return QTest::qWaitFor(
        [&] {
            const QMediaPlayer* media = mediaOf(player);
            return media->playbackState() == QMediaPlayer::PlayingState &&
                   media->mediaStatus() == QMediaPlayer::BufferedMedia;
        },
        EndTimeoutMs);
}

} // namespace

class TestPlayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_short = makeTone(m_dir, QStringLiteral("short.mp3"), 0.3);
        m_long = makeTone(m_dir, QStringLiteral("long.mp3"), 5);
        QVERIFY2(!m_short.isEmpty() && !m_long.isEmpty(), "sox with MP3 support is needed");
    }

    void playsToTheEndAndAgain() {
        QtMediaPlayer player;
        QSignalSpy states(&player, &MediaPlayer::PlayStateChange);
        player.setURL(m_short);
        QCOMPARE(player.URL(), m_short);
        QVERIFY(playsToTheEnd(player));

        // The alarm cycle's order for every play: stop, source, play.
        player.stop();
        QCOMPARE(states.count(), 1); // the play had ended already
        player.setURL(m_short);
        QVERIFY(playsToTheEnd(player));
    }

    // Both players: the scripted one stands in for the real one in the window tests.
    void stopReportsOnlyAPlayUnderWay_data() {
        QTest::addColumn<bool>("real");
        QTest::newRow("Qt Multimedia") << true;
        QTest::newRow("scripted") << false;
    }
    void stopReportsOnlyAPlayUnderWay() {
        QFETCH(bool, real);
        std::unique_ptr<MediaPlayer> player(real ? static_cast<MediaPlayer*>(new QtMediaPlayer)
                                                 : new ScriptedPlayer);
        QSignalSpy states(player.get(), &MediaPlayer::PlayStateChange);
        player->setURL(m_long);

        player->stop();
        QVERIFY(player->play());
        // A stale report of the idle stop would have come before the sound is heard.
        if (real)
            QVERIFY(heard(player.get()));
        else
            QTest::qWait(300);
        QCOMPARE(states.count(), 0);

        player->stop();
        QCOMPARE(states.count(), 1); // at once, so a waiting loop ends at once
        QCOMPARE(states.at(0).at(0).toInt(), MediaPlayer::Stopped);
        player->stop();
        QTest::qWait(300);
        QCOMPARE(states.count(), 1);
    }

    // "확인" stops a chime half-way; the next alarm's chime must still play whole.
    void playAfterAStopHalfWayIsWhole() {
        QtMediaPlayer player;
        QSignalSpy states(&player, &MediaPlayer::PlayStateChange);
        player.setURL(m_long);
        QVERIFY(player.play());
        QVERIFY(heard(&player));
        player.stop();
        player.setURL(m_long);
        QVERIFY(player.play());
        QVERIFY(heard(&player)); // well before the 5-second file ends
        QCOMPARE(states.count(), 1);
        player.stop();
    }

    void changingTheSourceEndsThePlay() {
        QtMediaPlayer player;
        QSignalSpy states(&player, &MediaPlayer::PlayStateChange);
        player.setURL(m_long);
        QVERIFY(player.play());
        player.setURL(m_short);
        QCOMPARE(states.count(), 1);
        QVERIFY(playsToTheEnd(player));
    }

    void badFileNeverLeavesACallerWaiting_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << "missing.mp3" << false;
        QTest::newRow("text named .mp3") << "text.mp3" << true;
    }
    void badFileNeverLeavesACallerWaiting() {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        const QString path = m_dir.filePath(name);
        if (exists) writeText(path);
        QtMediaPlayer player;
        QSignalSpy states(&player, &MediaPlayer::PlayStateChange);
        player.setURL(path);
        if (player.play()) QTRY_COMPARE_WITH_TIMEOUT(states.count(), 1, EndTimeoutMs);

        // Mended under the same name, the file plays: a failed source is not kept.
        QFile::remove(path);
        QVERIFY(QFile::copy(m_short, path));
        player.stop();
        player.setURL(path);
        QVERIFY(playsToTheEnd(player));
        QFile::remove(path);
    }

    void scriptedPlayerRecordsAndFails() {
        ScriptedPlayer player;
        QSignalSpy states(&player, &MediaPlayer::PlayStateChange);
        player.stop();
        player.setURL(QStringLiteral("/x/sound.mp3"));
        player.setFailPlay(true);
        QVERIFY(!player.play());
        QVERIFY(!player.playing());
        player.setFailPlay(false);
        player.setEndAfterMs(0);
        QVERIFY(player.play());
        QCOMPARE(player.takeCalls(), QStringList({"stop", "setURL /x/sound.mp3", "play", "play"}));
        QTRY_COMPARE(states.count(), 1);
        QVERIFY(!player.playing());
        QVERIFY(player.takeCalls().isEmpty());
    }

private:
    QTemporaryDir m_dir;
    QString m_short;
    QString m_long;
};

QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
