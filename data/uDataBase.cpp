/*
 * Keeps the program's one database connection (ADOConnection), opening either the SQLite file in
 * the program's folder or a PostgreSQL server, as Timer.ini's [Database] Engine chooses, then
 * bringing the tables up to the version in TB_CONFIG. Every statement passes through
 * ProcessExecSQL, ProcessTransaction, ProcessBatch, StartBatch or OpenQuery, and each first calls
 * CatchUp, which reconnects a lost server and runs the schema steps and the work kept for its
 * return. Failures are collected in Failures and reported afterwards by the texts of their
 * messages: a full disk, a busy file or a lost connection. Conflicting writes between desks are
 * run again up to ConflictAttempts times, after random pauses.
 */
#include "uDataBase.h"

#include "data/DatabaseBackup.h"
#include "data/Notices.h"
#include "data/Refunds.h"
#include "data/uDBFunction.h"
#include "db/PostgresModule.h"
#include "db/SqlText.h"
#include "db/SqliteEngine.h"
#include "desktop/ProgramDir.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/LogFile.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <chrono>
#include <thread>

// Starts null; the TdmDBFunction statements run on the object stored here.
TdmDataBase* dmDataBase = nullptr;

namespace {

// Error texts that mean the connection is gone: the provider's, then SQLite's own.
const char* const LostConnectionTexts[] = {
    "no connection to the server",
    "out of memory",
    "server closed the connection",
    "connection dead",
    "파일에 액세스할 수 없거나 메모리 또는 디스크 공간이 부족하여",
    "연결을 실패했습니다",
    "unable to open database file",
    "disk I/O error",
    "database disk image is malformed",
    "file is not a database",
    "attempt to write a readonly database",
};

// Desks that lost a number to each other try again after pauses of their own, longer after each
// loss: at once, they would all read the same next number again, and one desk could lose every
// time. The pause is a job of the connection's thread, so a window that waits keeps its events.
void pauseBeforeRetry(TADOConnection* aConnection, int aAttempt) {
    // bounded(n) gives 0 to n-1, so the pause is uniform below the limit: attempt 3 gives 1000 <<
    // 3 = 8000 µs, up to just under 8 ms. The cap of 6 keeps every attempt from 6 on at 64000 µs.
    const int longestUs = 1000 << qMin(aAttempt, 6); // 2 ms after the first loss, at most 64 ms
    const auto pause = std::chrono::microseconds(QRandomGenerator::global()->bounded(longestUs));
    aConnection->RunAsOneJob([pause] { std::this_thread::sleep_for(pause); });
}

// A substring match that is case-sensitive, so a message that only contains one of the texts still
// counts as a lost connection.
bool saysConnectionLost(const QString& message) {
    for (const char* text : LostConnectionTexts)
        if (message.contains(QString::fromUtf8(text))) return true;
    return false;
}

// The file's disk, or the server's, has no room left: the connection is fine, and the next action
// once there is room works.
bool saysDiskFull(const QString& message) {
    // The first text is SQLite's; the second is the system's.
    return message.contains(QLatin1String("database or disk is full")) ||
           message.contains(QLatin1String("No space left on device"));
}

// Another program held the database longer than the engine waits: the connection is fine.
bool saysBusy(const QString& message) {
    return message.contains(QLatin1String("database is locked")) ||
           message.contains(QLatin1String("database table is locked"));
}

// Schema statements are written with varchar(n); the file takes text(n).
QString rewriteTypes(QString sql) {
    // Order matters: "varchar(20)" becomes "text(20)" here, leaving no "char" for the next line;
    // run the other way round it would become "vartext(20)".
    sql.replace(QLatin1String("varchar"), QLatin1String("text"));
    sql.replace(QLatin1String("char"), QLatin1String("text"));
    return sql;
}

} // namespace

// The scratch query is made on the connection; both are owned here and deleted in the destructor.
TdmDataBase::TdmDataBase(QObject* parent)
    : QObject(parent)
    , ADOConnection(new TADOConnection)
    , ADOTempQuery(new TADOQuery(ADOConnection)) {}

