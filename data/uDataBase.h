#pragma once

#include "db/AdoDatabase.h"
#include "platform/OncePerAction.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class SqlText;

// Owns the one connection to Timer.mdb (or the server) and brings its schema up to date. What goes
// wrong is logged and, where the operator must know, reported (Trouble), never shown from here.
class TdmDataBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool DBConnected READ DBConnected WRITE SetDBConnected)
public:
    static constexpr int StatementTimeoutSeconds = 600;
    // A transaction the database refused for a writer beside it runs again, up to this many times
    // in all, each time after a pause of its own: a key another program took first, or on a server
    // a serialization failure or a deadlock. The desks take their own numbers under a lock of the
    // server's (see TdmDBFunction), so they never lose one to each other.
    static constexpr int ConflictAttempts = 16;

    explicit TdmDataBase(QObject* parent = nullptr);
    ~TdmDataBase() override;

    TADOConnection* ADOConnection;
    TADOQuery* ADOTempQuery;

    bool DBCreate();
    bool ProcessExecSQL(const QString& aSql, bool bUpdateResult);
    bool ProcessExecSQL(const SqlText& aSql, bool bUpdateResult);
    // Runs aWork as one transaction (TADOConnection::RunInTransaction): all of it is stored or
    // none. When another writer took a key it inserts first, it runs again (ConflictAttempts). aWork sends
    // its statements straight to ADOConnection and lets their errors escape; a failure is logged with the
    // statement that failed, as ProcessExecSQL logs one. aWork runs on the connection's thread: it must not
    // touch any window.
    bool ProcessTransaction(const std::function<void()>& aWork);

    // Opens a query object of the caller's for one read; false when it cannot be opened or when
    // its result lacks one of aColumns, the columns the caller reads: a table another tool made
    // may lack them, and such a read fails as any read that cannot be opened.
    bool OpenQuery(TADOQuery& oQuery, const SqlText& aSql, const QStringList& aColumns = {});
    bool OpenQuery(TADOQuery& oQuery, const SqlText& aSql, const QStringList& aColumns, QString& aError);
    // A data-access read: a failure to open it tells the operator the connection is lost, except
    // when another program held the database too long, which is logged instead.
    bool OpenRead(TADOQuery& oQuery, const SqlText& aSql, const QStringList& aColumns = {});

    // What failed in work done on the connection's thread, told on the window thread once the
    // work has ended: a statement as ProcessExecSQL tells it, a read as OpenRead does.
    class Failures {
    public:
        void statement(const EDatabaseError& aError) { m_noted.push_back({aError, false}); }
        void read(const EDatabaseError& aError) { m_noted.push_back({aError, true}); }

    private:
        friend class TdmDataBase;
        std::vector<std::pair<EDatabaseError, bool>> m_noted;
    };
    // Work on many rows as one job of the connection's thread, so the window never waits per row;
    // aWork must not touch any window. What it notes in its Failures, or the error it lets escape
    // (a statement), is told when it has ended.
    void ProcessBatch(const std::function<void(Failures&)>& aWork);
    // The same started, returning at once: once it has ended its failures are told and aDone
    // runs, unless aContext is gone by then, on the window thread from an event (see
    // TADOConnection::StartAsOneJob).
    void StartBatch(std::function<void(Failures&)> aWork, QObject* aContext, std::function<void()> aDone);
    // Such work with what it gives, run now or started.
    template <typename Result> struct Batch {
        std::shared_ptr<Result> result;
        std::function<void(Failures&)> work;
    };
    template <typename Result> Result ProcessBatch(const Batch<Result>& aBatch) {
        ProcessBatch(aBatch.work);
        return *aBatch.result;
    }
    template <typename Result>
    void StartBatch(const Batch<Result>& aBatch, QObject* aContext,
                    std::function<void(const Result&)> aDone) {
        StartBatch(aBatch.work, aContext,
                   [result = aBatch.result, done = std::move(aDone)] { done(*result); });
    }
    // Within such work: groups of statements, each its own transaction (TADOConnection::RunGroups);
    // groups that lost a number to another desk run again (ConflictAttempts). Whether each was
    // stored; a failed group is noted as a failed statement, or a read with bReads.
    std::vector<DbGroupResult> RunGroups(const std::vector<std::vector<SqlText>>& aGroups,
                                         Failures& oFailures, bool bReads = false);
    // Within such work: aWork as one transaction, run again after a conflict as ProcessTransaction
    // does; false when it failed (noted).
    bool RunTransaction(const std::function<void()>& aWork, Failures& oFailures);

    // Work a lost server kept from being stored (a timer set meanwhile): it runs on the first
    // connection made once the server is back, after the schema steps and before the statement that
    // made that connection, so nothing of this desk's takes a number before it. Work that fails
    // again asks again.
    void WhenServerBack(std::function<void()> aWork);

    // How many times a transaction or group ran again after such a refusal, since the start.
    int ConflictsRetried() const { return m_conflictsRetried; }

    // A connection of its own to the same database, for work off the window thread (the notice
    // sender); opened by its user. Null before DBCreate chose the database or when none can be made.
    std::unique_ptr<DbEngine> NewEngine() const;
    // On a server, the other desks' notices are told too (NoticesStored), over a connection of its
    // own: for a desk that sends notices.
    void ListenForNotices();
    // On a server: how many times the server's news of changed timers has been sent to this desk
    // (each connection that listens for it counts once); a read of the timers sent after that
    // needs none of it. With aWaitMs, waits that long at most for the first listening connection,
    // so a read right after the start needs no second one.
    quint64 TimerNews(int aWaitMs = 0) const;

    bool DBConnected() const { return FDBConnected; }
    void SetDBConnected(bool aValue);

