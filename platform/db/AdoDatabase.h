#pragma once

#include "db/DbEngine.h"
#include "db/SqlText.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct sqlite3;
class QObject;
class DbWorker;

// The one connection to the database. The engine is chosen by the caller and opened by Open; the
// connection text only names the database in messages. Every call runs on the connection's own
// thread (see DbWorker): the window thread goes on dispatching events while a statement waits.
class TADOConnection {
public:
    TADOConnection();
    ~TADOConnection();
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;

    QString ConnectionString;
    bool LoginPrompt = false;

    // The engine the next Open opens; an open one is closed first.
    void SetEngine(std::unique_ptr<DbEngine> engine);
    // Throws EDatabaseError. A server that cannot be reached now is tried again by each later
    // statement, so the connection counts as open.
    void Open();
    void Close();
    bool Connected() const { return m_connected; }
    // On a server: whether the connection is lost just now, and a count that grows with each
    // connection made, so a loss can be told once.
    bool IsServer() const;
    bool Lost() const;
    int Connections() const;
    // Makes a lost server connection again now (as the next statement would); whether the
    // database can be reached.
    bool Reconnect();

    // Runs one statement and gives the rows it changed. Throws EDatabaseError, its Statement the
    // statement with its values in place; a faulty statement is not sent.
    int Execute(const SqlText& sql, int timeoutSeconds);
    // Runs one query into rows. Throws EDatabaseError.
    void Query(const SqlText& sql, DbRows& rows);
    // Starts a query and returns at once, so a window reads its list while it builds its widgets.
    // Query of the same text, when it is the next statement sent, takes its rows (or its error);
    // any other statement first drops them.
    void Prefetch(const SqlText& sql);
    // Several queries started at once (on a server in one round trip), taken by Query in this
    // order, each when it is the next statement sent.
    void Prefetch(const std::vector<SqlText>& sqls);

    // Runs aWork as one job of the connection's thread; the statements it sends run at once, in it.
    // Throws what aWork throws.
    void RunAsOneJob(const std::function<void()>& aWork);
    // Starts aWork as such a job and returns at once. aEnded gets what aWork threw (null when
    // nothing) on the thread that started it, from an event, so it also comes while a handler
    // there waits in a loop of its own.
    void StartAsOneJob(std::function<void()> aWork, std::function<void(std::exception_ptr aError)> aEnded);

    // Groups of statements run as one job, each group one transaction of its own (see
    // DbEngine::runGroups): on a server all of them cost one round trip. A group holding a faulty
    // statement is not sent and fails with its fault. Never throws: each group says how it ended.
    std::vector<DbGroupResult> RunGroups(const std::vector<std::vector<SqlText>>& groups, int timeoutSeconds);

    // Runs aWork as one transaction: what its statements and queries store is kept when it
    // returns and undone when it throws; the error is thrown on. The whole of it is one job of the
    // connection's thread, so statements sent meanwhile by a handler of the waiting window thread
    // run after it, never inside it.
    void RunInTransaction(const std::function<void()>& aWork);

    // Creates an empty database file; false when it cannot be made.
    static bool CreateDatabaseFile(const QString& path);

    // SQLite's own handle while an SQLite engine is open (the benchmark's floor); null otherwise.
    // Only for use while no statement runs: the handle does no locking of its own.
    sqlite3* handle() const;

    // Sees every statement sent, in order, its values written in place as the log shows them
    // (SqlText::shown): tests, diagnostics.
    using Trace = std::function<void(const QString&)>;
    static void setTrace(Trace trace);

private:
    struct Prefetched;

    DbEngine& engine() const; // throws when nothing is open
    std::unique_ptr<Prefetched> takePrefetched();
    static void trace(const SqlText& sql);

    std::unique_ptr<DbEngine> m_engine;
    bool m_connected = false;
    std::unique_ptr<DbWorker> m_worker;
    // Receives the ends of started jobs on the thread that made the connection; it outlives the worker.
    std::unique_ptr<QObject> m_endsBox;
    // Statements may come from the worker's thread too (within a transaction).
    std::mutex m_prefetchMutex;
    std::unique_ptr<Prefetched> m_prefetched;
    std::atomic<unsigned> m_statementsSent{0}; // from the window thread
};

// One field of the current row of an open query. The query keeps the engine's UTF-8; a field
// becomes text only when it is read.
class TField {
public:
    TField(QByteArrayView utf8, bool isNull)
        : m_utf8(utf8)
        , m_null(isNull) {}
    QString AsString() const { return m_null ? QString() : QString::fromUtf8(m_utf8); }
    // The same text decoded into oBuffer, whose memory is used again by the next field read into
    // it: for lists that read fields on every row. Valid until oBuffer changes.
    QStringView AsView(QString& oBuffer) const;
    // 0 when empty or not a whole number; ok tells which.
    qint64 AsLargeInt(bool* ok = nullptr) const;
    int AsInteger(bool* ok = nullptr) const;
    bool IsNull() const { return m_null; }

private:
    bool plainDigits(qint64& oValue) const;

    QByteArrayView m_utf8;
    bool m_null;
};

// A query whose rows are all read when it is opened, so the row count is known at once.
class TADOQuery {
public:
    explicit TADOQuery(TADOConnection* connection)
        : m_connection(connection) {}

    void Close();
    void SetSQL(const SqlText& sql) { m_sql = sql; }
    void Open(); // throws EDatabaseError
    bool Active() const { return m_active; }

    int RecordCount() const { return m_rows.rowCount; }
    bool Eof() const { return !m_active || m_row >= m_rows.rowCount; }
    void First() { m_row = 0; }
    void Next() { ++m_row; }
    // Throws EDatabaseError when the result has no such column.
    TField FieldByName(const QString& name) const;
    int FieldIndex(const QString& name) const; // -1 when missing
    int FieldCount() const { return int(m_rows.columns.size()); }
    TField Field(int column) const;

private:
    TADOConnection* m_connection;
    SqlText m_sql;
    bool m_active = false;
    DbRows m_rows;
    int m_row = 0;
};
