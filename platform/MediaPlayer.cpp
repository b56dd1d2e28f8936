#include "MediaPlayer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

QtMediaPlayer::QtMediaPlayer(QObject* parent)
    : MediaPlayer(parent)
    , m_player(new QMediaPlayer(this))
    , m_output(new QAudioOutput(this)) {
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia) endPlay();
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::StoppedState) endPlay();
    });
    // After an error QMediaPlayer stays in its playing state; nobody may wait for it forever.
    connect(m_player, &QMediaPlayer::errorOccurred, this, &QtMediaPlayer::endPlay);
}

void QtMediaPlayer::setURL(const QString& path) {
    if (path == m_url) return;
    m_url = path;
    m_player->setSource(QUrl::fromLocalFile(path));
}

QString QtMediaPlayer::URL() const {
    return m_url;
}

bool QtMediaPlayer::play() {
    if (m_playing) return true;
    if (!QFileInfo(m_url).isReadable()) return false;
    reloadAfterError();
    m_player->play();
    if (m_player->error() != QMediaPlayer::NoError) {
        m_player->stop();
        return false;
    }
    m_playing = true;
    return true;
}

void QtMediaPlayer::stop() {
    const bool wasPlaying = m_playing;
    m_playing = false;
    m_player->stop();
    if (wasPlaying) Q_EMIT PlayStateChange(Stopped);
}

// A source that failed once stays failed; loading it afresh lets a mended file play.
void QtMediaPlayer::reloadAfterError() {
    if (m_player->error() == QMediaPlayer::NoError && m_player->mediaStatus() != QMediaPlayer::InvalidMedia)
        return;
    m_player->setSource(QUrl());
    m_player->setSource(QUrl::fromLocalFile(m_url));
}

void QtMediaPlayer::endPlay() {
    if (!m_playing) return;
    m_playing = false;
    m_player->stop();
    Q_EMIT PlayStateChange(Stopped);
}
