#pragma once

#include "db/DbEngine.h"

struct sqlite3;

// The database file through SQLite's C library. Every statement waits up to the busy wait for a
// lock another program holds, from the moment the file is opened; then it fails.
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
    int execute(const QString& sql, int timeoutSeconds) override;
    void query(const QString& sql, DbRows& rows) override;
    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;

    // Creates an empty database file; false when it cannot be made.
    static bool createFile(const QString& path);

    sqlite3* handle() const { return m_db; }

private:
    QString m_path;
    sqlite3* m_db = nullptr;
};
