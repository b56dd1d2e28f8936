#include "MediaPlayer.h"

#include "platform/LoadableModule.h"
#include "sound/SoundOutput.h"

#include <QFileInfo>
#include <QtDebug>
#include <utility>

namespace {

LoadableModule& playerModule() {
    static LoadableModule module("academy-timer-player");
    return module;
}

// Null when the module cannot be loaded, and why in unavailable: the alarms then stay silent. Said
// once in the log.
MakeSoundOutput soundOutputMaker(QString& unavailable) {
    const auto make = reinterpret_cast<MakeSoundOutput>(playerModule().resolve(MakeSoundOutputEntry));
    if (make) return make;
    unavailable = QStringLiteral("알람 소리를 낼 수 없습니다: 소리 모듈을 불러오지 못했습니다. ") +
                  playerModule().error();
    static bool said = false;
    if (!std::exchange(said, true)) qWarning().noquote() << unavailable;
    return nullptr;
}

} // namespace

QtMediaPlayer::QtMediaPlayer(QObject* parent)
    : MediaPlayer(parent) {}

QtMediaPlayer::~QtMediaPlayer() = default;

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
    if (m_sourceFailed || m_stoppedHalfWay || !m_output) load();
    if (!m_output) return false;
    m_output->play();
    if (m_sourceFailed) {
        m_output->stop();
        return false;
    }
    m_playing = true;
    return true;
}

void QtMediaPlayer::stop() {
    const bool wasPlaying = m_playing;
    m_playing = false;
    if (m_output) m_output->stop();
    if (!wasPlaying) return;
    m_stoppedHalfWay = true;
    Q_EMIT PlayStateChange(Stopped);
}

void QtMediaPlayer::prepare() {
    playerModule().loadInBackground();
}

// Every source gets a player of its own: a failed GStreamer pipeline keeps posting errors for a
// while, and those must not end the play of the next source.
void QtMediaPlayer::load() {
    endPlay();
    m_output.reset();
    m_sourceFailed = false;
    m_stoppedHalfWay = false;
    const MakeSoundOutput make = soundOutputMaker(m_unavailable);
    if (!make) return;
    m_output.reset(make(this, m_url,
                        {[this] { endPlay(); },
                         // After an error QMediaPlayer stays in its playing state and soon forgets the
                         // error (stop() even reports the media as loaded), so the failure is kept here
                         // and ends the play.
                         [this] {
                             m_sourceFailed = true;
                             endPlay();
                         }}));
}

void QtMediaPlayer::endPlay() {
    if (!m_playing) return;
    m_playing = false;
    m_output->stop();
    Q_EMIT PlayStateChange(Stopped);
}
