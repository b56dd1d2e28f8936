#pragma once

#include "sound/MediaPlayer.h"

#include <QStringList>
#include <QTimer>
#include <utility>

// A player whose plays end when the test says so. It records every call in order:
// "stop", "setURL <path>", "play".
class ScriptedPlayer : public MediaPlayer {
public:
    using MediaPlayer::MediaPlayer;

    void setURL(const QString& path) override {
        m_calls << QStringLiteral("setURL ") + path;
        m_url = path;
    }
    QString URL() const override { return m_url; }

    bool play() override {
        m_calls << QStringLiteral("play");
        if (m_failPlay) return false;
        m_playing = true;
        ++m_plays;
        if (m_endAfterMs >= 0)
            QTimer::singleShot(m_endAfterMs, this, [this, play = m_plays] {
                if (play == m_plays) endPlay();
            });
        return true;
    }

    void stop() override {
        m_calls << QStringLiteral("stop");
        endPlay();
    }

    // Every following play() fails at once.
    void setFailPlay(bool fail) { m_failPlay = fail; }
    // What unavailable() says, as the real player does when its module cannot be loaded.
    void setUnavailable(const QString& why) { m_unavailable = why; }
    QString unavailable() const override { return m_unavailable; }
    // Every following play ends by itself this long after it starts, from the event loop
    // (0: as soon as events are handled, e.g. inside a waiting loop); -1: only endPlay() ends it.
    void setEndAfterMs(int ms) { m_endAfterMs = ms; }

    bool playing() const { return m_playing; }
    // Ends the current play as if the file had played to its end.
    void endPlay() {
        if (!m_playing) return;
        m_playing = false;
        Q_EMIT PlayStateChange(Stopped);
    }

    QStringList takeCalls() { return std::exchange(m_calls, {}); }

private:
    QString m_url;
    QString m_unavailable;
    QStringList m_calls;
    bool m_failPlay = false;
    bool m_playing = false;
    int m_endAfterMs = -1;
    int m_plays = 0;
};
