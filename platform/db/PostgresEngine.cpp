#include "PostgresEngine.h"

#include "db/SocketWait.h"

#include <QRegularExpression>
#include <algorithm>
#include <libpq-fe.h>
#include <map>
#include <utility>

namespace {

// libpq's texts run over several indented lines; the log keeps one line per failure.
QString oneLine(const char* text) {
    QStringList parts;
    for (const QString& line : QString::fromUtf8(text ? text : "").split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) parts << line.trimmed();
    return parts.join(QLatin1Char(' '));
}

// Settings that hold unless the connection text says otherwise: a dead server is noticed within
// seconds instead of after the system's TCP time-out of many minutes.
const char* const Defaults[][2] = {
    {"connect_timeout", "5"},
    {"keepalives", "1"},
    {"keepalives_idle", "5"},
    {"keepalives_interval", "2"},
    {"keepalives_count", "3"},
    {"tcp_user_timeout", "10000"},
    {"application_name", "AcademyTimer"},
};

// While the server stays away, a statement tries to connect again at most this often, so a run of
// statements fails quickly instead of each waiting for the connect time-out.
constexpr qint64 ReconnectPauseMs = 2000;

// Frees its result on every path.
class Result {
public:
    explicit Result(PGresult* result = nullptr)
        : m_result(result) {}
    ~Result() { PQclear(m_result); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    PGresult* get() const { return m_result; }

private:
    PGresult* m_result;
};

void copyRows(PGresult* result, DbRows& rows) {
    rows.changed = QByteArray(PQcmdTuples(result)).toInt();
    const int columns = PQnfields(result);
    for (int c = 0; c < columns; ++c)
        rows.columns << QString::fromUtf8(PQfname(result, c));
    rows.rowCount = PQntuples(result);
    for (int row = 0; row < rows.rowCount; ++row)
        for (int c = 0; c < columns; ++c)
            rows.addCell(PQgetvalue(result, row, c), PQgetlength(result, row, c),
                         PQgetisnull(result, row, c));
}

// Whole numbers go as bigint; text and null as a quoted literal would, their type read from where
// they stand.
constexpr Oid BigintType = 20;

QString keyOf(const SqlText& sql) {
    QString key = sql.text();
    key += QLatin1Char('\x1f');
    for (const SqlValue& value : sql.values())
        key += value.kind == SqlValue::Kind::Integer ? QLatin1Char('i') : QLatin1Char('t');
    return key;
}

// A kept statement whose table changed its columns since it was prepared; the server refuses it.
bool saysPlanChanged(PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state && qstrcmp(state, "0A000") == 0;
}

} // namespace

using Settings = std::vector<std::pair<std::string, std::string>>;

// Which part of a text libpq cannot read, from libpq's words, which quote the part itself (a
// password among it): only a keyword is named, never a value.
static QString unreadablePart(const QString& libpqError) {
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    const QRegularExpressionMatch first = quoted.match(libpqError);
    if (libpqError.startsWith(QLatin1String("invalid connection option")))
        return QStringLiteral("알 수 없는 항목 %1").arg(first.captured(1));
    if (libpqError.startsWith(QLatin1String("invalid integer value"))) {
        const QRegularExpressionMatch keyword = quoted.match(libpqError, first.capturedEnd());
        return QStringLiteral("%1의 값이 숫자가 아닙니다").arg(keyword.captured(1));
    }
    if (libpqError.contains(QLatin1String("unterminated quoted string")))
        return QStringLiteral("닫히지 않은 따옴표");
    if (libpqError.contains(QLatin1String("missing \"=\""))) return QStringLiteral("\"=\"이 빠진 항목");
    if (libpqError.contains(QLatin1String("percent-encoded")))
        return QStringLiteral("주소의 % 표기(% 자체는 %25로 적습니다)");
    if (libpqError.contains(QLatin1String("query parameter"))) return QStringLiteral("주소의 ? 뒤 항목");
    return QStringLiteral("postgresql:// 주소의 형식");
}

// libpq's reading of a connection text (key=value pairs or a URI): each setting it gives; false,
// with the part it cannot read in unreadable, when it is none.
static bool readSettings(const std::string& text, Settings& settings, QString& unreadable) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(text.c_str(), &error);
    if (!options) {
        unreadable = unreadablePart(QString::fromUtf8(error ? error : "")).trimmed();
        PQfreemem(error);
        return false;
    }
    for (PQconninfoOption* option = options; option->keyword; ++option)
        if (option->val) settings.emplace_back(option->keyword, option->val);
    PQconninfoFree(options);
    return true;
}

