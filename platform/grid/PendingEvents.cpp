/*
 * Runs step for each index, handling pending events whenever IntervalMs has passed and after the
 * last step, then returns false as soon as carryOn declines. A count of 0 returns true without
 * handling any events.
 */
#include "PendingEvents.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace PendingEvents {

bool forEachStep(int count, const std::function<void(int)>& step, const std::function<bool()>& carryOn) {
    QElapsedTimer sinceHandled;
    sinceHandled.start();
    for (int index = 0; index < count; ++index) {
        step(index);
        if (index + 1 < count && sinceHandled.elapsed() < IntervalMs) continue;
        QCoreApplication::processEvents();
        if (!carryOn()) return false;
        sinceHandled.restart();
    }
    return true;
}

} // namespace PendingEvents