// The listeners, whose callbacks capture this and emit its signals, go first; the query is deleted
// before the connection it was made on.
TdmDataBase::~TdmDataBase() {
    m_timerNotifications.reset();
    m_noticeNotifications.reset();
    delete ADOTempQuery;
    delete ADOConnection;
}

QString TdmDataBase::DatabaseFileName() {
    return ProgramDir::filePath(QStringLiteral("Timer.mdb"));
}

// One log per calendar day, as Clock::today() gives it, under the program's Log folder.
QString TdmDataBase::LogFileName() {
    return ProgramDir::path() + QLatin1String("/Log/DB") +
           Clock::today().toString(QStringLiteral("yyyyMMdd")) + QLatin1String(".log");
}

// An empty Engine or "SQLite" in any case opens the file, "PostgreSQL" the server; any other value
// is reported through Trouble and nothing is opened.
bool TdmDataBase::DBCreate() {
    const IniFile settings(ProgramDir::filePath(QStringLiteral("Timer.ini")));
    const QString engine =
        settings.readString(QStringLiteral("Database"), QStringLiteral("Engine"), QString());
    if (engine.isEmpty() || engine.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        return OpenDatabaseFile();
    if (engine.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) != 0) {
        Q_EMIT Trouble(QStringLiteral("Timer.ini [Database] Engine=") + engine +
                       QStringLiteral(": 알 수 없는 데이터베이스 종류입니다."));
        return false;
    }
    const QString server =
        settings.readString(QStringLiteral("Database"), QStringLiteral("Connection"), QString());
    // Kept for NewEngine and ListenForNotices, even when the module then fails to load.
    m_server = server;
    std::unique_ptr<DbEngine> postgres = PostgresModule::engine(server);
    if (!postgres) {
        Q_EMIT Trouble(QStringLiteral("PostgreSQL 모듈을 불러올 수 없어 서버에 연결할 수 없습니다.\n") +
                       PostgresModule::error());
        return false;
    }
    // Read before the engine is moved into the connection, after which postgres is empty.
    const QString shown = postgres->shownConnection();
    ADOConnection->Close();
    ADOConnection->SetEngine(std::move(postgres));
    // The desk's own mark lets the listener tell this desk's notices apart; other desks' changes
    // emit TimersChanged, and a listener failure marks the server away and writes its own log line
    // (bLogged false).
    m_timerNotifications = PostgresModule::notifications(
        server, QString::fromLatin1(TdmDBFunction::TimersChannel), TdmDBFunction::TimersNoticeOfThisDesk(),
        [this] { Q_EMIT TimersChanged(); }, [this](const QString& reason) { NoteServerAway(reason, false); });
    return OpenConnection(QLatin1String("Provider=PostgreSQL;Data Source=") + shown + QLatin1String(";"));
}

void TdmDataBase::ListenForNotices() {
    // Only on a server, and only once; further calls do nothing.
    if (m_server.isEmpty() || m_noticeNotifications) return;
    // Its failures are dropped, so only the timers listener marks the server away.
    m_noticeNotifications = PostgresModule::notifications(
        m_server, QString::fromLatin1(TdmDBFunction::NoticesChannel), TdmDBFunction::TimersNoticeOfThisDesk(),
        [this] { Q_EMIT NoticesStored(); }, [](const QString&) {});
}

// Without a listener (the file) there is never any news. With a wait, the listener's
// waitForFirstTry answers; when aWaitMs is 0 or less, or that call cannot be made, its "news"
// property is read without waiting.
quint64 TdmDataBase::TimerNews(int aWaitMs) const {
    if (!m_timerNotifications) return 0;
    quint64 news = 0;
    // the listener is the PostgreSQL module's (ServerNotifications), known here by its meta-object
    if (aWaitMs > 0 &&
        QMetaObject::invokeMethod(m_timerNotifications.get(), "waitForFirstTry", Qt::DirectConnection,
                                  Q_RETURN_ARG(quint64, news), Q_ARG(int, aWaitMs)))
        return news;
    return m_timerNotifications->property("news").toULongLong();
}

