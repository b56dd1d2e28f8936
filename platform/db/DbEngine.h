#pragma once

#include "db/SqlText.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

// An error of the database layer; carries the engine's message and, when a statement failed, its
// text with its values in place (SqlText::shown), for the log.
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const QString& message);
    QString Message;
    QString Statement;
    // Another writer took the same key first, or the server refused the transaction for one that
    // ran beside it (serialization failure, deadlock): trying the whole again may succeed.
    bool Conflict = false;
};

// The rows of one query as the engine's UTF-8 texts, one cell after another, row by row.
class DbRows {
public:
    QStringList columns;
    int rowCount = 0;
    int changed = 0; // rows the statement wrote

    void clear();
    // Inline: a long result adds hundreds of thousands of cells.
    void addCell(const char* utf8, int size, bool isNull) {
        if (!isNull && size > 0) std::memcpy(m_text.append(size_t(size)), utf8, size_t(size));
        const quint32 end = quint32(m_text.size()) | (isNull ? NullBit : 0);
        std::memcpy(m_ends.append(sizeof end), &end, sizeof end);
    }
    // The number's decimal digits, as the engine writes them.
    void addNumber(qint64 value);

    QByteArrayView text(size_t cell) const;
    bool isNull(size_t cell) const { return endOf(cell) & NullBit; }

private:
    // Bytes one after another, grown without copying what is there where the system can. A long
    // result gets pages of its own, given back to the system when the rows go: the heap of the
    // connection's thread would keep them.
    class Bytes {
    public:
        Bytes() = default;
        Bytes(Bytes&& other) noexcept;
        Bytes& operator=(Bytes&& other) noexcept;
        ~Bytes() { release(); }

        char* append(size_t bytes) {
            if (m_size + bytes > m_capacity) reserve(m_size + bytes);
            char* appended = m_data + m_size;
            m_size += bytes;
            return appended;
        }
        const char* data() const { return m_data; }
        size_t size() const { return m_size; }
        void release();

    private:
        void reserve(size_t bytes);

        char* m_data = nullptr;
        size_t m_size = 0;
        size_t m_capacity = 0;
    };

    static constexpr quint32 NullBit = 0x80000000u;

    quint32 endOf(size_t cell) const;

    Bytes m_text;
    // Where each cell's text ends (a quint32 each); NullBit marks a null cell.
    Bytes m_ends;
};

// What one group of statements sent together left (see DbEngine::runGroups).
struct DbGroupResult {
    std::vector<DbRows> rows; // each statement's rows, as far as the group ran
    std::optional<EDatabaseError> error;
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
    virtual int execute(const SqlText& sql, int timeoutSeconds) = 0;
    virtual void query(const SqlText& sql, DbRows& rows) = 0;

    // The transaction takes the write lock at its start, so it never fails half-way for a lock.
    virtual void beginTransaction() = 0;
    virtual void commitTransaction() = 0;
    // Never throws; nothing happens when no transaction is open.
    virtual void rollbackTransaction() = 0;

    // What the connection is made with, as it may be shown on screen or in a log: never a password.
    virtual QString shownConnection() const { return QString(); }
    // Groups of statements, each group one transaction of its own (a group of one statement is
    // that statement alone): a failure undoes its group and leaves the other groups alone. A
    // server is sent every group at once and answers them all in one round trip. A negative
    // timeoutSeconds leaves the bound as it is.
    virtual std::vector<DbGroupResult> runGroups(const std::vector<std::vector<SqlText>>& groups,
                                                 int timeoutSeconds);

    // The engine's form of a statement the program writes for the file; applied by the engine to
    // every statement it prepares. Placeholders are written $1, $2, ...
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
