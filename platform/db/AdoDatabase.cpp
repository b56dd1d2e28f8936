#include "AdoDatabase.h"

#include "db/DbWorker.h"
#include "db/SqlText.h"
#include "db/SqliteEngine.h"

#include <QObject>
#include <QStringDecoder>
#include <mutex>

namespace {

// Statements of a transaction are traced on the connection's thread.
std::mutex& traceMutex() {
    static std::mutex mutex;
    return mutex;
}

TADOConnection::Trace& traceHook() {
    static TADOConnection::Trace hook;
    return hook;
}

// Names the statement an engine error belongs to, for the log. A faulty statement is not sent.
template <class Work> auto forStatement(const SqlText& sql, Work work) {
    try {
        if (!sql.valid()) throw EDatabaseError(sql.fault());
        return work();
    } catch (EDatabaseError& e) {
        if (e.Statement.isEmpty()) e.Statement = sql.shown();
        throw;
    }
}

} // namespace

struct TADOConnection::Prefetched {
    std::vector<SqlText> sqls;
    DbWorker::Pending pending;
    std::shared_ptr<std::vector<DbGroupResult>> results;
    qsizetype next = 0; // the one the next Query may take
};

TADOConnection::TADOConnection()
    : m_worker(std::make_unique<DbWorker>())
    , m_endsBox(std::make_unique<QObject>()) {}

TADOConnection::~TADOConnection() {
    Close();
    m_worker.reset();  // every job has ended before the engine goes
    m_endsBox.reset(); // ends not yet delivered go with it
}

void TADOConnection::SetEngine(std::unique_ptr<DbEngine> engine) {
    Close();
    takePrefetched();
    m_worker->run([&] { m_engine = std::move(engine); });
}

void TADOConnection::Open() {
    Close();
    try {
        m_worker->run([this] { engine().open(); });
    } catch (const EDatabaseError&) {
        m_connected = IsServer();
        throw;
    }
    m_connected = true;
}

bool TADOConnection::IsServer() const {
    return m_engine && m_engine->isServer();
}

bool TADOConnection::Lost() const {
    return m_engine && m_engine->lost();
}

int TADOConnection::Connections() const {
    return m_engine ? m_engine->connections() : 0;
}

bool TADOConnection::Reconnect() {
    takePrefetched();
    if (!m_connected) return false;
    bool connected = false;
    m_worker->run([&] { connected = engine().reconnect(); });
    return connected;
}

void TADOConnection::Close() {
    takePrefetched();
    if (!m_connected) return;
    m_connected = false;
    m_worker->run([this] { m_engine->close(); });
}

DbEngine& TADOConnection::engine() const {
    if (!m_engine) throw EDatabaseError(QStringLiteral("unable to open database file"));
    return *m_engine;
}

int TADOConnection::Execute(const SqlText& sql, int timeoutSeconds) {
    if (!sql.valid()) return forStatement(sql, [] { return 0; });
    trace(sql);
    takePrefetched();
    return forStatement(sql, [&] {
        if (!m_connected) throw EDatabaseError(QStringLiteral("unable to open database file"));
        int rows = 0;
        m_worker->run([&] { rows = engine().execute(sql, timeoutSeconds); });
        return rows;
    });
}

void TADOConnection::Query(const SqlText& sql, DbRows& rows) {
    if (!sql.valid()) return forStatement(sql, [] {});
    trace(sql);
    std::unique_ptr<Prefetched> ahead = takePrefetched();
    forStatement(sql, [&] {
        if (!m_connected) throw EDatabaseError(QStringLiteral("unable to open database file"));
        if (ahead && ahead->sqls.at(size_t(ahead->next)) == sql) {
            const unsigned sentBefore = m_statementsSent;
            m_worker->wait(ahead->pending);
            DbGroupResult& result = (*ahead->results)[size_t(ahead->next++)];
            // The rest stays for the next queries unless another statement went meanwhile.
            if (size_t(ahead->next) < ahead->sqls.size() && sentBefore == m_statementsSent) {
                const std::lock_guard<std::mutex> lock(m_prefetchMutex);
                if (!m_prefetched) m_prefetched = std::move(ahead);
            }
            if (result.error) throw *result.error;
            rows = std::move(result.rows.front());
            return;
        }
        m_worker->run([&] { engine().query(sql, rows); });
    });
}