// A separate engine of the kind in use, on the same server or file; none while the connection is
// closed.
std::unique_ptr<DbEngine> TdmDataBase::NewEngine() const {
    if (!ADOConnection->Connected()) return nullptr;
    if (ADOConnection->IsServer()) return PostgresModule::engine(m_server);
    return std::make_unique<SqliteEngine>(DatabaseFileName());
}

bool TdmDataBase::OpenDatabaseFile() {
    // Cleared so that NewEngine and ListenForNotices treat the connection as the file.
    m_server.clear();
    const QString dir = ProgramDir::path();
    const QString path = dir + QLatin1String("/Timer.mdb");
    // A missing file is created empty first, with the working folder set to the program's.
    if (!QFile::exists(path)) {
        QDir::setCurrent(dir);
        PrivateFiles::createFile(path);
        TADOConnection::CreateDatabaseFile(path);
    }
    // The text names the file in messages only: a folder name may hold ";".
    const QString connectionText = QLatin1String("Provider=Microsoft.Jet.OLEDB.4.0;") +
                                   QLatin1String("Data Source=") + path + QLatin1String(";") +
                                   QLatin1String("Persist Security Info=True;") +
                                   QLatin1String("Jet OLEDB:Database ");
    ADOConnection->Close();
    ADOConnection->SetEngine(std::make_unique<SqliteEngine>(path));
    return OpenConnection(connectionText);
}

bool TdmDataBase::OpenConnection(const QString& connectionText) {
    // No login prompt: the connection opens or fails without asking.
    ADOConnection->ConnectionString = connectionText;
    ADOConnection->LoginPrompt = false;
    try {
        ADOConnection->Open();
    } catch (const EDatabaseError& e) {
        // When the engine counts as connected despite the failed open, CatchUp later runs the
        // schema steps on the reconnection; other exceptions leave m_schemaPending as it was.
        m_schemaPending = ADOConnection->Connected(); // a server, tried again by the next statement
        Q_EMIT Trouble(connectionText + e.Message);
        return false;
    } catch (...) {
        Q_EMIT Trouble(QStringLiteral("DataBase Connect Fail"));
        return false;
    }
    // A non-empty text from checkAtStart means the file is damaged; a server is not checked.
    if (const QString damaged = ADOConnection->IsServer() ? QString() : DatabaseBackup::checkAtStart();
        !damaged.isEmpty()) {
        Q_EMIT Trouble(damaged);
        ADOConnection->Close(); // a damaged file is left as it is
        return false;
    }
    RunSchemaSteps();
    return true;
}

void TdmDataBase::RunSchemaSteps() {
    // Cleared first because each upgrade statement calls CatchUp, which would otherwise reconnect
    // and start the schema steps again inside them; set again from Lost() so a connection lost
    // midway runs them all again later.
    m_schemaPending = false;
    UpgradeTables();
    m_schemaPending = ADOConnection->Lost();
}

// On an empty database nothing works without the tables: the steps the server missed run on the
// first connection made once it is back, before the statement that asked for it; then the work kept
// for that connection.
void TdmDataBase::CatchUp() {
    // m_catchingUp stops the schema statements and the kept work, which call CatchUp themselves,
    // from starting it again; with nothing pending nothing is tried. A failed Reconnect leaves
    // everything pending for the next statement.
    if (m_catchingUp || (!m_schemaPending && m_whenBack.empty() && !m_serverAway)) return;
    if (!ADOConnection->Reconnect()) return;
    if (m_serverAway) {
        m_serverAway = false;
        WriteLogFile(LogFileName(), QStringLiteral("DBConnectionBack()"));
    }
    m_catchingUp = true;
    if (m_schemaPending) RunSchemaSteps();
    // Kept work waits while the schema steps are still pending, for example when the connection
    // was lost again during them.
    if (!m_schemaPending) {
        std::vector<std::function<void()>> work;
        // Swapped out first: work kept again by a step lands in m_whenBack for the next return and
        // is not run in this loop.
        work.swap(m_whenBack);
        for (const std::function<void()>& step : work)
            step();
    }
    m_catchingUp = false;
}

void TdmDataBase::WhenServerBack(std::function<void()> aWork) {
    // Kept in order; while any is kept, every statement's CatchUp tries to reconnect.
    m_whenBack.push_back(std::move(aWork));
}

