#pragma once

#include "db/DbEngine.h"

#include <QElapsedTimer>
#include <atomic>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

// A PostgreSQL server through libpq. The connection text is libpq's; a password in it is left out
// (it comes from ~/.pgpass or PGPASSWORD). A dead server is noticed within seconds (connect and
// keepalive settings), and a lost connection is made again by the next statement.
class PostgresEngine : public DbEngine {
public:
    explicit PostgresEngine(const QString& connectionText);

    // A connection made with the engine's settings (a password left out); null never.
    static pg_conn* connect(const QString& connectionText);
    ~PostgresEngine() override;

    void open() override;
    void close() override;
    int execute(const QString& sql, int timeoutSeconds) override;
    void query(const QString& sql, DbRows& rows) override;
    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;
    bool reconnect() override;
    std::vector<DbGroupResult> runGroups(const std::vector<QStringList>& groups, int timeoutSeconds) override;

    QString dialect(const QString& sql) const override;
    QString shownConnection() const override { return m_parameters.shown; }
    bool isServer() const override { return true; }
    bool lost() const override { return m_lost; }
    int connections() const override { return m_connections; }

private:
    struct Parameters {
        std::vector<std::string> keywords;
        std::vector<std::string> values;
        bool expandDbname = false;
        // The connection text as it may be shown; empty when libpq cannot read it.
        QString shown;
        void add(const char* keyword, const char* value);
        Parameters& refused(const std::string& text);
        pg_conn* connect() const;
    };
    static Parameters parameters(const QString& connectionText);

    void settle();
    void requireStandardStrings();
    bool stillConnected();
    void reconnectIfLost();
    void setStatementTimeout(int timeoutSeconds);
    void run(const char* sql);
    QString connectionError() const;
    void noteStatus();
    bool sendGroups(const std::vector<QStringList>& groups);
    void readGroups(const std::vector<QStringList>& groups, std::vector<DbGroupResult>& results);
    EDatabaseError errorFor(pg_result* result);

    pg_conn* m_conn = nullptr;
    std::atomic<bool> m_lost{false};
    std::atomic<int> m_connections{0};
    int m_timeoutSeconds = -1;
    bool m_inTransaction = false;
    QElapsedTimer m_sinceFailedConnect;
    QString m_reconnectError;
    Parameters m_parameters;
};
