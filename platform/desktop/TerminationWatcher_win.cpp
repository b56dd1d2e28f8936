#include "TerminationWatcher.h"

#include <QMetaObject>
#include <QPointer>
#include <windows.h>

namespace {
QPointer<TerminationWatcher> watcher;

// Runs on a thread the system starts for the event; the program ends on its own event loop.
BOOL WINAPI onConsoleEvent(DWORD) {
    if (TerminationWatcher* current = watcher.data())
        QMetaObject::invokeMethod(current, &TerminationWatcher::terminationRequested, Qt::QueuedConnection);
    return TRUE;
}
} // namespace

TerminationWatcher::TerminationWatcher(QObject* parent)
    : QObject(parent) {
    watcher = this;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

TerminationWatcher::~TerminationWatcher() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    watcher = nullptr;
}
