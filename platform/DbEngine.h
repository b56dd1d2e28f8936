#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <string>
#include <vector>

// An error of the database layer; carries the engine's message and, when a statement failed, its
// text as the caller sent it.
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const QString& message);
    QString Message;
    QString Statement;
    // Another writer took the same key first: taking the next number and trying again may succeed.
    bool Conflict = false;
};

// The rows of one query as the engine's UTF-8 texts, one cell after another, row by row.
struct DbRows {
    struct CellSpan {
        int offset;
        int size; // -1 for a null cell
    };
    QStringList columns;
    std::string text;
    std::vector<CellSpan> cells;
    int rowCount = 0;

    void clear();
    void addCell(const char* utf8, int size, bool isNull);
};

// One database engine behind TADOConnection. The connection calls it on its own thread only, one
// call at a time, so an engine needs no locking. Every failure throws EDatabaseError with the
// engine's own message.
class DbEngine {
public:
    virtual ~DbEngine() = default;

    virtual void open() = 0;
    virtual void close() = 0;
    // Rows changed. timeoutSeconds bounds the statement where the engine can bound it.
    virtual int execute(const QString& sql, int timeoutSeconds) = 0;
    virtual void query(const QString& sql, DbRows& rows) = 0;

    // The transaction takes the write lock at its start, so it never fails half-way for a lock.
    virtual void beginTransaction() = 0;
    virtual void commitTransaction() = 0;
    // Never throws; nothing happens when no transaction is open.
    virtual void rollbackTransaction() = 0;

    // The engine's form of a statement the program writes for the file.
    virtual QString dialect(const QString& sql) const { return sql; }
    // A server: a connection that can be lost, and is made again by the next statement. These
    // three may be asked from any thread.
    virtual bool isServer() const { return false; }
    virtual bool lost() const { return false; }
    // Grows each time the connection is made (again).
    virtual int connections() const { return 1; }
    // Makes a lost connection again, as the next statement would; whether it is connected now.
    virtual bool reconnect() { return true; }
};
