#include "TimerFigures.h"

#include "Measure.h"
#include "ProgramDir.h"
#include "ScriptedPlayer.h"
#include "uMain.h"
#include "uMessage.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <memory>

namespace {

constexpr int CountdownPasses = 300;
constexpr int AlarmSamples = 3;
constexpr int ConfirmAfterMs = 300; // the sound is well under way by then

// Notes when an alarm window shows and presses its "확인" a while later.
class AlarmWatcher : public QObject {
public:
    explicit AlarmWatcher(int confirmAfterMs)
        : m_confirmAfterMs(confirmAfterMs) {
        m_clock.start();
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~AlarmWatcher() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool shown() const { return m_shownAtMs != 0; }
    qint64 shownAtMs() const { return m_shownAtMs; } // since the epoch, as the timers' end times
    bool confirmed() const { return m_confirmedNs != 0; }
    qint64 confirmedNs() const { return m_confirmedNs; }
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<TfmMessage*>(watched);
        if (!window || event->type() != QEvent::Show || shown()) return false;
        m_shownAtMs = QDateTime::currentMSecsSinceEpoch();
        const QPointer<TfmMessage> alarm(window);
        QTimer::singleShot(m_confirmAfterMs, this, [this, alarm] {
            if (!alarm) return;
            m_confirmedNs = nowNs();
            alarm->btn_ConfirmClick();
        });
        return false;
    }

private:
    int m_confirmAfterMs;
    QElapsedTimer m_clock;
    qint64 m_shownAtMs = 0;
    qint64 m_confirmedNs = 0;
};

std::unique_ptr<TForm1> mainWindow(MediaPlayer* player) {
    auto form = std::make_unique<TForm1>(player);
    form->NonPayTimer->stop(); // the unpaid-tuition reminder is not measured here
    Measure::showPainted(form.get());
    return form;
}

// A timer set through the window that ends at once; gives its end.
QDateTime setEndedTimer(TForm1& form) {
    form.ed_name->setText(QStringLiteral("알람"));
    form.ed_mm->setText(QStringLiteral("0"));
    form.btn_SettingClick();
    return form.Timers().back().record->EndTime();
}

// Lets the alarm cycle, which waits inside its tick, run out before the window goes.
void settle(int ms) {
    QTest::qWait(ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QList<Figure> countdownFigures(TForm1& form, int runningTimers) {
    QVector<double> passes;
    for (int pass = 0; pass < CountdownPasses; ++pass) {
        passes << Measure::ms([&] { form.AlarmTimerTimer(); }) * 1000;
        QCoreApplication::processEvents(); // the changed cells are painted, untimed
    }
    const double us = Measure::median(passes);
    const QString running = QString::number(form.Timers().size());
    const QString note = form.Timers().size() == size_t(runningTimers)
                             ? QStringLiteral("median of %1 passes, window shown").arg(CountdownPasses)
                             : QStringLiteral("only %1 timers were running").arg(running);
    return {{QStringLiteral("one countdown pass over %1 running timers").arg(running),
             QStringLiteral("µs"),
             us,
             std::nullopt,
             {},
             Figure::Limit::Value,
             1000,
             note},
            {QStringLiteral("one countdown pass, per timer"),
             QStringLiteral("µs"),
             us / double(form.Timers().size()),
             std::nullopt,
             {},
             Figure::Limit::None,
             0,
             {}}};
}

Figure alarmLatencyFigure(TForm1& form) {
    QVector<double> latencies;
    for (int sample = 0; sample < AlarmSamples; ++sample) {
        QTest::qWait(sample * 1000 / AlarmSamples); // ends at other points of the one-second ticks
        const AlarmWatcher watcher(0);
        const QDateTime end = setEndedTimer(form);
        if (QTest::qWaitFor([&] { return watcher.shown(); }, 5000))
            latencies << double(watcher.shownAtMs() - end.toMSecsSinceEpoch());
        settle(50);
    }
    std::sort(latencies.begin(), latencies.end());
    const QString note =
        latencies.isEmpty()
            ? QStringLiteral("no alarm window showed")
            : QStringLiteral(
                  "median of %1 (%2–%3 ms): the countdown and the alarm tick come once a second each")
                  .arg(latencies.size())
                  .arg(latencies.first())
                  .arg(latencies.last());
    return {QStringLiteral("a timer's end to its alarm window shown"),
            QStringLiteral("ms"),
            Measure::median(latencies),
            std::nullopt,
            {},
            Figure::Limit::None,
            0,
            note};
}

// A fresh main window, and so a fresh player, for each alarm: after a play stopped half-way, Qt 6.4's
// GStreamer player ends the next play of the same source within milliseconds.
Figure confirmToSilenceFigure(const QString& soundFile) {
    QFile::copy(soundFile, ProgramDir::filePath(QStringLiteral("sound.mp3")));
    QVector<double> silences;
    for (int sample = 0; sample < AlarmSamples; ++sample) {
        const std::unique_ptr<TForm1> form = mainWindow(nullptr);
        const AlarmWatcher watcher(ConfirmAfterMs);
        qint64 stoppedNs = 0;
        QObject::connect(form->MediaPlayer1, &MediaPlayer::PlayStateChange, [&](int state) {
            if (state == MediaPlayer::Stopped && watcher.confirmed() && !stoppedNs)
                stoppedNs = watcher.nowNs();
        });
        setEndedTimer(*form);
        if (QTest::qWaitFor([&] { return stoppedNs != 0; }, 5000))
            silences << double(stoppedNs - watcher.confirmedNs()) / 1e6;
        settle(1300);
    }
    QFile::remove(ProgramDir::filePath(QStringLiteral("sound.mp3")));
    return {
        QStringLiteral("\"확인\" to silence (PlayStateChange(1))"),
        QStringLiteral("ms"),
        Measure::median(silences),
        std::nullopt,
        {},
        Figure::Limit::None,
        0,
        silences.size() == AlarmSamples
            ? QStringLiteral("median of %1, Qt Multimedia playing the program's sound.mp3")
                  .arg(silences.size())
            : QStringLiteral("the sound stopped in %1 of %2 tries").arg(silences.size()).arg(AlarmSamples)};
}

} // namespace

QList<Figure> timerFigures(int runningTimers, const QString& soundFile) {
    QList<Figure> figures;
    {
        ScriptedPlayer player;
        player.setEndAfterMs(0);
        const std::unique_ptr<TForm1> form = mainWindow(&player);
        figures << countdownFigures(*form, runningTimers) << alarmLatencyFigure(*form);
    }
    figures << confirmToSilenceFigure(soundFile);
    return figures;
}
