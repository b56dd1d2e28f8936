#pragma once

#include <QObject>
#include <QString>
#include <memory>

class SoundOutput;

// What the windows expect of a media player control: a file to play, play, stop, and the news
// that the player has stopped.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int Stopped = 1;

    using QObject::QObject;

    virtual void setURL(const QString& path) = 0;
    virtual QString URL() const = 0;
    // False when the play fails at once (missing or unreadable file, a player error already known).
    virtual bool play() = 0;
    // Reports Stopped at once when a play was under way; stopping an idle player reports nothing.
    virtual void stop() = 0;
    // A play may come soon: the player gets ready for it in the background.
    virtual void prepare() {}
    // Why no play can sound at all (the player module could not be loaded); empty while one can.
    virtual QString unavailable() const { return QString(); }

Q_SIGNALS:
    // Stopped after a play has reached its end, after stop(), and after a play ended by an error.
    void PlayStateChange(int NewState);
};

// The player for the real program, on Qt Multimedia in the player module.
class QtMediaPlayer : public MediaPlayer {
    Q_OBJECT
public:
    explicit QtMediaPlayer(QObject* parent = nullptr);
    ~QtMediaPlayer() override;

    void setURL(const QString& path) override;
    QString URL() const override;
    bool play() override;
    void stop() override;
    void prepare() override;
    QString unavailable() const override { return m_unavailable; }

private:
    void load();
    void endPlay();

    std::unique_ptr<SoundOutput> m_output;
    QString m_url;
    QString m_unavailable;
    bool m_playing = false;
    bool m_sourceFailed = false;
    bool m_stoppedHalfWay = false;
};
