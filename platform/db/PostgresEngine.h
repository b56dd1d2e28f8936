#pragma once

#include "db/DbEngine.h"

#include <QElapsedTimer>
#include <QHash>
#include <atomic>
#include <list>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

// A PostgreSQL server through libpq. The connection text is libpq's; a password in it is left out
// (it comes from ~/.pgpass or PGPASSWORD). A dead server is noticed within seconds (connect and
// keepalive settings), and a lost connection is made again by the next statement. Every statement
// goes through the pipeline as a named prepared statement of the connection, prepared in the same
// round trip the first time it is sent, its values bound apart from its text; the most recently
// used ones are kept, and made again on a new connection.
class PostgresEngine : public DbEngine {
public:
    explicit PostgresEngine(const QString& connectionText);

    // A connection made with the engine's settings (a password left out); null when the text
    // cannot be read.
    static pg_conn* connect(const QString& connectionText);
    ~PostgresEngine() override;

    void open() override;
    void close() override;
    int execute(const SqlText& sql, int timeoutSeconds) override;
    void query(const SqlText& sql, DbRows& rows) override;
    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;
    bool reconnect() override;
    std::vector<DbGroupResult> runGroups(const std::vector<std::vector<SqlText>>& groups,
                                         int timeoutSeconds) override;
    static constexpr int KeptStatements = 64;

    QString dialect(const QString& sql) const override;
    QString shownConnection() const override { return m_parameters.shown; }
    bool isServer() const override { return true; }
    bool lost() const override { return m_lost; }
    int connections() const override { return m_connections; }

private:
    struct Parameters {
        std::vector<std::string> keywords;
        std::vector<std::string> values;
        // The connection text as it may be shown.
        QString shown;
        // What is wrong with a text libpq cannot read, naming the part; then nothing is connected.
        QString unreadable;
        void add(const char* keyword, const char* value);
        pg_conn* connect() const;
    };
    static Parameters parameters(const QString& connectionText);

    // What one pipeline sends, in order; each part ends with a sync.
    struct Part {
        enum class Kind { Unprepare, Prepare, Group } kind;
        QString key; // Prepare: the statement's, and the name it is prepared under
        QByteArray name;
        size_t group = 0; // Group: its index
    };
    struct Pipeline;

    bool stillConnected();
    void reconnectIfLost();
    void run(const char* sql);
    DbRows runOne(const SqlText& sql, int timeoutSeconds);
    QString connectionError() const;
    void noteStatus();
    void forgetPrepared();
    void forget(const QString& key, bool bOnServer);
    // The name of the statement's kept preparation, made part of the pipeline when new.
    QByteArray preparedName(const SqlText& sql, Pipeline& pipeline);
    bool sendPipeline(Pipeline& pipeline);
    void readPipeline(Pipeline& pipeline);
    EDatabaseError errorFor(pg_result* result);

    pg_conn* m_conn = nullptr;
    std::atomic<bool> m_lost{false};
    std::atomic<int> m_connections{0};
    int m_timeoutSeconds = -1;
    bool m_inTransaction = false;
    QElapsedTimer m_sinceFailedConnect;
    QString m_reconnectError;
    Parameters m_parameters;
    // The connection's prepared statements by text and value kinds, most recently used first.
    struct Kept {
        QString key;
        QByteArray name;
    };
    std::list<Kept> m_kept;
    QHash<QString, std::list<Kept>::iterator> m_keptByKey;
    QList<QByteArray> m_unprepare; // dropped from the list, still on the server
    quint64 m_preparedCount = 0;
};