bool TdmDataBase::ProcessExecSQL(const QString& aSql, bool bUpdateResult) {
    return ProcessExecSQL(SqlText(aSql), bUpdateResult);
}

// With bUpdateResult, a statement that changed no rows counts as failed and is only logged, as
// DBError(UPDATE), with no Trouble; an EDatabaseError is reported in full.
bool TdmDataBase::ProcessExecSQL(const SqlText& aSql, bool bUpdateResult) {
    CatchUp();
    int rowsAffected = 0;
    try {
        rowsAffected = ADOConnection->Execute(aSql, StatementTimeoutSeconds);
    } catch (const EDatabaseError& e) {
        ReportFailedStatement(e.Message, e.Statement);
        return false;
    }
    if (!bUpdateResult || rowsAffected > 0) return true;
    WriteLogFile(LogFileName(), QLatin1String("DBError(UPDATE)") + aSql.shown());
    return false;
}

// aWork runs in one transaction, again from its start on each conflict; failures are reported only
// after the last attempt.
bool TdmDataBase::ProcessTransaction(const std::function<void()>& aWork) {
    CatchUp();
    Failures failures;
    const bool stored = RunTransaction(aWork, failures);
    ReportFailures(failures);
    return stored;
}

// Runs at once as one job of the connection's thread; aWork notes its own failures, and an
// EDatabaseError escaping it is noted too.
void TdmDataBase::ProcessBatch(const std::function<void(Failures&)>& aWork) {
    CatchUp();
    Failures failures;
    try {
        ADOConnection->RunAsOneJob([&] { aWork(failures); });
    } catch (const EDatabaseError& e) {
        failures.statement(e);
    }
    ReportFailures(failures);
}

void TdmDataBase::StartBatch(std::function<void(Failures&)> aWork, QObject* aContext,
                             std::function<void()> aDone) {
    CatchUp();
    // Shared because the job finishes later: both lambdas keep the list alive until it has been
    // reported.
    auto failures = std::make_shared<Failures>();
    ADOConnection->StartAsOneJob([work = std::move(aWork), failures] { work(*failures); },
                                 [this, failures, context = QPointer<QObject>(aContext),
                                  done = std::move(aDone)](std::exception_ptr error) {
                                     // An EDatabaseError thrown by the job is added to the noted
                                     // failures before the report.
                                     if (error) {
                                         try {
                                             std::rethrow_exception(error);
                                         } catch (const EDatabaseError& e) {
                                             failures->statement(e);
                                         }
                                     }
                                     ReportFailures(*failures);
                                     // Failures are reported in any case; aDone runs only while
                                     // aContext still exists.
                                     if (context) done();
                                 });
}

void TdmDataBase::ReportFailures(const Failures& aFailures) {
    // In the order noted; each entry's flag sends it to the read report or to the statement
    // report.
    for (const auto& [error, read] : aFailures.m_noted) {
        if (read)
            ReportFailedRead(error.Message, error.Statement);
        else
            ReportFailedStatement(error.Message, error.Statement);
    }
}

std::vector<DbGroupResult> TdmDataBase::RunGroups(const std::vector<std::vector<SqlText>>& aGroups,
                                                  Failures& oFailures, bool bReads) {
    // Every group runs once; only groups that failed with a conflict run again, up to
    // ConflictAttempts runs in all. Example: of groups 0 to 3, groups 1 and 3 conflict, so again
    // holds both, which is [1, 3], and retried[0] and retried[1] replace results[1] and
    // results[3].
    std::vector<DbGroupResult> results = ADOConnection->RunGroups(aGroups, StatementTimeoutSeconds);
    for (int attempt = 1; attempt < ConflictAttempts; ++attempt) {
        std::vector<std::vector<SqlText>> again;
        std::vector<size_t> which;
        for (size_t g = 0; g < results.size(); ++g) {
            if (!results[g].error || !results[g].error->Conflict) continue;
            again.push_back(aGroups[g]);
            which.push_back(g);
        }
        if (again.empty()) break;
        // Counts groups retried, not rounds.
        m_conflictsRetried += int(again.size());
        pauseBeforeRetry(ADOConnection, attempt);
        std::vector<DbGroupResult> retried = ADOConnection->RunGroups(again, StatementTimeoutSeconds);
        for (size_t i = 0; i < which.size(); ++i)
            results[which[i]] = std::move(retried[i]);
    }
    // Errors left after the last attempt, conflicts included, are noted as reads or as statements,
    // as bReads says.
    for (const DbGroupResult& result : results) {
        if (!result.error) continue;
        if (bReads)
            oFailures.read(*result.error);
        else
            oFailures.statement(*result.error);
    }
    return results;
}

