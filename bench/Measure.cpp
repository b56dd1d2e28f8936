#include "Measure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QWidget>
#include <algorithm>

namespace {

// Notices a paint of any widget of one window, or of any window.
class PaintWatcher : public QObject {
public:
    explicit PaintWatcher(QWidget* window = nullptr)
        : m_window(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintWatcher() override { QCoreApplication::instance()->removeEventFilter(this); }
    void wait() const {
        QElapsedTimer waited;
        waited.start();
        while (!m_painted && waited.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    bool painted() const { return m_painted; }
    void reset() { m_painted = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (!m_window || static_cast<QWidget*>(watched)->window() == m_window))
            m_painted = true;
        return false;
    }

private:
    QWidget* m_window;
    bool m_painted = false;
};

} // namespace

namespace Measure {

double ms(const std::function<void()>& call) {
    QElapsedTimer timer;
    timer.start();
    call();
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(QVector<double> values) {
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

QVector<double> medianMsInRounds(int rounds, const QVector<std::function<double()>>& steps) {
    QVector<QVector<double>> times(steps.size());
    for (int round = 0; round < rounds; ++round)
        for (qsizetype step = 0; step < steps.size(); ++step)
            times[step] << steps.at(step)();
    QVector<double> medians;
    for (const QVector<double>& stepTimes : times)
        medians << median(stepTimes);
    return medians;
}

void untilPainted(QWidget* widget) {
    const PaintWatcher watcher(widget->window());
    watcher.wait();
}

void flushPaints() {
    PaintWatcher watcher;
    do {
        watcher.reset();
        QCoreApplication::sendPostedEvents();
    } while (watcher.painted());
}

void showPainted(QWidget* window) {
    const PaintWatcher watcher(window);
    window->show();
    watcher.wait();
}

double residentMB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

} // namespace Measure
