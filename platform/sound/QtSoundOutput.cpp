// The player module: Qt Multimedia behind SoundOutput.
#include "sound/SoundOutput.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace {

// Wraps one QMediaPlayer per source and turns its signals into the ended and failed callbacks.
class QtSoundOutput : public SoundOutput {
public:
    QtSoundOutput(QObject* owner, const QString& path, Callbacks callbacks)
        : m_owner(owner)
        , m_player(new QMediaPlayer(owner)) {
        m_player->setAudioOutput(new QAudioOutput(m_player));
        // Ended is called for end of media and also for any move to the stopped state, so one play
        // can call it twice. Using owner as the context runs the lambdas on the owner's thread and
        // drops them once owner is gone.
        QObject::connect(m_player, &QMediaPlayer::mediaStatusChanged, owner,
                         [ended = callbacks.ended](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::EndOfMedia) ended();
                         });
        QObject::connect(m_player, &QMediaPlayer::playbackStateChanged, owner,
                         [ended = callbacks.ended](QMediaPlayer::PlaybackState state) {
                             if (state == QMediaPlayer::StoppedState) ended();
                         });
        QObject::connect(m_player, &QMediaPlayer::errorOccurred, owner,
                         [failed = callbacks.failed] { failed(); });
        m_player->setSource(QUrl::fromLocalFile(path));
    }

    ~QtSoundOutput() override {
        // Cuts every connection to owner first, so a player that is still winding down never calls
        // back into the owner after this output is gone.
        m_player->disconnect(m_owner);
        m_player->deleteLater(); // may be inside one of its own signals
    }

    void play() override { m_player->play(); }
    void stop() override { m_player->stop(); }

private:
    QObject* m_owner;
    QMediaPlayer* m_player;
};

} // namespace

extern "C" Q_DECL_EXPORT SoundOutput* academy_make_sound_output(QObject* owner, const QString& path,
                                                                SoundOutput::Callbacks callbacks) {
    // The caller owns the returned object.
    return new QtSoundOutput(owner, path, std::move(callbacks));
}
