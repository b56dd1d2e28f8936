#include "SqliteEngine.h"

#include <QFile>
#include <atomic>
#include <cstdlib>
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

// One run of a kept statement with its values bound; left reset and unbound on every path, so it
// holds no lock and no value once done. An empty text (or only a comment) prepares to no statement
// at all, which SQLite's other calls do not take: such a run does nothing.
class SqliteEngine::Run {
public:
    Run(SqliteEngine& engine, const SqlText& sql)
        : m_db(requireOpen(engine.m_db))
        , m_stmt(engine.prepared(sql.text())) {
        const std::vector<SqlValue>& values = sql.values();
        for (int p = 1; p <= sqlite3_bind_parameter_count(m_stmt); ++p) {
            const char* name = sqlite3_bind_parameter_name(m_stmt, p);
            if (!name || name[0] != '$') continue; // unbound: null
            const size_t v = size_t(std::strtoull(name + 1, nullptr, 10)) - 1;
            if (v >= values.size()) continue;
            if (bind(p, values[v]) == SQLITE_OK) continue;
            const EDatabaseError error(engineMessage(m_db));
            sqlite3_clear_bindings(m_stmt);
            throw error;
        }
    }
    ~Run() {
        if (!m_stmt) return; // an empty text: nothing was prepared
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    // The engine's error after a step failed.
    EDatabaseError failure() const {
        EDatabaseError error(engineMessage(m_db));
        const int code = sqlite3_extended_errcode(m_db);
        error.Conflict = code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE;
        return error;
    }

private:
    int bind(int parameter, const SqlValue& value) {
        switch (value.kind) {
        case SqlValue::Kind::Null:
            return sqlite3_bind_null(m_stmt, parameter);
        case SqlValue::Kind::Integer:
            return sqlite3_bind_int64(m_stmt, parameter, value.integer);
        case SqlValue::Kind::Text:
            break;
        }
        const QByteArray utf8 = value.text.toUtf8();
        return sqlite3_bind_text64(m_stmt, parameter, utf8.constData(), sqlite3_uint64(utf8.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
};

sqlite3_stmt* SqliteEngine::prepared(const QString& text) {
    const auto found = m_keptByText.constFind(text);
    if (found != m_keptByText.constEnd()) {
        m_kept.splice(m_kept.begin(), m_kept, *found);
        return m_kept.front().second;
    }
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw EDatabaseError(engineMessage(m_db));
    }
    if (m_kept.size() >= KeptStatements) {
        m_keptByText.remove(m_kept.back().first);
        sqlite3_finalize(m_kept.back().second);
        m_kept.pop_back();
    }
    m_kept.emplace_front(text, stmt);
    m_keptByText.insert(text, m_kept.begin());
    return stmt;
}

void SqliteEngine::forgetStatements() {
    for (const auto& kept : m_kept)
        sqlite3_finalize(kept.second);
    m_kept.clear();
    m_keptByText.clear();
}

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
    forgetStatements(); // a connection with statements left would stay open
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

// A lock is waited for by the busy wait alone; SQLite has no time limit for a running statement.
// Names the statement an error belongs to, its values in place.
template <class Work> static auto naming(const SqlText& sql, Work work) {
    try {
        return work();
    } catch (EDatabaseError& e) {
        if (e.Statement.isEmpty()) e.Statement = sql.shown();
        throw;
    }
}

int SqliteEngine::execute(const SqlText& sql, int /*timeoutSeconds*/) {
    return naming(sql, [&] {
        Run run(*this, sql);
        if (!run.get()) return 0;
        int rc;
        while ((rc = sqlite3_step(run.get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) throw run.failure();
        return sqlite3_changes(m_db);
    });
}

void SqliteEngine::query(const SqlText& sql, DbRows& rows) {
    naming(sql, [&] { readRows(sql, rows); });
}

void SqliteEngine::readRows(const SqlText& sql, DbRows& rows) {
    rows.clear();
    Run run(*this, sql);
    sqlite3_stmt* stmt = run.get();
    if (!stmt) return; // an empty text reads nothing, as on a server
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
        throw run.failure();
    }
    // as a server tells it, so a group's statements say what they wrote on both engines
    if (!sqlite3_stmt_readonly(stmt)) rows.changed = sqlite3_changes(m_db);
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
