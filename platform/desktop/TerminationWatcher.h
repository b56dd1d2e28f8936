#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (on Windows, a console's Ctrl+C, close, logoff and shut-down
// events) into a signal delivered on the event loop, so the program can leave the way its exit
// command does.
class TerminationWatcher : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatcher(QObject* parent = nullptr);
    ~TerminationWatcher() override;

Q_SIGNALS:
    void terminationRequested();

private:
#ifndef Q_OS_WIN
    void readSignal();
    QSocketNotifier* m_notifier = nullptr;
#endif
};