bool TdmDataBase::RunTransaction(const std::function<void()>& aWork, Failures& oFailures) {
    // The first run is attempt 1, so aWork runs at most ConflictAttempts times and must give the
    // same result when run again from its start; errors other than EDatabaseError are not caught
    // here.
    for (int attempt = 1;; ++attempt) {
        try {
            ADOConnection->RunInTransaction(aWork);
            return true;
        } catch (const EDatabaseError& e) {
            // Another desk took the number this one read: the whole of it again, with the next one.
            if (e.Conflict && attempt < ConflictAttempts) {
                ++m_conflictsRetried;
                pauseBeforeRetry(ADOConnection, attempt);
                continue;
            }
            oFailures.statement(e);
            return false;
        }
    }
}

void TdmDataBase::ReportFailedStatement(const QString& aMessage, const QString& aSql) {
    // Every failed statement is logged with its text, whatever the cause.
    WriteLogFile(LogFileName(), QLatin1String("DBError(") + aMessage + QLatin1String(")") + aSql);
    // bLogged is true because the line above already logged the cause.
    if (ADOConnection->Lost()) NoteServerAway(aMessage, true);
    // A full disk on a live connection only tells the user; a lost connection, by its text or by
    // Lost(), is reported as such; any other error (a busy file, a broken rule) is only logged.
    if (saysDiskFull(aMessage) && !ADOConnection->Lost())
        TellDiskFull();
    else if (saysConnectionLost(aMessage) || ADOConnection->Lost())
        SetDBConnected(false);
}

void TdmDataBase::TellDiskFull() {
    if (m_diskFullTold.first())
        Q_EMIT Trouble(
            QStringLiteral("디스크 공간이 부족하여 저장하지 못했습니다.\n"
                           "공간을 확보한 뒤 다시 하십시오. 프로그램을 다시 시작할 필요는 없습니다."));
}

// Failures here are neither logged nor reported; the caller sees only false.
bool TdmDataBase::OpenQuery(TADOQuery& oQuery, const SqlText& aSql, const QStringList& aColumns) {
    QString message;
    return OpenQuery(oQuery, aSql, aColumns, message);
}

bool TdmDataBase::OpenQuery(TADOQuery& oQuery, const SqlText& aSql, const QStringList& aColumns,
                            QString& aError) {
    CatchUp();
    // Closed first so rows of an earlier statement on the same query are never read after a
    // failure.
    oQuery.Close();
    oQuery.SetSQL(aSql);
    try {
        oQuery.Open();
        // Each named column must exist, else the open counts as failed with "no such column: …";
        // an empty list checks nothing.
        for (const QString& column : aColumns)
            if (oQuery.FieldIndex(column) < 0)
                throw EDatabaseError(QStringLiteral("no such column: ") + column);
        return true;
    } catch (const EDatabaseError& e) {
        oQuery.Close();
        aError = e.Message;
        return false;
    }
}

// Like OpenQuery, but a failure is reported with the statement's shown text.
bool TdmDataBase::OpenRead(TADOQuery& oQuery, const SqlText& aSql, const QStringList& aColumns) {
    QString message;
    if (OpenQuery(oQuery, aSql, aColumns, message)) return true;
    ReportFailedRead(message, aSql.shown());
    return false;
}

void TdmDataBase::ReportFailedRead(const QString& aMessage, const QString& aSql) {
    // Only busy and full-disk reads are logged here.
    if (saysBusy(aMessage) || saysDiskFull(aMessage))
        WriteLogFile(LogFileName(), QLatin1String("DBError(") + aMessage + QLatin1String(")") + aSql);
    if (saysDiskFull(aMessage))
        TellDiskFull();
    else if (!saysBusy(aMessage)) {
        if (ADOConnection->Lost()) NoteServerAway(aMessage, false);
        SetDBConnected(false);
    }
}