// A dbname libpq would read as a connection text of its own.
static bool isConnectionText(const std::string& dbname) {
    return dbname.find('=') != std::string::npos || dbname.rfind("postgresql://", 0) == 0 ||
           dbname.rfind("postgres://", 0) == 0;
}

static bool gives(const Settings& settings, const std::string& keyword) {
    return std::any_of(settings.begin(), settings.end(), [&](const auto& s) { return s.first == keyword; });
}

// The settings as a connection text to show, values quoted.
static QString shownSettings(const Settings& settings) {
    QStringList shown;
    for (const auto& [keyword, value] : settings) {
        QString quoted = QString::fromStdString(value);
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('\''), QLatin1String("\\'"));
        shown << QString::fromStdString(keyword) + QLatin1String("='") + quoted + QLatin1Char('\'');
    }
    return shown.join(QLatin1Char(' '));
}

// A dbname that is itself a connection text or URI, at any depth, is read here as libpq would
// expand it: its settings give what the outer text leaves out, its dbname the database.
static bool expand(const Settings& given, Settings& settings, QString& unreadable, bool& expanded) {
    for (const auto& setting : given) {
        if (setting.first != "dbname" || !isConnectionText(setting.second)) {
            settings.push_back(setting);
            continue;
        }
        Settings inner, innerExpanded;
        if (!readSettings(setting.second, inner, unreadable) ||
            !expand(inner, innerExpanded, unreadable, expanded)) {
            unreadable = QStringLiteral("dbname 안의 ") + unreadable;
            return false;
        }
        for (const auto& innerSetting : innerExpanded)
            if (innerSetting.first == "dbname" || !gives(given, innerSetting.first))
                settings.push_back(innerSetting);
        expanded = true;
    }
    return true;
}

// The password never comes from the connection text, at any depth, nor does a text libpq cannot
// read reach libpq or the screen (its words would quote a password): the part is named instead.
// libpq is told to expand nothing.
PostgresEngine::Parameters PostgresEngine::parameters(const QString& connectionText) {
    Parameters parameters;
    Settings given, settings;
    QString unreadable;
    bool expanded = false;
    if (!readSettings(connectionText.toStdString(), given, unreadable) ||
        !expand(given, settings, unreadable, expanded)) {
        parameters.unreadable = QStringLiteral("Timer.ini [Database] Connection=을 읽을 수 없습니다: %1. "
                                               "고친 뒤 다시 실행하십시오 (비밀번호는 ~/.pgpass에 두십시오).")
                                    .arg(unreadable);
        parameters.shown = QStringLiteral("(읽을 수 없는 연결 문자열)");
        return parameters;
    }
    for (const auto& setting : Defaults)
        parameters.add(setting[0], setting[1]);
    const bool password = gives(settings, "password");
    settings.erase(
        std::remove_if(settings.begin(), settings.end(), [](const auto& s) { return s.first == "password"; }),
        settings.end());
    for (const auto& [keyword, value] : settings)
        parameters.add(keyword.c_str(), value.c_str());
    parameters.add("client_encoding", "UTF8");
    parameters.shown = password || expanded ? shownSettings(settings) : connectionText;
    return parameters;
}

void PostgresEngine::Parameters::add(const char* keyword, const char* value) {
    keywords.emplace_back(keyword);
    values.emplace_back(value);
}

