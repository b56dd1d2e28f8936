#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <thread>

// Listens on one PostgreSQL notification channel over a connection of its own, on a thread of its
// own, so neither a slow server nor a statement of the program delays it. Notified() comes on the
// owner's thread; also once after each connection made, since what was sent while the connection
// was lost never arrives. A notice whose payload is ownPayload came from this desk, which knows
// what it did: it is left out. Unreachable() comes, on the owner's thread too, when connecting
// fails after a connection was made or at the first try: once each time the server goes away,
// however often it is tried again meanwhile (a connection that drops and is made again at the next
// try is no server away).
class ServerNotifications : public QObject {
    Q_OBJECT
public:
    ServerNotifications(const QString& connectionText, const QString& channel, const QString& ownPayload,
                        QObject* parent = nullptr);
    ~ServerNotifications() override;

Q_SIGNALS:
    void Notified();
    void Unreachable(const QString& reason);

private:
    void listen();
    bool waitWhileRunning(int ms); // false once stopping

    QString m_connectionText;
    QString m_channel;
    QByteArray m_ownPayload;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
