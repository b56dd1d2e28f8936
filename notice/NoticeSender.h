#pragma once

#include "db/SqlText.h"
#include "notice/NoticeMessage.h"

#include <QDateTime>
#include <QMetaObject>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

class DbEngine;
class NoticeSink;

// Sends the notices of TB_Notice on a thread of its own, with a connection of its own, so nothing
// of it ever waits in the window thread: a due notice is read again and claimed in one transaction
// (on a server, locked with SKIP LOCKED, so of several desks exactly one takes it), handed to the
// sink, and its outcome stored; failures are tried again after growing pauses for a day. It also
// records, once a day, the unpaid notices.
class NoticeSender {
public:
    // aEngine is opened on the sender's thread.
    NoticeSender(std::unique_ptr<DbEngine> aEngine, NoticeSettings aSettings);
    // Stops the thread; a command running is killed (its notice is sent again after the restart).
    ~NoticeSender();
    // The same, waiting at most aWaitMs (-1: as long as it takes); false when the thread still
    // waits for the database (a server that does not answer), and this object must then be left
    // to the ending process.
    bool Stop(int aWaitMs);
    NoticeSender(const NoticeSender&) = delete;
    NoticeSender& operator=(const NoticeSender&) = delete;

    // The one sender of the program, while it runs.
    static NoticeSender* instance();

    const NoticeSettings& Settings() const { return m_settings; }

    // Looks for due notices now. The notices the desk stores wake it (TdmDataBase::NoticesStored).
    void Wake();

    // How often due notices are looked for at most without being woken or one falling due: for
    // those another desk stored when the server's notification did not reach this one.
    static constexpr int PollMs = 60000;

private:
    void run();
    QDateTime nextDue();
    void recordUnpaid(const QDateTime& aNow);
    void expireOld(const QDateTime& aNow);
    bool sendOne();
    bool claim(const NoticeMessage& aNotice, const QDateTime& aNow);
    int execute(const SqlText& aSql);
    void store(const SqlText& aSql);
    void storeKept();
    void waitForWork();
    // "message)statement", as the database log has its errors.
    void log(const QString& aText);

    std::unique_ptr<DbEngine> m_engine;
    const NoticeSettings m_settings;
    std::unique_ptr<NoticeSink> m_sink;
    bool m_open = false;
    QDate m_unpaidDone;
    QString m_lastLogged;
    std::deque<SqlText> m_unstored; // outcomes of sends, in the order they came
    QDateTime m_nextDue;            // of the first notice waiting, when the last pass ended
    static constexpr int StoreAgainMs = 1000;
    QMetaObject::Connection m_stored;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_woken = false;
    std::atomic<bool> m_stop{false};
    std::promise<void> m_finishing;
    std::future<void> m_finished;
    std::thread m_thread;
};