pg_conn* PostgresEngine::Parameters::connect() const {
    if (!unreadable.isEmpty()) return nullptr;
    std::vector<const char*> keywordTexts, valueTexts;
    for (size_t i = 0; i < keywords.size(); ++i) {
        keywordTexts.push_back(keywords[i].c_str());
        valueTexts.push_back(values[i].c_str());
    }
    keywordTexts.push_back(nullptr);
    valueTexts.push_back(nullptr);
    return PQconnectdbParams(keywordTexts.data(), valueTexts.data(), 0);
}

pg_conn* PostgresEngine::connect(const QString& connectionText) {
    return parameters(connectionText).connect();
}

PostgresEngine::PostgresEngine(const QString& connectionText)
    : m_parameters(parameters(connectionText)) {}

PostgresEngine::~PostgresEngine() {
    close();
}

void PostgresEngine::open() {
    close();
    m_conn = m_parameters.connect();
    m_timeoutSeconds = -1;
    forgetPrepared();
    noteStatus();
    if (m_lost) {
        m_sinceFailedConnect.start();
        throw EDatabaseError(connectionError());
    }
}

void PostgresEngine::close() {
    if (m_conn) PQfinish(m_conn);
    m_conn = nullptr;
}

QString PostgresEngine::connectionError() const {
    if (!m_parameters.unreadable.isEmpty()) return m_parameters.unreadable;
    return m_conn ? oneLine(PQerrorMessage(m_conn)) : QStringLiteral("no connection to the server");
}

void PostgresEngine::noteStatus() {
    const bool ok = m_conn && PQstatus(m_conn) == CONNECTION_OK;
    if (ok && m_lost.exchange(false)) ++m_connections;
    if (ok && m_connections == 0) ++m_connections;
    if (!ok) m_lost = true;
}

// A server that went away while the desk was idle has left an end of file (often after a farewell
// message) on the socket; reading what is there finds it without sending anything.
bool PostgresEngine::stillConnected() {
    for (int reads = 0; reads < 4 && PQstatus(m_conn) == CONNECTION_OK; ++reads) {
        if (!PQconsumeInput(m_conn)) break;
        if (waitOnSocket(PQsocket(m_conn), POLLIN, 0) <= 0) break;
    }
    noteStatus();
    return !m_lost;
}

// Never inside a transaction: its statements so far went with the lost connection.
void PostgresEngine::reconnectIfLost() {
    if (!m_conn || stillConnected() || m_inTransaction) return;
    if (m_sinceFailedConnect.isValid() && m_sinceFailedConnect.elapsed() < ReconnectPauseMs) return;
    PQreset(m_conn);
    m_timeoutSeconds = -1;
    forgetPrepared();
    noteStatus();
    if (m_lost) {
        m_reconnectError = connectionError();
        m_sinceFailedConnect.start();
    } else {
        m_sinceFailedConnect.invalidate();
    }
}

// The server's own text; when the connection is gone, libpq's words for that ("server closed the
// connection", "no connection to the server") and why connecting again failed.
static EDatabaseError errorOf(PGresult* result, PGconn* conn, bool lost, QString& reconnectError) {
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    QString message = primary ? QString::fromUtf8(primary) : oneLine(PQerrorMessage(conn));
    if (lost) {
        const QString connection = oneLine(PQerrorMessage(conn));
        if (!message.contains(connection)) message += QLatin1Char(' ') + connection;
        if (!reconnectError.isEmpty()) message += QLatin1String(" (") + reconnectError + QLatin1Char(')');
    }
    reconnectError.clear();
    EDatabaseError error(message.trimmed());
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    // unique_violation, serialization_failure, deadlock_detected
    error.Conflict = state && (qstrcmp(state, "23505") == 0 || qstrcmp(state, "40001") == 0 ||
                               qstrcmp(state, "40P01") == 0);
    return error;
}

EDatabaseError PostgresEngine::errorFor(PGresult* result) {
    noteStatus();
    return errorOf(result, m_conn, m_lost, m_reconnectError);
}

