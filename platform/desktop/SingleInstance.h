#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <memory>

class ShowListener;

// One running copy per data folder. The first copy holds a lock file there and listens on a local
// channel named after the folder (see ShowChannel); a later copy asks it there to show itself and
// then gives up, or (for an installer) to end.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& dataDir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True for the first copy. A later copy gets false after it has asked the first to show itself.
    bool claim();
    // Only the lock (owner-only): false while another copy runs (for work that must not run beside
    // it). A lock file no copy answers for is taken over after a short wait unless a process holds
    // it; lockProblem() says what to do when it cannot be, or when the file is not a regular one.
    bool lock();
    QString lockProblem() const { return m_lockProblem; }
    // The channel the first copy listens on: on Unix a socket file in the session's runtime folder,
    // else in a folder of the user's own in the temporary folder (or /tmp); only its owner can enter
    // either. Empty when there is no such folder (another user took its name).
    QByteArray socketPath() const { return m_socketPath; }

    // For an installer: asks the copy running for this folder to end as "종료" does, and waits up
    // to timeoutMs for its lock to be let go. Empty when no copy runs any more; otherwise why.
    QString endRunningCopy(int timeoutMs);

Q_SIGNALS:
    void showRequested();
    void quitRequested();

private:
    void listen();
    bool takeLock();
    bool namesRunningProcess() const;
    QString oddLockFile() const;

    QLockFile m_lock;
    QString m_lockProblem;
    const QByteArray m_socketPath;
    std::unique_ptr<ShowListener> m_listener;
};