void TADOConnection::Prefetch(const SqlText& sql) {
    Prefetch(std::vector<SqlText>{sql});
}

void TADOConnection::Prefetch(const std::vector<SqlText>& sqls) {
    takePrefetched();
    for (const SqlText& sql : sqls)
        if (!sql.valid()) return;
    if (!m_connected || sqls.empty()) return;
    auto results = std::make_shared<std::vector<DbGroupResult>>();
    DbWorker::Pending pending = m_worker->start([this, sqls, results] {
        std::vector<std::vector<SqlText>> groups;
        for (const SqlText& sql : sqls)
            groups.push_back({sql});
        *results = engine().runGroups(groups, -1); // reads: the time-out stays as it is
    });
    const std::lock_guard<std::mutex> lock(m_prefetchMutex);
    m_prefetched.reset(new Prefetched{sqls, std::move(pending), std::move(results)});
}

// A statement sent from within a job (a transaction's) leaves a read started meanwhile alone: that
// runs after the job, so it sees what the job stored.
std::unique_ptr<TADOConnection::Prefetched> TADOConnection::takePrefetched() {
    if (m_worker->onOwnThread()) return nullptr;
    ++m_statementsSent;
    const std::lock_guard<std::mutex> lock(m_prefetchMutex);
    return std::move(m_prefetched);
}

void TADOConnection::RunAsOneJob(const std::function<void()>& aWork) {
    takePrefetched();
    if (!m_connected) throw EDatabaseError(QStringLiteral("unable to open database file"));
    m_worker->run(aWork);
}

void TADOConnection::StartAsOneJob(std::function<void()> aWork,
                                   std::function<void(std::exception_ptr aError)> aEnded) {
    takePrefetched();
    auto deliver = [box = m_endsBox.get(), ended = std::move(aEnded)](std::exception_ptr error) {
        QMetaObject::invokeMethod(
            box, [ended, error] { ended(error); }, Qt::QueuedConnection);
    };
    if (!m_connected) {
        deliver(std::make_exception_ptr(EDatabaseError(QStringLiteral("unable to open database file"))));
        return;
    }
    m_worker->start([work = std::move(aWork), deliver = std::move(deliver)] {
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        deliver(error);
    });
}

std::vector<DbGroupResult> TADOConnection::RunGroups(const std::vector<std::vector<SqlText>>& groups,
                                                     int timeoutSeconds) {
    takePrefetched();
    std::vector<DbGroupResult> results(groups.size());
    std::vector<std::vector<SqlText>> sent;
    std::vector<size_t> sentIndex;
    for (size_t g = 0; g < groups.size(); ++g) {
        for (const SqlText& sql : groups[g]) {
            if (!sql.valid() && !results[g].error) {
                results[g].error = EDatabaseError(sql.fault());
                results[g].error->Statement = sql.shown();
            }
        }
        // As Execute: a group refused for a statement that cannot be sent is not traced.
        if (results[g].error) continue;
        for (const SqlText& sql : groups[g])
            trace(sql);
        if (!m_connected) {
            results[g].error = EDatabaseError(QStringLiteral("unable to open database file"));
            if (!groups[g].empty()) results[g].error->Statement = groups[g].front().shown();
            continue;
        }
        sent.push_back(groups[g]);
        sentIndex.push_back(g);
    }
    if (sent.empty()) return results;
    m_worker->run([&] {
        std::vector<DbGroupResult> ran = engine().runGroups(sent, timeoutSeconds);
        for (size_t i = 0; i < ran.size(); ++i)
            results[sentIndex[i]] = std::move(ran[i]);
    });
    return results;
}

void TADOConnection::RunInTransaction(const std::function<void()>& aWork) {
    takePrefetched();
    if (!m_connected) throw EDatabaseError(QStringLiteral("unable to open database file"));
    m_worker->run([&] {
        DbEngine& db = engine();
        db.beginTransaction();
        try {
            aWork();
            db.commitTransaction();
        } catch (...) {
            db.rollbackTransaction();
            throw;
        }
    });
}