bool PostgresEngine::reconnect() {
    if (!m_conn) return false;
    reconnectIfLost();
    return !m_lost;
}

void PostgresEngine::forgetPrepared() {
    m_kept.clear();
    m_keptByKey.clear();
    m_unprepare.clear();
}

DbRows PostgresEngine::runOne(const SqlText& sql, int timeoutSeconds) {
    if (!m_conn) throw EDatabaseError(QStringLiteral("no connection to the server"));
    std::vector<DbGroupResult> ran = runGroups({{sql}}, timeoutSeconds);
    if (ran.front().error) throw *ran.front().error;
    return std::move(ran.front().rows.front());
}

int PostgresEngine::execute(const SqlText& sql, int timeoutSeconds) {
    return runOne(sql, timeoutSeconds).changed;
}

void PostgresEngine::query(const SqlText& sql, DbRows& rows) {
    rows = runOne(sql, -1);
}

struct PostgresEngine::Pipeline {
    std::vector<std::vector<SqlText>> groups;
    std::vector<std::vector<QByteArray>> names; // each statement's prepared name
    std::vector<Part> parts;
    QList<const SqlText*> preparing; // the statement of each Prepare part, in order
    QList<QByteArray> unprepare;     // names dropped before this pipeline
    std::vector<DbGroupResult> results;
    std::map<QString, EDatabaseError> prepareErrors;
};

QByteArray PostgresEngine::preparedName(const SqlText& sql, Pipeline& pipeline) {
    const QString key = keyOf(sql);
    const auto found = m_keptByKey.constFind(key);
    if (found != m_keptByKey.constEnd()) {
        m_kept.splice(m_kept.begin(), m_kept, *found);
        return m_kept.front().name;
    }
    if (m_kept.size() >= size_t(KeptStatements)) {
        m_unprepare << m_kept.back().name;
        m_keptByKey.remove(m_kept.back().key);
        m_kept.pop_back();
    }
    m_kept.push_front({key, "academy_" + QByteArray::number(++m_preparedCount)});
    m_keptByKey.insert(key, m_kept.begin());
    pipeline.parts.push_back({Part::Kind::Prepare, key, m_kept.front().name, 0});
    pipeline.preparing << &sql;
    return m_kept.front().name;
}