// However many statements fail while the server is away, and however often it is tried again, the
// log says once that it went (a failed statement's own line says it, when one noticed it first) and
// once that it is back.
void TdmDataBase::NoteServerAway(const QString& aReason, bool bLogged) {
    // Set once per absence and cleared by CatchUp after a reconnection, so repeated failures write
    // nothing. Example: "timeout expired" is logged as "DBConnectionLost(no connection to the
    // server (timeout expired))".
    if (m_serverAway) return;
    m_serverAway = true;
    if (bLogged) return;
    // libpq's words for a connection that cannot be made do not say it is lost
    const QString lost = saysConnectionLost(aReason)
                             ? aReason
                             : QLatin1String("no connection to the server (") + aReason + QLatin1Char(')');
    WriteLogFile(LogFileName(), QLatin1String("DBConnectionLost(") + lost + QLatin1Char(')'));
}

void TdmDataBase::SetDBConnected(bool aValue) {
    FDBConnected = aValue;
    if (aValue) return;
    // A server connection is made again by the next statement: one message for each loss, not one
    // for every statement that fails while the server is away.
    if (ADOConnection->Lost()) {
        // No message while Connections() still equals the value already reported; on the file,
        // where Lost() is false, each call shows it.
        if (m_lossReportedFor == ADOConnection->Connections()) return;
        m_lossReportedFor = ADOConnection->Connections();
    }
    Q_EMIT Trouble(QStringLiteral("데이터 베이스 연결이 끊어 졌습니다.프로그램을 재시작 하셔야 합니다"));
}

// 0 when the row is missing or the read fails, as on an empty database without TB_CONFIG, so every
// upgrade runs; the read is not reported and uses the shared scratch query.
int TdmDataBase::GetTableVersion() {
    const SqlText sql = SqlText("select * from TB_CONFIG ") << " where CO_CONFIGGROUP = 'COMMON' "
                                                            << " AND CO_CONFIGCODE = 'TABLE_VER' ";
    if (!OpenQuery(*ADOTempQuery, sql, {QStringLiteral("CO_CONFIGVALUE")}) ||
        ADOTempQuery->RecordCount() == 0)
        return 0;
    return ADOTempQuery->FieldByName(QStringLiteral("CO_CONFIGVALUE")).AsInteger();
}

void TdmDataBase::UpgradeTables() {
    // Read once; each step above it runs in order, e.g. version 3 runs steps 4, 5 and 6. Each step
    // stores its own number at its end.
    const int version = GetTableVersion();
    if (version < 1) UpgradeTableVer1();
    if (version < 2) UpgradeTableVer2();
    if (version < 3) UpgradeTableVer3();
    if (version < 4) UpgradeTableVer4();
    if (version < 5) UpgradeTableVer5();
    if (version < 6) UpgradeTableVer6();
}

void TdmDataBase::UpgradeTableVer1() {
    CreateConfigTable();
    CreateTimerEventTable();
    // Inserts the TABLE_VER row that every later step updates.
    TdmDBFunction::InsertConfig(QStringLiteral("COMMON"), QStringLiteral("TABLE_VER"), QStringLiteral("1"),
                                QStringLiteral("테이블 버젼정보"));
}

void TdmDataBase::UpgradeTableVer2() {
    CreatePaymentSetTable();
    CreateMonthPaymentListTable();
    TdmDBFunction::UpdateConfig(QStringLiteral("COMMON"), QStringLiteral("TABLE_VER"),
                                QStringLiteral("CO_CONFIGVALUE"), QStringLiteral("2"));
}

void TdmDataBase::UpgradeTableVer3() {
    // Adds PS_LASTPAYDAY to TB_PaymentSet.
    AddLastPayDayColumn();
    TdmDBFunction::UpdateConfig(QStringLiteral("COMMON"), QStringLiteral("TABLE_VER"),
                                QStringLiteral("CO_CONFIGVALUE"), QStringLiteral("3"));
}

