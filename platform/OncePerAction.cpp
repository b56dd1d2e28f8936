#include "OncePerAction.h"

bool OncePerAction::first() {
    if (m_action) return false;
    // Qt deletes it only once control is back in the event loop that was running when it was asked
    // for, however many loops run meanwhile.
    m_action = new QObject;
    m_action->deleteLater();
    return true;
}
