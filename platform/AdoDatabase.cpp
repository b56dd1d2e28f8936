/*
 * Runs SQL against an SQLite file behind connection, query and field types. TADOConnection opens
 * an existing file named by the Data Source= part of its connection string and executes statements
 * on it. TADOQuery runs a statement on an open connection and stores the whole result in one text
 * buffer, with one offset and length per cell. TField reads a cell as a string or an integer.
 * Every statement passes the shared trace hook and the N'...' rewrite before SQLite prepares it,
 * and engine failures are raised as EDatabaseError carrying the engine's message.
 */
#include "AdoDatabase.h"

#include "SqlText.h"

#include <QFile>
#include <sqlite3.h>

namespace {

// A function-local static, so one hook serves every connection and query; it is built on first use
// and replaced by setTrace.
TADOConnection::Trace& traceHook() {
    static TADOConnection::Trace hook;
    return hook;
}

QString engineMessage(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// The key is found case-blind, and the value runs to the next ';' or to the end. For example,
// "X=1;data source=a.db;Y=2" gives "a.db". Without the key the path is empty.
QString dataSourceOf(const QString& connectionString) {
    static const QString key = QStringLiteral("Data Source=");
    const int start = connectionString.indexOf(key, 0, Qt::CaseInsensitive);
    if (start < 0) return QString();
    const int from = start + key.size();
    const int end = connectionString.indexOf(QLatin1Char(';'), from);
    return connectionString.mid(from, end < 0 ? -1 : end - from);
}

bool isIdentifierChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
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

} // namespace

EDatabaseError::EDatabaseError(const QString& message)
    : std::runtime_error(message.toStdString())
    , Message(message) {}

TADOConnection::~TADOConnection() {
    Close();
}

void TADOConnection::Open() {
    // Closing first releases any earlier handle. m_db is set only once both checks below have
    // passed, so a failed Open leaves the connection closed.
    Close();
    const QString path = dataSourceOf(ConnectionString);
    sqlite3* db = nullptr;
    // Opened without SQLITE_OPEN_CREATE, so a missing file is an error here; only
    // CreateDatabaseFile creates one.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // db can be null when SQLite could not allocate a handle, so the message then comes from
        // the result code instead.
        const QString message = db ? engineMessage(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw EDatabaseError(message);
    }
    // SQLite opens any file; only the first read tells whether it is a database.
    if (sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString message = engineMessage(db);
        sqlite3_close(db);
        throw EDatabaseError(message);
    }
    m_db = db;
}

void TADOConnection::Close() {
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

int TADOConnection::Execute(const QString& sql, int timeoutSeconds) {
    trace(sql);
    if (!m_db) throw EDatabaseError(QStringLiteral("unable to open database file"));
    // Set again on every call from the caller's seconds. For example, 30 lets SQLite wait 30000 ms
    // on a locked file before it gives up with a busy error.
    sqlite3_busy_timeout(m_db, timeoutSeconds * 1000);
    Statement statement(m_db, toEngineText(sql));
    int rc;
    // Any rows are stepped past and dropped; only reaching SQLITE_DONE counts as success.
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw EDatabaseError(engineMessage(m_db));
    // The rows changed by this statement. For example, an Update whose where clause matches
    // nothing returns 0.
    return sqlite3_changes(m_db);
}

int TADOConnection::Execute(const SqlText& sql, int timeoutSeconds) {
    // A SqlText that carries a fault never reaches the engine; its fault becomes the error.
    if (!sql.valid()) throw EDatabaseError(sql.fault());
    return Execute(sql.text(), timeoutSeconds);
}

bool TADOConnection::CreateDatabaseFile(const QString& path) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // An empty file is a valid empty database; closing it leaves the file on disk.
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

void TADOConnection::setTrace(Trace hook) {
    traceHook() = std::move(hook);
}

void TADOConnection::trace(const QString& sql) {
    if (traceHook()) traceHook()(sql);
}

QString TADOConnection::toEngineText(const QString& sql) {
    // Text with no N' anywhere, case-blind, is returned as it is. Otherwise "select N'a''b', x
    // from t" becomes "select 'a''b', x from t". An N inside a literal is kept, as is one
    // following a letter, digit or underscore.
    if (!sql.contains(QLatin1String("N'"), Qt::CaseInsensitive)) return sql;
    QString out;
    out.reserve(sql.size());
    bool inLiteral = false;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'')) {
            inLiteral = !inLiteral; // a doubled quote toggles twice
        } else if (!inLiteral && (c == QLatin1Char('N') || c == QLatin1Char('n')) && i + 1 < sql.size() &&
                   sql.at(i + 1) == QLatin1Char('\'') && (i == 0 || !isIdentifierChar(sql.at(i - 1)))) {
            continue; // N'...' is a plain literal here
        }
        out += c;
    }
    return out;
}

