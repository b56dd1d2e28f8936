#pragma once

#include "db/DbEngine.h"

#include <QHash>
#include <list>

struct sqlite3;
struct sqlite3_stmt;

// The database file through SQLite's C library. Every statement waits up to the busy wait for a
// lock another program holds, from the moment the file is opened; then it fails. Statements are
// prepared once and kept, the most recently used ones, their values bound at each run.
class SqliteEngine : public DbEngine {
public:
    static constexpr int DefaultBusyWaitMs = 30000;
    // For the files opened afterwards (tests of a lock held longer than the wait).
    static void setBusyWaitMs(int ms);

    // The file is named by its path; nothing is cut out of a connection text.
    explicit SqliteEngine(QString path);
    ~SqliteEngine() override;

    void open() override;
    void close() override;
    int execute(const SqlText& sql, int timeoutSeconds) override;
    void query(const SqlText& sql, DbRows& rows) override;
    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;

    // Creates an empty database file; false when it cannot be made.
    static bool createFile(const QString& path);

    sqlite3* handle() const { return m_db; }

    static constexpr size_t KeptStatements = 64;

private:
    class Run;
    // A kept statement, ready to bind; throws when it cannot be prepared.
    sqlite3_stmt* prepared(const QString& text);
    void readRows(const SqlText& sql, DbRows& rows);
    void forgetStatements();

    QString m_path;
    sqlite3* m_db = nullptr;
    // Most recently used first.
    std::list<std::pair<QString, sqlite3_stmt*>> m_kept;
    QHash<QString, std::list<std::pair<QString, sqlite3_stmt*>>::iterator> m_keptByText;
};
