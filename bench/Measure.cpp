#include "Measure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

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

// glibc merges the small blocks freed so far at its next large request, a cost that belongs to
// whoever freed them. Asking for a large block here, and giving it back, keeps the frees of one
// step from being billed to the next (malloc_trim would also hand memory back to the system, so
// the next step would pay for fresh pages instead).
void settleHeap() {
    static void* volatile block;
    block = std::malloc(64 * 1024);
    std::free(block);
}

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
        for (qsizetype step = 0; step < steps.size(); ++step) {
            settleHeap();
            times[step] << steps.at(step)();
        }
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
    // Item views lay out and repaint from zero-time timers: without them a table's repaint would
    // be left to (and billed to) whatever step handles events next.
    do {
        watcher.reset();
        QCoreApplication::processEvents();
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