void TdmDataBase::UpgradeTableVer4() {
    // The notice tables' statements, each with its types rewritten.
    for (const SqlText& statement : Notices::SchemaSql())
        ExecSchemaStatement(statement.text());
    TdmDBFunction::UpdateConfig(QStringLiteral("COMMON"), QStringLiteral("TABLE_VER"),
                                QStringLiteral("CO_CONFIGVALUE"), QStringLiteral("4"));
}

void TdmDataBase::UpgradeTableVer5() {
    for (const SqlText& statement : Notices::VersionFiveSql())
        ExecSchemaStatement(statement.text());
    TdmDBFunction::UpdateConfig(QStringLiteral("COMMON"), QStringLiteral("TABLE_VER"),
                                QStringLiteral("CO_CONFIGVALUE"), QStringLiteral("5"));
}

void TdmDataBase::UpgradeTableVer6() {
    for (const SqlText& statement : Refunds::VersionSixSql())
        ExecSchemaStatement(statement.text());
    TdmDBFunction::UpdateConfig(QStringLiteral("COMMON"), QStringLiteral("TABLE_VER"),
                                QStringLiteral("CO_CONFIGVALUE"), QStringLiteral("6"));
}

void TdmDataBase::ExecSchemaStatement(const QString& aSql) {
    // bUpdateResult is false because schema statements change no rows; a failure is logged and
    // reported by ProcessExecSQL.
    ProcessExecSQL(rewriteTypes(aSql), false);
}

void TdmDataBase::CreateConfigTable() {
    ExecSchemaStatement(QStringLiteral("Create Table TB_CONFIG(") + " CO_CONFIGGROUP varchar(20) NOT NULL," +
                        " CO_CONFIGCODE varchar(30) NOT NULL," + " CO_CONFIGVALUE varchar(50)," +
                        " CO_CONFIGDETAIL varchar(100)," + " PRIMARY KEY (CO_CONFIGGROUP,CO_CONFIGCODE) " +
                        " ) ");
}

void TdmDataBase::CreateTimerEventTable() {
    // Keyed by day and number, so numbers restart each day; TE_ENABLE 0 marks a cancelled timer.
    ExecSchemaStatement(QStringLiteral("Create Table TB_TimerEvent(") + " TE_DATE varchar(30) NOT NULL," +
                        " TE_Seq integer NOT NULL," + " TE_NAME varchar(100)," +
                        " TE_STARTTIME varchar(17)," + " TE_ENDTIME varchar(17)," + " TE_ENABLE integer," +
                        " PRIMARY KEY (TE_DATE,TE_Seq) " + " ) ");
}

void TdmDataBase::CreatePaymentSetTable() {
    // PS_SEQ is the student's number, unique across the roster.
    ExecSchemaStatement(
        QStringLiteral("Create Table TB_PaymentSet(") + " PS_SEQ integer NOT NULL," +
        " PS_NAME varchar(100) NOT NULL," + " PS_PHONENUM1 varchar(100)," + " PS_PHONENUM2 varchar(100)," +
        " PS_DAY integer," + " PS_AMT integer," + " PS_BOOKAMT integer," + " PS_LASTPAYMONTH varchar(6)," +
        " PS_LASTPAYDAY varchar(8)," + " PS_STATE integer," + " PRIMARY KEY (PS_SEQ) " + " ) ");
}

void TdmDataBase::CreateMonthPaymentListTable() {
    // Numbered within each month; PS_SEQ ties each payment to its student.
    ExecSchemaStatement(QStringLiteral("Create Table TB_MonthPaymentList(") +
                        " MP_MONTH varchar(6) NOT NULL," + " MP_SEQ integer NOT NULL," +
                        " PS_SEQ integer NOT NULL," + " MP_PAYDAY varchar(8)," + " MP_STATE integer," +
                        " MP_AMT integer," + " PRIMARY KEY (MP_MONTH,MP_SEQ) " + " ) ");
}

void TdmDataBase::AddLastPayDayColumn() {
    ExecSchemaStatement(QStringLiteral("ALTER TABLE TB_PaymentSet ADD PS_LASTPAYDAY varchar(18) "));
}
