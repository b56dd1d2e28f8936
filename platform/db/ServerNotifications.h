#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Listens on one PostgreSQL notification channel over a connection of its own, on a thread of its
// own, so neither a slow server nor a statement of the program delays it. Notified() comes on the
// owner's thread; also once after each connection made, since what was sent while the connection
// was lost never arrives. A notice whose payload is ownPayload came from this desk, which knows
// what it did: it is left out. Unreachable() comes, on the owner's thread too, when connecting
// fails after a connection was made or at the first try: once each time the server goes away,
// however often it is tried again meanwhile (a connection that drops and is made again at the next
// try is no server away). Asked through the meta-object (the class lives in the PostgreSQL module):
// news counts the Notified sent so far, each connection made included, so a read made after a count
// needs none of the news up to it; waitForFirstTry(ms) waits that long at most for the first
// connection to be listening or to fail, and gives the news then.
class ServerNotifications : public QObject {
    Q_OBJECT
    Q_PROPERTY(quint64 news READ news)
public:
    ServerNotifications(const QString& connectionText, const QString& channel, const QString& ownPayload,
                        QObject* parent = nullptr);
    ~ServerNotifications() override;

    quint64 news() const { return m_news; }
    Q_INVOKABLE quint64 waitForFirstTry(int ms);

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
    std::atomic<quint64> m_news{0};
    std::mutex m_mutex;
    std::condition_variable m_tried;
    bool m_firstTried = false;
    std::thread m_thread;
};
