#include "SqliteEngine.h"

#include <QFile>
#include <atomic>
#include <sqlite3.h>

namespace {

std::atomic<int> busyWaitMs{SqliteEngine::DefaultBusyWaitMs};

QString engineMessage(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

sqlite3* requireOpen(sqlite3* db) {
    if (!db) throw EDatabaseError(QStringLiteral("unable to open database file"));
    return db;
}

// A prepared statement that finalises itself on every path.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql) {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK)
            throw EDatabaseError(engineMessage(db));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// One call for the cell, then the value's own accessors: each call of the statement's would look
// the cell up again and check for a failed allocation. A whole number is written out here: SQLite
// would make a text of it in a buffer of its own first.
void addCell(sqlite3_stmt* stmt, int column, DbRows& rows) {
    sqlite3_value* value = sqlite3_column_value(stmt, column);
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return rows.addCell(nullptr, 0, true);
    case SQLITE_INTEGER:
        return rows.addNumber(sqlite3_value_int64(value));
    default: {
        // No text (an empty blob) reads as the empty text.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        rows.addCell(text, text ? sqlite3_value_bytes(value) : 0, false);
    }
    }
}

void run(sqlite3* db, const char* sql) {
    if (sqlite3_exec(requireOpen(db), sql, nullptr, nullptr, nullptr) == SQLITE_OK) return;
    EDatabaseError error(engineMessage(db));
    error.Statement = QLatin1String(sql);
    throw error;
}

} // namespace

void SqliteEngine::setBusyWaitMs(int ms) {
    busyWaitMs = ms;
}

SqliteEngine::SqliteEngine(QString path)
    : m_path(std::move(path)) {}

SqliteEngine::~SqliteEngine() {
    close();
}

void SqliteEngine::open() {
    close();
    sqlite3* db = nullptr;
    // One thread at a time uses an engine (see DbEngine): SQLite need not lock for every value read.
    const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? engineMessage(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw EDatabaseError(message);
    }
    // Before the first read: another program may hold the file already.
    sqlite3_busy_timeout(db, busyWaitMs);
    // SQLite opens any file; only the first read tells whether it is a database.
    if (sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString message = engineMessage(db);
        sqlite3_close(db);
        throw EDatabaseError(message);
    }
    m_db = db;
}

void SqliteEngine::close() {
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

// A lock is waited for by the busy wait alone; SQLite has no time limit for a running statement.
int SqliteEngine::execute(const QString& sql, int /*timeoutSeconds*/) {
    Statement statement(requireOpen(m_db), sql);
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        EDatabaseError error(engineMessage(m_db));
        const int code = sqlite3_extended_errcode(m_db);
        error.Conflict = code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE;
        throw error;
    }
    return sqlite3_changes(m_db);
}

void SqliteEngine::query(const QString& sql, DbRows& rows) {
    rows.clear();
    Statement statement(requireOpen(m_db), sql);
    sqlite3_stmt* stmt = statement.get();
    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c)
        rows.columns << QString::fromUtf8(sqlite3_column_name(stmt, c));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            addCell(stmt, c, rows);
        ++rows.rowCount;
    }
    if (rc != SQLITE_DONE) {
        rows.clear();
        throw EDatabaseError(engineMessage(m_db));
    }
}

void SqliteEngine::beginTransaction() {
    run(m_db, "BEGIN IMMEDIATE");
}

void SqliteEngine::commitTransaction() {
    run(m_db, "COMMIT");
}

void SqliteEngine::rollbackTransaction() {
    if (m_db && !sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool SqliteEngine::createFile(const QString& path) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // An empty file is a valid empty database; closing it leaves the file on disk.
    sqlite3_close(db);
    return rc == SQLITE_OK;
}
