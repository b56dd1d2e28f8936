#include "MediaPlayer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

QtMediaPlayer::QtMediaPlayer(QObject* parent)
    : MediaPlayer(parent) {}

void QtMediaPlayer::setURL(const QString& path) {
    if (path == m_url) return;
    m_url = path;
    load();
}

QString QtMediaPlayer::URL() const {
    return m_url;
}

bool QtMediaPlayer::play() {
    if (m_playing) return true;
    const QFileInfo file(m_url);
    if (!file.isFile() || !file.isReadable()) {
        m_sourceFailed = true;
        return false;
    }
    // A failed source stays failed; loading it afresh lets a file that was mended since play. After
    // a stop half-way, Qt 6.4 ends the next play of the same pipeline early, so that one is fresh too.
    if (m_sourceFailed || m_stoppedHalfWay) load();
    m_player->play();
    if (m_sourceFailed) {
        m_player->stop();
        return false;
    }
    m_playing = true;
    return true;
}

void QtMediaPlayer::stop() {
    const bool wasPlaying = m_playing;
    m_playing = false;
    if (m_player) m_player->stop();
    if (!wasPlaying) return;
    m_stoppedHalfWay = true;
    Q_EMIT PlayStateChange(Stopped);
}

// Every source gets a player of its own: a failed GStreamer pipeline keeps posting errors for a
// while, and those must not end the play of the next source.
void QtMediaPlayer::load() {
    endPlay();
    if (m_player) {
        m_player->disconnect(this);
        m_player->deleteLater(); // may be inside one of its own signals
    }
    m_sourceFailed = false;
    m_stoppedHalfWay = false;
    m_player = new QMediaPlayer(this);
    m_player->setAudioOutput(new QAudioOutput(m_player));
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia) endPlay();
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::StoppedState) endPlay();
    });
    // After an error QMediaPlayer stays in its playing state and soon forgets the error (stop() even
    // reports the media as loaded), so the failure is kept here and ends the play.
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this] {
        m_sourceFailed = true;
        endPlay();
    });
    m_player->setSource(QUrl::fromLocalFile(m_url));
}

void QtMediaPlayer::endPlay() {
    if (!m_playing) return;
    m_playing = false;
    m_player->stop();
    Q_EMIT PlayStateChange(Stopped);
}
