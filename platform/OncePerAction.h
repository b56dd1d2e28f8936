#pragma once

#include <QObject>
#include <QPointer>

// Tells of a condition once for the operator's action under way: one click that stores 300 rows on
// a full disk hears of it once, and the next click again. An action ends when control returns to
// the event loop that delivered it (a box, a wait or pending events handled meanwhile do not end it).
class OncePerAction {
public:
    // True the first time in an action.
    bool first();

private:
    QPointer<QObject> m_action;
};
