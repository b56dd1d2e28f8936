/*
 * Keeps one listening connection on a worker thread that the constructor starts. listen() connects
 * and sends LISTEN, then polls the socket and drains notices until the connection drops or
 * m_stopping is set, pausing before each new try. Each successful LISTEN, and each batch holding a
 * foreign payload, calls notify: it counts into m_news and queues Notified to the object's thread.
 * waitForFirstTry blocks a caller until the first attempt has ended, and the destructor sets
 * m_stopping and joins the thread.
 */
#include "ServerNotifications.h"

#include "db/PostgresEngine.h"
#include "db/SocketWait.h"
#include "platform/WorkerThread.h"

#include <libpq-fe.h>

namespace {
constexpr int PollMs = 200; // how soon a stop is seen
constexpr int ReconnectPauseMs = 2000;
} // namespace

ServerNotifications::ServerNotifications(const QString& connectionText, const QString& channel,
                                         const QString& ownPayload, QObject* parent)
    : QObject(parent)
    , m_connectionText(connectionText)
    , m_channel(channel)
    , m_ownPayload(ownPayload.toUtf8())
    , m_thread(WorkerThread::start([this] { listen(); })) {}

ServerNotifications::~ServerNotifications() {
    m_stopping = true;
    m_thread.join();
}

quint64 ServerNotifications::waitForFirstTry(int ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_tried.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_firstTried; });
    return m_news;
}

// Sleeps in PollMs steps so a stop is seen within one step; a 2000 ms pause is ten sleeps of 200
// ms.
bool ServerNotifications::waitWhileRunning(int ms) {
    for (int waited = 0; waited < ms && !m_stopping; waited += PollMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
    return !m_stopping;
}

void ServerNotifications::listen() {
    const QByteArray listenStatement = "LISTEN " + m_channel.toUtf8();
    const auto notify = [this] {
        ++m_news;
        QMetaObject::invokeMethod(this, &ServerNotifications::Notified, Qt::QueuedConnection);
    };
    // Starts true so a failing first try reports Unreachable; after that, only a failure that
    // follows a success reports it, since reachable takes each try's outcome.
    bool reachable = true;
    while (!m_stopping) {
        PGconn* conn = PostgresEngine::connect(m_connectionText);
        PGresult* listening =
            PQstatus(conn) == CONNECTION_OK ? PQexec(conn, listenStatement.constData()) : nullptr;
        const bool ok = PQresultStatus(listening) == PGRES_COMMAND_OK;
        PQclear(listening);
        if (ok) notify();
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_firstTried = true;
        }
        m_tried.notify_all();
        if (!ok && reachable && !m_stopping) {
            const QString reason = QString::fromUtf8(PQerrorMessage(conn)).simplified();
            QMetaObject::invokeMethod(
                this, [this, reason] { Q_EMIT Unreachable(reason); }, Qt::QueuedConnection);
        }
        reachable = ok;
        while (ok && !m_stopping && PQstatus(conn) == CONNECTION_OK) {
            if (waitOnSocket(PQsocket(conn), POLLIN, PollMs) <= 0) continue;
            if (!PQconsumeInput(conn)) break;
            bool any = false;
            // Several notices read at once give one Notified; a notice whose payload equals
            // m_ownPayload is freed but not counted.
            while (PGnotify* notification = PQnotifies(conn)) {
                if (m_ownPayload != notification->extra) any = true;
                PQfreemem(notification);
            }
            if (any) notify();
        }
        PQfinish(conn);
        waitWhileRunning(ReconnectPauseMs);
    }
}