bool TADOConnection::CreateDatabaseFile(const QString& path) {
    return SqliteEngine::createFile(path);
}

sqlite3* TADOConnection::handle() const {
    const auto* sqlite = dynamic_cast<const SqliteEngine*>(m_engine.get());
    return m_connected && sqlite ? sqlite->handle() : nullptr;
}

void TADOConnection::setTrace(Trace hook) {
    const std::lock_guard<std::mutex> lock(traceMutex());
    traceHook() = std::move(hook);
}

void TADOConnection::trace(const SqlText& sql) {
    const std::lock_guard<std::mutex> lock(traceMutex());
    if (traceHook()) traceHook()(sql.shown());
}

// Plain digits, as nearly every stored number is, are read without the general number parser;
// 18 of them always fit.
bool TField::plainDigits(qint64& oValue) const {
    if (m_null || m_utf8.isEmpty() || m_utf8.size() > 18) return false;
    qint64 value = 0;
    for (const char digit : m_utf8) {
        if (digit < '0' || digit > '9') return false;
        value = value * 10 + (digit - '0');
    }
    oValue = value;
    return true;
}

QStringView TField::AsView(QString& oBuffer) const {
    if (m_null) return {};
    // UTF-16 never needs more units than UTF-8 has bytes; the decoder may ask for one more.
    oBuffer.resize(m_utf8.size() + 1);
    QChar* const start = oBuffer.data();
    // Nearly every field is ASCII (digits, dates), copied as it is; any other goes to the decoder
    // whole, which reads it as QString::fromUtf8 does (a byte-order mark at its start dropped).
    qsizetype ascii = 0;
    while (ascii < m_utf8.size() && uchar(m_utf8[ascii]) < 0x80) {
        start[ascii] = QLatin1Char(m_utf8[ascii]);
        ++ascii;
    }
    if (ascii == m_utf8.size()) return QStringView(start, ascii);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    return QStringView(start, decoder.appendToBuffer(start, m_utf8) - start);
}

qint64 TField::AsLargeInt(bool* ok) const {
    qint64 digits = 0;
    if (plainDigits(digits)) {
        if (ok) *ok = true;
        return digits;
    }
    bool converted = false;
    const qint64 value = m_null ? 0 : AsString().trimmed().toLongLong(&converted);
    if (ok) *ok = converted;
    return converted ? value : 0;
}

int TField::AsInteger(bool* ok) const {
    bool converted = false;
    const int value = m_null ? 0 : AsString().trimmed().toInt(&converted);
    if (ok) *ok = converted;
    return converted ? value : 0;
}

void TADOQuery::Close() {
    m_active = false;
    m_rows.clear();
    m_row = 0;
}

void TADOQuery::Open() {
    Close();
    if (!m_connection) throw EDatabaseError(QStringLiteral("unable to open database file"));
    DbRows rows;
    m_connection->Query(m_sql, rows);
    m_rows = std::move(rows);
    m_active = true;
}

// Loaders look fields up by name for every row, nearly always spelt as the table spells them: an
// exact match is looked for first, the case-blind comparison (costly per character) only after.
// Names of another length never match.
int TADOQuery::FieldIndex(const QString& name) const {
    const qsizetype exact = m_rows.columns.indexOf(name);
    if (exact >= 0) return int(exact);
    for (int c = 0; c < m_rows.columns.size(); ++c) {
        const QString& column = m_rows.columns.at(c);
        if (column.size() == name.size() && column.compare(name, Qt::CaseInsensitive) == 0) return c;
    }
    return -1;
}

TField TADOQuery::Field(int column) const {
    if (Eof() || column < 0 || column >= m_rows.columns.size())
        throw EDatabaseError(QStringLiteral("no current row or column"));
    const size_t cell = size_t(m_row) * size_t(m_rows.columns.size()) + size_t(column);
    return TField(m_rows.text(cell), m_rows.isNull(cell));
}

TField TADOQuery::FieldByName(const QString& name) const {
    const int column = FieldIndex(name);
    if (column < 0) throw EDatabaseError(QStringLiteral("no such column: ") + name);
    return Field(column);
}