// Every group goes out in one pipeline, each ended by a sync: the statements up to a sync are one
// transaction of the server's, committed at the sync or undone by a failure in it. Statements new to
// the connection are prepared first, each behind a sync of its own, so one that cannot be prepared
// fails only the groups that use it. Results are read once all is sent, reading meanwhile what the
// server already answered, so neither side waits for the other while its buffers fill.
// A statement time-out that changes goes first in the same pipeline. A negative one changes none.
std::vector<DbGroupResult> PostgresEngine::runGroups(const std::vector<std::vector<SqlText>>& groups,
                                                     int timeoutSeconds) {
    if (!m_conn) {
        std::vector<DbGroupResult> results(groups.size());
        for (DbGroupResult& result : results)
            result.error = EDatabaseError(QStringLiteral("no connection to the server"));
        return results;
    }
    reconnectIfLost();
    Pipeline pipeline;
    const bool setTimeout = timeoutSeconds >= 0 && timeoutSeconds != m_timeoutSeconds;
    if (setTimeout)
        pipeline.groups.push_back(
            {SqlText(QStringLiteral("SET statement_timeout = %1").arg(qint64(timeoutSeconds) * 1000))});
    pipeline.groups.insert(pipeline.groups.end(), groups.begin(), groups.end());
    pipeline.results.resize(pipeline.groups.size());
    if (PQstatus(m_conn) == CONNECTION_OK && PQenterPipelineMode(m_conn)) {
        // names dropped while these are named go with the next pipeline, after this one used them
        pipeline.unprepare = std::exchange(m_unprepare, {});
        for (size_t g = 0; g < pipeline.groups.size(); ++g) {
            std::vector<QByteArray>& names = pipeline.names.emplace_back();
            for (const SqlText& sql : pipeline.groups[g])
                names.push_back(preparedName(sql, pipeline));
        }
        if (!pipeline.unprepare.isEmpty())
            pipeline.parts.insert(pipeline.parts.begin(), {Part::Kind::Unprepare, {}, {}, 0});
        for (size_t g = 0; g < pipeline.groups.size(); ++g)
            pipeline.parts.push_back({Part::Kind::Group, {}, {}, g});
        PQsetnonblocking(m_conn, 1);
        if (sendPipeline(pipeline)) readPipeline(pipeline);
        PQsetnonblocking(m_conn, 0);
        // A connection left half-way through its answers is of no further use.
        if (!PQexitPipelineMode(m_conn) && PQstatus(m_conn) == CONNECTION_OK) {
            PQreset(m_conn);
            forgetPrepared();
        }
    }
    noteStatus();
    std::vector<DbGroupResult>& results = pipeline.results;
    if (pipeline.parts.empty()) { // nothing sent: no connection, as libpq says it
        QString message = QStringLiteral("no connection to the server");
        if (!m_reconnectError.isEmpty()) message += QLatin1String(" (") + m_reconnectError + QLatin1Char(')');
        m_reconnectError.clear();
        for (DbGroupResult& result : results)
            result.error = EDatabaseError(message);
    }
    for (size_t g = 0; g < results.size(); ++g) {
        const std::vector<SqlText>& group = pipeline.groups[g];
        if (results[g].error || results[g].rows.size() == group.size()) continue;
        results[g].error = errorFor(nullptr);
        results[g].error->Statement = group[results[g].rows.size()].shown();
    }
    if (setTimeout) {
        if (!results.front().error) m_timeoutSeconds = timeoutSeconds;
        results.erase(results.begin());
    }
    return std::move(results);
}

bool PostgresEngine::sendPipeline(Pipeline& pipeline) {
    qsizetype prepared = 0;
    for (const Part& part : pipeline.parts) {
        switch (part.kind) {
        case Part::Kind::Unprepare:
            for (const QByteArray& name : pipeline.unprepare)
                if (!PQsendQueryParams(m_conn, ("DEALLOCATE " + name).constData(), 0, nullptr, nullptr,
                                       nullptr, nullptr, 0))
                    return false;
            break;
        case Part::Kind::Prepare: {
            const SqlText& sql = *pipeline.preparing.at(prepared++);
            std::vector<Oid> types;
            for (const SqlValue& value : sql.values())
                types.push_back(value.kind == SqlValue::Kind::Integer ? BigintType : 0);
            if (!PQsendPrepare(m_conn, part.name.constData(), dialect(sql.text()).toUtf8().constData(),
                               int(types.size()), types.data()))
                return false;
            break;
        }
        case Part::Kind::Group:
            for (size_t i = 0; i < pipeline.groups[part.group].size(); ++i) {
                const std::vector<SqlValue>& values = pipeline.groups[part.group][i].values();
                std::vector<QByteArray> texts;
                std::vector<const char*> pointers;
                texts.reserve(values.size());
                for (const SqlValue& value : values) {
                    if (value.kind == SqlValue::Kind::Null) {
                        pointers.push_back(nullptr);
                        continue;
                    }
                    texts.push_back(value.kind == SqlValue::Kind::Integer ? QByteArray::number(value.integer)
                                                                          : value.text.toUtf8());
                    pointers.push_back(texts.back().constData());
                }
                if (!PQsendQueryPrepared(m_conn, pipeline.names[part.group][i].constData(),
                                         int(pointers.size()), pointers.data(), nullptr, nullptr, 0))
                    return false;
            }
            break;
        }
        if (!PQpipelineSync(m_conn)) return false;
    }
    for (;;) {
        const int flushed = PQflush(m_conn);
        if (flushed <= 0) return flushed == 0;
        const int ready = waitOnSocket(PQsocket(m_conn), POLLIN | POLLOUT, -1);
        if (ready < 0) return false;
        if ((ready & POLLIN) && !PQconsumeInput(m_conn)) return false;
    }
}

