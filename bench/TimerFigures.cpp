/*
 * Measures the main window's class timers: the cost of one countdown pass, the delay from Enter on
 * a 0-minute timer to its alarm window, and the delay from pressing "확인" to the sound stopping.
 * AlarmWatcher filters every event in the application, timestamps the first alarm window shown and
 * presses its "확인" after a set delay. timerFigures runs the first two measurements on one window
 * built around a ScriptedPlayer. The third then gets a fresh window per sample, and mainWindow
 * builds every one of them.
 */
#include "TimerFigures.h"

#include "Measure.h"
#include "ScriptedPlayer.h"
#include "app/uMain.h"
#include "app/uMessage.h"
#include "desktop/ProgramDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <memory>

namespace {

constexpr int CountdownPasses = 300;
constexpr int AlarmSamples = 3;
// Ten Enter samples, spread 100 ms apart over the one-second tick by enterToAlarmFigure.
constexpr int EnterSamples = 10;
// The value limit for the longest of those samples.
constexpr double EnterLatencyMaxMs = 1100;
constexpr int ConfirmAfterMs = 300; // the sound is well under way by then

// Notes when an alarm window shows and presses its "확인" a while later.
class AlarmWatcher : public QObject {
public:
    // The clock starts here, so every time the watcher reports is in nanoseconds since it was
    // made. The filter sees events for every object until the destructor removes it.
    explicit AlarmWatcher(int confirmAfterMs)
        : m_confirmAfterMs(confirmAfterMs) {
        m_clock.start();
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~AlarmWatcher() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Zero means "not yet", which is why shownNs is forced to at least 1 below.
    bool shown() const { return m_shownNs != 0; }
    qint64 shownNs() const { return m_shownNs; }
    bool confirmed() const { return m_confirmedNs != 0; }
    qint64 confirmedNs() const { return m_confirmedNs; }
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<TfmMessage*>(watched);
        // Only the first Show of a TfmMessage is noted; later alarm windows pass untouched, and
        // returning false lets every event reach its window.
        if (!window || event->type() != QEvent::Show || shown()) return false;
        m_shownNs = qMax<qint64>(1, nowNs());
        // If the window is gone before the delay ends, QPointer turns null and the press is
        // skipped; with this as the timer's context, the press is dropped too once the watcher is
        // destroyed.
        const QPointer<TfmMessage> alarm(window);
        QTimer::singleShot(m_confirmAfterMs, this, [this, alarm] {
            if (!alarm) return;
            // Taken just before the click, so the silence figure is measured from this moment.
            m_confirmedNs = nowNs();
            alarm->btn_ConfirmClick();
        });
        return false;
    }

private:
    int m_confirmAfterMs;
    QElapsedTimer m_clock;
    qint64 m_shownNs = 0;
    qint64 m_confirmedNs = 0;
};

// Builds a main window around the given player, stops NonPayTimer, and paints the window before
// returning it.
std::unique_ptr<TForm1> mainWindow(MediaPlayer* player) {
    auto form = std::make_unique<TForm1>(player);
    form->NonPayTimer->stop(); // the unpaid-tuition reminder is not measured here
    Measure::showPainted(form.get());
    return form;
}

// A timer set through the window that ends at once.
void setEndedTimer(TForm1& form) {
    form.ed_name->setText(QStringLiteral("알람"));
    form.ed_mm->setText(QStringLiteral("0"));
    // Goes through btn_SettingClick, not a key press as enterToAlarmFigure does.
    form.btn_SettingClick();
}

// Lets the alarm cycle, which waits inside its tick, run out before the window goes.
void settle(int ms) {
    QTest::qWait(ms);
    // Windows closed with deleteLater are destroyed here, before the next sample or the main
    // window itself goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QList<Figure> countdownFigures(TForm1& form, int runningTimers) {
    QVector<double> passes;
    for (int pass = 0; pass < CountdownPasses; ++pass) {
        // Milliseconds times 1000: microseconds per pass.
        passes << Measure::ms([&] { form.AlarmTimerTimer(); }) * 1000;
        QCoreApplication::processEvents(); // the changed cells are painted, untimed
    }
    const double us = Measure::median(passes);
    const QString running = QString::number(form.Timers().size());
    // When the running count differs from runningTimers, the note gives the real count instead,
    // such as "only 97 timers were running".
    const QString note = form.Timers().size() == size_t(runningTimers)
                             ? QStringLiteral("median of %1 passes, window shown").arg(CountdownPasses)
                             : QStringLiteral("only %1 timers were running").arg(running);
    // The first figure has a value limit of 1000 µs. The second divides the same median by the
    // number of timers, with no limit: 400 µs over 200 timers gives 2 µs.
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

// Enter in the minutes field with 0 minutes, at points spread over the one-second ticks, to the
// alarm window shown: the countdown pass comes within a second, the alarm right after it.
Figure enterToAlarmFigure(TForm1& form) {
    QVector<double> latencies;
    for (int sample = 0; sample < EnterSamples; ++sample) {
        // Waits 1000 + sample × 100 ms: 1000 ms before the first sample and 1900 ms before the
        // tenth, so each Enter falls at a different point in the tick.
        QTest::qWait(1000 + sample * 1000 / EnterSamples);
        // Confirm delay 0 presses each alarm window away on a later event-loop turn; a new watcher
        // per sample notes only that sample's window.
        const AlarmWatcher watcher(0);
        form.ed_name->setText(QStringLiteral("알람"));
        form.ed_mm->setText(QStringLiteral("0"));
        // Read on the watcher's clock just before the key, so shownNs - enterNs is the latency in
        // nanoseconds, divided by 1e6 into milliseconds.
        const qint64 enterNs = watcher.nowNs();
        QTest::keyClick(form.ed_mm, Qt::Key_Return);
        // A sample whose window does not show within 5 s is left out of latencies.
        if (QTest::qWaitFor([&] { return watcher.shown(); }, 5000))
            latencies << double(watcher.shownNs() - enterNs) / 1e6;
        settle(50);
    }
    // Sorted so the last is the longest. With any sample missing, the value becomes 5000 ms, the
    // wait limit, and the note says how many windows showed.
    std::sort(latencies.begin(), latencies.end());
    const bool all = latencies.size() == EnterSamples;
    QStringList each;
    for (double ms : latencies)
        each << QString::number(qRound(ms));
    return {QStringLiteral("Enter on a 0-minute timer to its alarm window shown, the longest of %1")
                .arg(EnterSamples),
            QStringLiteral("ms"),
            all ? latencies.last() : 5000.0,
            std::nullopt,
            {},
            Figure::Limit::Value,
            EnterLatencyMaxMs,
            all ? QStringLiteral("each run: %1 ms").arg(each.join(QStringLiteral(", ")))
                : QStringLiteral("the alarm window showed in %1 of %2 runs")
                      .arg(latencies.size())
                      .arg(EnterSamples)};
}

// A fresh main window, and so a fresh player, for each alarm: after a play stopped half-way, Qt 6.4's
// GStreamer player ends the next play of the same source within milliseconds.
Figure confirmToSilenceFigure(const QString& soundFile) {
    // The given sound is copied into the program directory as sound.mp3 for the alarm to play, and
    // removed after the samples.
    QFile::copy(soundFile, ProgramDir::filePath(QStringLiteral("sound.mp3")));
    QVector<double> silences;
    for (int sample = 0; sample < AlarmSamples; ++sample) {
        // No player passed here, unlike the ScriptedPlayer of the other figures; each sample's
        // window and watcher end with their loop turn.
        const std::unique_ptr<TForm1> form = mainWindow(nullptr);
        const AlarmWatcher watcher(ConfirmAfterMs);
        qint64 stoppedNs = 0;
        // Only the first Stopped after the press is noted; a stop before the press leaves
        // stoppedNs at 0.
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
        figures << countdownFigures(*form, runningTimers) << enterToAlarmFigure(*form);
    }
    figures << confirmToSilenceFigure(soundFile);
    return figures;
}