Q_SIGNALS:
    // On a server: a desk (this one too) set or cancelled a timer of the day, or the connection
    // that listens for that was made (again).
    void TimersChanged();
    // Notices were stored for the sender: by this desk, or by another desk of the server once
    // ListenForNotices was asked. May come from the connection's thread.
    void NoticesStored();
    // What the operator must know, in the words to tell it: a database that cannot be opened (an
    // unknown engine, no server module, a failed connection, a damaged file), a full disk, a lost
    // connection. Emitted on the window thread as it happens; the shell decides how to tell it
    // (this layer shows no window).
    void Trouble(const QString& aText);
    // This desk added a student or changed one (a name, who is active). May come from the
    // connection's thread.
    void RosterChanged();

public:
    static QString DatabaseFileName();
    static QString LogFileName(); // today's database log

private:
    bool FDBConnected = false;
    QString m_server;                       // the server's connection text; empty for the file
    int m_lossReportedFor = -1;             // the server connection whose loss was told last
    std::atomic<int> m_conflictsRetried{0}; // counted on the connection's thread too
    // A server away at start-up (or lost during the schema steps) kept them from running whole.
    bool m_schemaPending = false;
    std::vector<std::function<void()>> m_whenBack;
    bool m_catchingUp = false; // the statements of the catching up go straight to the server
    bool m_serverAway = false; // its loss logged, its return not yet
    std::unique_ptr<QObject> m_timerNotifications;  // the server's news of changed timers
    std::unique_ptr<QObject> m_noticeNotifications; // and of notices stored

    OncePerAction m_diskFullTold;

    void ReportFailedStatement(const QString& aMessage, const QString& aSql);
    void TellDiskFull();
    void ReportFailedRead(const QString& aMessage, const QString& aSql);
    void ReportFailures(const Failures& aFailures);
    void NoteServerAway(const QString& aReason, bool bLogged);

    bool OpenDatabaseFile();
    bool OpenConnection(const QString& connectionText);
    void RunSchemaSteps();
    void CatchUp();
    int GetTableVersion();
    void UpgradeTables();
    void UpgradeTableVer1();
    void UpgradeTableVer2();
    void UpgradeTableVer3();
    void UpgradeTableVer4();
    void UpgradeTableVer5();
    void UpgradeTableVer6();
    void CreateConfigTable();
    void CreateTimerEventTable();
    void CreatePaymentSetTable();
    void CreateMonthPaymentListTable();
    void AddLastPayDayColumn();
    void ExecSchemaStatement(const QString& aSql);
};

extern TdmDataBase* dmDataBase;
