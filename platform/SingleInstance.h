#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

// One running copy per data folder. The first copy holds a lock file there and listens; a later
// copy asks it to show itself and then gives up.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& dataDir, QObject* parent = nullptr);

    // True for the first copy. A later copy gets false after it has asked the first to show itself.
    bool claim();
    // Only the lock: false while another copy runs (for work that must not run beside it).
    bool lock();

Q_SIGNALS:
    void showRequested();

private:
    void acceptConnections();

    QLockFile m_lock;
    QString m_serverName;
    QLocalServer m_server;
};