qint64 TField::AsLargeInt(bool* ok) const {
    bool converted = false;
    // A null cell or text that is not a number gives 0, with ok false. Surrounding spaces are
    // trimmed: " 42 " gives 42.
    const qint64 value = m_null ? 0 : AsString().trimmed().toLongLong(&converted);
    if (ok) *ok = converted;
    return converted ? value : 0;
}

int TField::AsInteger(bool* ok) const {
    bool converted = false;
    // A value outside the int range does not convert: "3000000000" gives 0, with ok false.
    const int value = m_null ? 0 : AsString().trimmed().toInt(&converted);
    if (ok) *ok = converted;
    return converted ? value : 0;
}

void TADOQuery::Close() {
    m_active = false;
    m_columns.clear();
    m_text.clear();
    m_cells.clear();
    m_rowCount = 0;
    m_row = 0;
}

void TADOQuery::SetSQL(const SqlText& sql) {
    m_sql = SqlTextHolder(sql.text(), sql.fault());
}

void TADOQuery::Open() {
    Close();
    // A fault stored by SetSQL surfaces here, before anything is traced or run.
    if (!m_sql.fault.isEmpty()) throw EDatabaseError(m_sql.fault);
    TADOConnection::trace(m_sql.text);
    sqlite3* db = m_connection ? m_connection->handle() : nullptr;
    if (!db) throw EDatabaseError(QStringLiteral("unable to open database file"));
    Statement statement(db, TADOConnection::toEngineText(m_sql.text));
    sqlite3_stmt* stmt = statement.get();
    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c)
        m_columns << QString::fromUtf8(sqlite3_column_name(stmt, c));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            // No text is either NULL or a value the engine could not turn into text.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            // A NULL cell is stored with size -1, and empty text with size 0, so Field can tell
            // the two apart.
            const bool isNull = !text && sqlite3_column_type(stmt, c) == SQLITE_NULL;
            const int bytes = text ? sqlite3_column_bytes(stmt, c) : 0;
            // Cells are appended row by row, each recording where its bytes begin in m_text. With
            // 3 columns, row 2 column 1 is cell 2*3+1 = 7.
            m_cells.push_back({int(m_text.size()), isNull ? -1 : bytes});
            m_text.append(text ? text : "", size_t(bytes));
        }
        ++m_rowCount;
    }
    if (rc != SQLITE_DONE) {
        // Rows already collected are discarded, so a failed Open never leaves a partial result
        // active.
        Close();
        throw EDatabaseError(engineMessage(db));
    }
    m_active = true;
}

// Loaders look fields up by name for every row; names of another length never match, so most
// columns are passed over without the case-blind comparison.
int TADOQuery::FieldIndex(const QString& name) const {
    for (int c = 0; c < m_columns.size(); ++c) {
        const QString& column = m_columns.at(c);
        // Comparing sizes first is the cheap test; for example, "Name" skips a column called
        // "Phone" without the case-blind compare.
        if (column.size() == name.size() && column.compare(name, Qt::CaseInsensitive) == 0) return c;
    }
    return -1;
}

TField TADOQuery::Field(int column) const {
    if (Eof() || column < 0 || column >= m_columns.size())
        throw EDatabaseError(QStringLiteral("no current row or column"));
    const CellSpan& cell = m_cells[size_t(m_row) * size_t(m_columns.size()) + size_t(column)];
    // A null cell's size of -1 is clamped to 0 for the length and kept as the null flag.
    return TField(m_text.data() + cell.offset, qMax(cell.size, 0), cell.size < 0);
}

TField TADOQuery::FieldByName(const QString& name) const {
    const int column = FieldIndex(name);
    // An unknown name throws instead of returning an empty field, so a misspelt column surfaces at
    // once.
    if (column < 0) throw EDatabaseError(QStringLiteral("no such column: ") + name);
    return Field(column);
}
