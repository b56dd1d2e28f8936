#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
class SqlText;

// An error of the database layer; carries the engine's message.
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const QString& message);
    QString Message;
};

// The one connection to a database file. The connection text names the file after
// "Data Source=" up to the next ';'.
class TADOConnection {
public:
    TADOConnection() = default;
    ~TADOConnection();
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;

    QString ConnectionString;
    bool LoginPrompt = false;

    void Open(); // throws EDatabaseError
    void Close();
    bool Connected() const { return m_db != nullptr; }

    // Runs one statement and gives the rows it changed. Throws EDatabaseError.
    int Execute(const QString& sql, int timeoutSeconds);
    int Execute(const SqlText& sql, int timeoutSeconds);

    // Creates an empty database file; false when it cannot be made.
    static bool CreateDatabaseFile(const QString& path);

    sqlite3* handle() const { return m_db; }

    // Sees every statement sent, in order (tests, diagnostics).
    using Trace = std::function<void(const QString&)>;
    static void setTrace(Trace trace);
    static void trace(const QString& sql);

    // Rewrites the Jet forms the engine does not take (N'...' literals).
    static QString toEngineText(const QString& sql);

private:
    sqlite3* m_db = nullptr;
};

// One field of the current row of an open query. The query keeps the engine's UTF-8; a field
// becomes text only when it is read.
class TField {
public:
    TField(const char* utf8, int size, bool isNull)
        : m_utf8(utf8)
        , m_size(size)
        , m_null(isNull) {}
    QString AsString() const { return m_null ? QString() : QString::fromUtf8(m_utf8, m_size); }
    // 0 when empty or not a whole number; ok tells which.
    qint64 AsLargeInt(bool* ok = nullptr) const;
    int AsInteger(bool* ok = nullptr) const;
    bool IsNull() const { return m_null; }

private:
    const char* m_utf8;
    int m_size;
    bool m_null;
};

// A query whose rows are all read when it is opened, so the row count is known at once.
class TADOQuery {
public:
    explicit TADOQuery(TADOConnection* connection)
        : m_connection(connection) {}

    void Close();
    void SetSQL(const QString& sql) { m_sql = SqlTextHolder(sql); }
    void SetSQL(const SqlText& sql);
    QString SQL() const { return m_sql.text; }
    void Open(); // throws EDatabaseError
    bool Active() const { return m_active; }

    int RecordCount() const { return m_rowCount; }
    bool Eof() const { return !m_active || m_row >= m_rowCount; }
    void First() { m_row = 0; }
    void Next() { ++m_row; }
    // Throws EDatabaseError when the result has no such column.
    TField FieldByName(const QString& name) const;
    int FieldIndex(const QString& name) const; // -1 when missing
    int FieldCount() const { return int(m_columns.size()); }
    TField Field(int column) const;

private:
    struct SqlTextHolder {
        SqlTextHolder() = default;
        explicit SqlTextHolder(QString t, QString f = QString())
            : text(std::move(t))
            , fault(std::move(f)) {}
        QString text;
        QString fault;
    };
    TADOConnection* m_connection;
    SqlTextHolder m_sql;
    bool m_active = false;
    // Where a cell's UTF-8 lies in m_text; a null cell has size -1.
    struct CellSpan {
        int offset;
        int size;
    };
    QStringList m_columns;
    std::string m_text;            // every cell's UTF-8, one after another
    std::vector<CellSpan> m_cells; // row-major
    int m_rowCount = 0;
    int m_row = 0;
};