// Each part's results, then its sync: one per statement of a group (a failed one and those skipped
// after it included), one for a preparation. Two empty answers in a row mean nothing more comes. A
// statement whose preparation failed fails with that preparation's error.
void PostgresEngine::readPipeline(Pipeline& pipeline) {
    size_t part = 0;
    int empty = 0;
    while (part < pipeline.parts.size() && empty < 2) {
        Result result(PQgetResult(m_conn));
        PGresult* r = result.get();
        if (!r) {
            ++empty;
            if (PQstatus(m_conn) != CONNECTION_OK) break;
            continue;
        }
        empty = 0;
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_PIPELINE_SYNC) {
            ++part;
            continue;
        }
        const Part& current = pipeline.parts[part];
        if (current.kind == Part::Kind::Prepare && status != PGRES_COMMAND_OK) {
            pipeline.prepareErrors.emplace(current.key, errorFor(r));
            forget(current.key, false);
        }
        if (current.kind != Part::Kind::Group) continue;
        DbGroupResult& out = pipeline.results[current.group];
        switch (status) {
        case PGRES_TUPLES_OK:
        case PGRES_COMMAND_OK:
            copyRows(r, out.rows.emplace_back());
            break;
        case PGRES_PIPELINE_ABORTED:
            break;
        default: {
            if (out.error) break;
            const SqlText& failed = pipeline.groups[current.group][out.rows.size()];
            const auto prepareError = pipeline.prepareErrors.find(keyOf(failed));
            out.error = prepareError != pipeline.prepareErrors.end() ? prepareError->second : errorFor(r);
            out.error->Statement = failed.shown();
            if (saysPlanChanged(r)) forget(keyOf(failed), true); // prepared again when next sent
            break;
        }
        }
    }
}

void PostgresEngine::forget(const QString& key, bool bOnServer) {
    const auto found = m_keptByKey.constFind(key);
    if (found == m_keptByKey.constEnd()) return;
    if (bOnServer) m_unprepare << (*found)->name;
    m_kept.erase(*found);
    m_keptByKey.erase(found);
}

void PostgresEngine::run(const char* sql) {
    try {
        execute(SqlText(sql), m_timeoutSeconds < 0 ? 600 : m_timeoutSeconds);
    } catch (EDatabaseError& error) {
        error.Statement = QLatin1String(sql);
        throw;
    }
}

void PostgresEngine::beginTransaction() {
    run("BEGIN");
    m_inTransaction = true;
}

void PostgresEngine::commitTransaction() {
    m_inTransaction = false;
    run("COMMIT");
}

void PostgresEngine::rollbackTransaction() {
    m_inTransaction = false;
    if (m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE) PQclear(PQexec(m_conn, "ROLLBACK"));
}

// The server takes no size after text; varchar without one keeps a longer value whole, as the
// file does, so both engines keep the same rows.
QString PostgresEngine::dialect(const QString& sql) const {
    static const QRegularExpression sizedText(QStringLiteral("\\btext\\s*\\(\\s*\\d+\\s*\\)"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(sql.size());
    int from = 0;
    while (from < sql.size()) {
        const int quote = sql.indexOf(QLatin1Char('\''), from);
        QString plain = sql.mid(from, (quote < 0 ? sql.size() : quote) - from);
        out += plain.replace(sizedText, QStringLiteral("varchar"));
        if (quote < 0) break;
        // a literal, doubled quotes inside it included, goes over as it is
        int close = quote + 1;
        while (close < sql.size() && (sql.at(close) != QLatin1Char('\'') ||
                                      (close + 1 < sql.size() && sql.at(close + 1) == QLatin1Char('\''))))
            close += sql.at(close) == QLatin1Char('\'') ? 2 : 1;
        out += sql.mid(quote, close + 1 - quote);
        from = close + 1;
    }
    return out;
}
