#pragma once

#include <QVector>
#include <functional>

class QWidget;

namespace Measure {

// Milliseconds a call takes.
double ms(const std::function<void()>& call);

double median(QVector<double> values);

// Runs every step once a round, in turn, so ours and its floors share the machine's moods. Each
// step times itself (so it can leave its setting up out) and gives milliseconds, starting from a
// settled heap; the result holds each step's median.
QVector<double> medianMsInRounds(int rounds, const QVector<std::function<double()>>& steps);

// Handles events until the widget's window has been painted since the call (at most two seconds):
// for a window just shown, whose first paint waits for the display.
void untilPainted(QWidget* widget);
// Handles pending events, the screen updates and the item views' delayed layouts among them,
// until every window is up to date: the end of a change the operator sees.
void flushPaints();
// Shows a window and handles events until it has been painted.
void showPainted(QWidget* window);

// Resident memory of this process (VmRSS), in megabytes.
double residentMB();

} // namespace Measure
