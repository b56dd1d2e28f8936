#include "IdleInhibitor.h"

#include <windows.h>

// The execution state belongs to the thread that set it: every call comes from the window thread,
// which lives as long as the program.
IdleInhibitor::IdleInhibitor(const QString&, QObject* parent)
    : QObject(parent) {}

IdleInhibitor::~IdleInhibitor() {
    setInhibited(false);
}

// The system stays awake; the display may still turn off and lock, which a front desk wants.
void IdleInhibitor::setInhibited(bool inhibited) {
    if (inhibited == m_held) return;
    const EXECUTION_STATE state = inhibited ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS;
    m_held = SetThreadExecutionState(state) != 0 && inhibited;
}

QString IdleInhibitor::holder() const {
    return m_held ? QStringLiteral("SetThreadExecutionState") : QString();
}
