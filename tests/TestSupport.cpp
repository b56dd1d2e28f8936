/*
 * Gives each test a world of its own: a temporary program folder, a clock the test sets, scripted
 * message boxes and a record of every SQL statement the program runs, on the local database or,
 * when a server is configured, on a PostgreSQL schema of its own. Helpers store timer rows and
 * payments through the program's database module, click and type into widgets, and start host
 * programs: python3 scripts that read a workbook, hold an SQLite lock or delay server traffic. On
 * Windows builds host programs go through a bridge over a local TCP socket, elsewhere through
 * QProcess. A TestWorld must be built before openDatabase, and its destructor closes the database
 * before dropping the schema and undoing its overrides.
 */
#include "TestSupport.h"

#include <QHeaderView>

#include "grid/TAdvStringGrid.h"

#include "app/TroubleBoxes.h"
#include "data/uDataBase.h"
#include "db/AdoDatabase.h"
#include "desktop/ProgramDir.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/SaveDialog.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#ifdef Q_OS_WIN
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QImage>
#include <QTcpSocket>
#endif
#include <QTest>
#include <QTimer>
#include <libpq-fe.h>

namespace {
// Counts from the first call, when the static timer starts, so the first call returns 0; the
// advancing clock of setNow measures against it.
qint64 monotonicMs() {
    static QElapsedTimer timer;
    if (!timer.isValid()) timer.start();
    return timer.elapsed();
}

// Prints one JSON object for readWorkbook. It reads only the first argv[2] columns, writes empty
// cells as "" and other non-text cells with their data type in angle brackets, and takes header
// boldness from row 1.
const char* const readWorkbookScript = R"(
import json, sys, openpyxl
from openpyxl.utils import get_column_letter
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
columns = int(sys.argv[2])
def cell(c):
    if c.value is None:
        return ""
    return c.value if c.data_type == "s" else "<%s>%s" % (c.data_type, c.value)
rows = [[cell(c) for c in row] for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row, max_col=columns)]
formats = [[c.number_format for c in row] for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row, max_col=columns)]
bold = [bool(sheet.cell(1, col).font.b) for col in range(1, columns + 1)]
dimensions = [sheet.column_dimensions[get_column_letter(col)] for col in range(1, columns + 1)]
widths = [int(d.width or 0) for d in dimensions]
hidden = [bool(d.hidden) for d in dimensions]
print(json.dumps({"sheets": len(book.worksheets), "rows": rows, "formats": formats, "bold": bold,
                  "widths": widths, "hidden": hidden, "frozen": sheet.freeze_panes or ""}))
)";

// Prints "locked", flushed, only once the exclusive transaction is held, which LockHolder waits
// for; it commits after argv[2] milliseconds.
const char* const holdLockScript = R"(
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN EXCLUSIVE")
print("locked", flush=True)
time.sleep(float(sys.argv[2]) / 1000)
db.execute("COMMIT")
)";

// Drops PYTHONHOME and PYTHONPATH so /usr/bin/python3 finds its own modules rather than those an
// inherited setting points to.
QProcessEnvironment debianPython() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PYTHONHOME"));
    env.remove(QStringLiteral("PYTHONPATH"));
    return env;
}

// Empty when the variable is unset, which makes onServer false and every world use the local
// database.
QString serverConnection() {
    return qEnvironmentVariable("ACADEMY_TEST_POSTGRES");
}

// Runs one statement on the test server outside the program's connection.
void runOnServer(const QString& sql) {
    // Opens a connection for this one statement only; a failure is logged as a warning and the
    // caller learns nothing of it.
    PGconn* conn = PQconnectdb(serverConnection().toUtf8().constData());
    PGresult* result = PQexec(conn, sql.toUtf8().constData());
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        qWarning().noquote() << "test server:" << PQerrorMessage(conn) << sql;
    PQclear(result);
    PQfinish(conn);
}

} // namespace

// Resolves name against the folder above the one holding the test executable.
QString buildFolderFile(const QString& name) {
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absoluteFilePath(name);
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool putFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool TestWorld::onServer() {
    return !serverConnection().isEmpty();
}

// With no connection given, the world makes its own schema once, named from the process id and a
// counter across worlds (world_4242_1, then world_4242_2 for the next world), and reuses it on
// later calls. The search_path option puts unqualified tables in it. Engine and connection go into
// Timer.ini in the world's folder, and m_serverNamed stops openDatabase from choosing again.
void TestWorld::useServer(const QString& aConnection) {
    QString connection = aConnection;
    if (connection.isEmpty()) {
        if (m_schema.isEmpty()) {
            static int worlds = 0;
            m_schema = QStringLiteral("world_%1_%2").arg(QCoreApplication::applicationPid()).arg(++worlds);
            runOnServer("create schema " + m_schema);
        }
        connection = serverConnection() + " options='-c search_path=" + m_schema + "'";
    }
    m_serverNamed = true;
    m_connection = connection;
    IniFile settings(path(QStringLiteral("Timer.ini")));
    settings.writeString(QStringLiteral("Database"), QStringLiteral("Engine"), QStringLiteral("PostgreSQL"));
    settings.writeString(QStringLiteral("Database"), QStringLiteral("Connection"), connection);
}

// The program folder is redirected first so that later files land in the temporary folder. The
// trace then collects each statement the connection runs, and the clock starts fixed.
TestWorld::TestWorld() {
    ProgramDir::setOverride(m_dir.path());
    MessageBoxes::startScript();
    TADOConnection::setTrace([this](const QString& sql) { m_statements << sql; });
    setNow(QDateTime(QDate(2024, 3, 10), QTime(9, 0, 0)));
}

// The database is closed before its schema is dropped and before the trace, clock, message box
// script and folder are reset.
TestWorld::~TestWorld() {
    closeDatabase();
    if (!m_schema.isEmpty()) runOnServer("drop schema " + m_schema + " cascade");
    TADOConnection::setTrace({});
    Clock::setSource({});
    MessageBoxes::stopScript();
    ProgramDir::setOverride(QString());
}

QString TestWorld::dir() const {
    return m_dir.path();
}

QString TestWorld::path(const QString& name) const {
    return m_dir.filePath(name);
}

// With advance false the clock stands still until setNow or addSeconds. With advance true it runs
// on at real speed: set at 09:00, it reads 09:00:01.5 after 1500 ms. The source captures this,
// which is why the destructor clears it.
void TestWorld::setNow(const QDateTime& now, bool advance) {
    m_now = now;
    m_advance = advance;
    m_startedMs = monotonicMs();
    Clock::setSource([this] { return m_advance ? m_now.addMSecs(monotonicMs() - m_startedMs) : m_now; });
}

// Moves the base time only; with advance true, the real time since setNow is still added on top.
void TestWorld::addSeconds(int seconds) {
    m_now = m_now.addSecs(seconds);
}

// Each call replaces the module with a fresh one. A server schema is chosen here only if useServer
// has not already named one, and trouble boxes are attached before DBCreate so that troubles
// during creation are shown.
void TestWorld::openDatabase() {
    closeDatabase();
    if (onServer() && !m_serverNamed) useServer();
    dmDataBase = new TdmDataBase;
    TroubleBoxes::showTroublesOf(dmDataBase);
    dmDataBase->DBCreate();
}

void TestWorld::closeDatabase() {
    delete dmDataBase;
    dmDataBase = nullptr;
}

// Keeps setup statements out of the record by restoring the saved list, so takeStatements returns
// only what the program ran; without a database, QVERIFY fails the test and returns from here.
void TestWorld::exec(const SqlText& sql) {
    QVERIFY(dmDataBase);
    auto keep = m_statements;
    dmDataBase->ADOConnection->Execute(sql, 10);
    m_statements = keep;
}

// Each row becomes its cells joined by "|", with NULL as "<null>": the cells 3, NULL and Kim give
// "3|<null>|Kim". Without a database the list is empty. These queries stay out of the statement
// record.
QStringList TestWorld::rows(const SqlText& sql) {
    QStringList result;
    if (!dmDataBase) return result;
    auto keep = m_statements;
    TADOQuery query(dmDataBase->ADOConnection);
    query.SetSQL(sql);
    query.Open();
    const int columns = query.FieldCount();
    for (; !query.Eof(); query.Next()) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << (query.Field(c).IsNull() ? QStringLiteral("<null>") : query.Field(c).AsString());
        result << cells.join(QLatin1Char('|'));
    }
    m_statements = keep;
    return result;
}

QStringList TestWorld::takeStatements() {
    QStringList taken;
    taken.swap(m_statements);
    return taken;
}

// Splits on CRLF and drops the empty piece after a final CRLF, so "a\r\nb\r\n" gives two lines; a
// missing file gives none.
QStringList TestWorld::logLines() const {
    QFile file(TdmDataBase::LogFileName());
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Builds the insert with SqlText's value and number appenders, with the row always enabled, and
// returns ProcessExecSQL's result.
bool storeTimerRow(const QString& aDate, const QString& aNo, const QString& aName, const QString& aStartTime,
                   const QString& aEndTime) {
    SqlText sql("Insert Into TB_TimerEvent (");
    sql << " TE_DATE,"
        << " TE_Seq,"
        << " TE_NAME,"
        << " TE_STARTTIME,"
        << " TE_ENDTIME,"
        << " TE_ENABLE) "
        << " VALUES(";
    sql.value(aDate) << ", ";
    sql.number(aNo) << ", ";
    sql.value(aName) << ",";
    sql.value(aStartTime) << ",";
    sql.value(aEndTime) << ","
                        << "1) ";
    return dmDataBase->ProcessExecSQL(sql, false);
}

// Runs a batch for one student, so front() is that student's result; true only when it is Stored.
bool payTuition(const QString& aMonth, const QString& aNo, const QDate& aToday) {
    return dmDataBase->ProcessBatch(TdmDBFunction::MonthPayments(aMonth, {aNo}, aToday)).front() ==
           TdmDBFunction::PaymentResult::Stored;
}

// A batch of one student, so front() is that student's outcome.
TdmDBFunction::CancelResult cancelLastPayment(const QString& aNo) {
    return dmDataBase->ProcessBatch(TdmDBFunction::LastMonthPaymentCancels({aNo})).front();
}

ScriptedSaveDialog::ScriptedSaveDialog() {
    SaveDialog::startScript();
}

ScriptedSaveDialog::~ScriptedSaveDialog() {
    SaveDialog::stopScript();
}

// ASCII characters arrive as key clicks, and any other character is committed as an input method
// event, as a composing keyboard delivers it.
void typeAsOperator(QWidget* field, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClicks(field, QString(c));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(field, &commit);
        }
    }
}

// Fails the test when the field has no TypingPause timer; otherwise waits, within QTRY_VERIFY's
// timeout, until the timer has stopped.
void waitForTypingPause(QWidget* field) {
    const QTimer* pause = field->findChild<QTimer*>(QStringLiteral("TypingPause"));
    QVERIFY(pause);
    QTRY_VERIFY(!pause->isActive());
}

#ifdef Q_OS_WIN
namespace {
// Under Wine the widget tests run on Qt's minimal platform, which, unlike the offscreen one of the
// Linux tests, activates no window by itself: a shown window is made active, as a desktop would.
class ActivateShownWindows : public QObject {
protected:
    // Returns false so the show event still reaches the window itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow())
                widget->activateWindow();
        return false;
    }
};

// Installs the filter only in a widget application. Q_COREAPP_STARTUP_FUNCTION runs this as the
// application is constructed.
void activateShownWindows() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        qApp->installEventFilter(new ActivateShownWindows);
}
Q_COREAPP_STARTUP_FUNCTION(activateShownWindows)

// One request to the bridge and its answer, on a connection of its own.
QJsonObject askBridge(const QJsonObject& request, int timeoutMs) {
    QTcpSocket bridge;
    // The port comes from ACADEMY_HOST_BRIDGE; an unset variable gives port 0, the connection
    // fails, and the empty object is returned.
    bridge.connectToHost(QHostAddress::LocalHost,
                         quint16(qEnvironmentVariableIntValue("ACADEMY_HOST_BRIDGE")));
    if (!bridge.waitForConnected(5000)) {
        qWarning() << "no bridge to the host's tools: run the tests through scripts/test-windows";
        return {};
    }
    bridge.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    // The command may run for its whole timeout, so the answer gets 5 s more. The loop ends when a
    // full line is there or reading stops, and a partial answer parses to an empty object.
    const QDeadlineTimer deadline(timeoutMs + 5000);
    while (!bridge.canReadLine() && bridge.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    return QJsonDocument::fromJson(bridge.readLine()).object();
}

QJsonObject commandRequest(const char* op, const QString& program, const QStringList& arguments) {
    return {{QStringLiteral("op"), QLatin1String(op)},
            {QStringLiteral("program"), program},
            {QStringLiteral("args"), QJsonArray::fromStringList(arguments)}};
}
} // namespace

// The bridge takes the timeout in seconds (30000 ms goes as 30.0). ran is true only for a
// non-negative exit code, and an empty answer gives ran false and exitCode -1. Outputs travel as
// base64.
HostRun runOnHost(const QString& program, const QStringList& arguments, int timeoutMs) {
    QJsonObject request = commandRequest("run", program, arguments);
    request.insert(QStringLiteral("timeout"), timeoutMs / 1000.0);
    const QJsonObject answer = askBridge(request, timeoutMs);
    HostRun run;
    run.ran = answer.contains(QStringLiteral("exit")) && answer.value(QStringLiteral("exit")).toInt() >= 0;
    run.exitCode = answer.value(QStringLiteral("exit")).toInt(-1);
    run.standardOutput = QByteArray::fromBase64(answer.value(QStringLiteral("stdout")).toString().toLatin1());
    run.standardError = QByteArray::fromBase64(answer.value(QStringLiteral("stderr")).toString().toLatin1());
    return run;
}

// Without an answer m_bridgeId is 0, so the destructor sends no stop; m_firstLine is the first
// output line the bridge reports.
HostProcess::HostProcess(const QString& program, const QStringList& arguments) {
    const QJsonObject answer = askBridge(commandRequest("start", program, arguments), 10000);
    m_bridgeId = answer.value(QStringLiteral("id")).toInteger();
    m_firstLine = answer.value(QStringLiteral("line")).toString();
}

HostProcess::~HostProcess() {
    if (m_bridgeId)
        askBridge({{QStringLiteral("op"), QStringLiteral("stop")}, {QStringLiteral("id"), m_bridgeId}},
                  10000);
}
#else
// Debian's own interpreter and tools; a python3 first on PATH may be another, with other modules.
HostRun runOnHost(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(debianPython());
    process.start(program, arguments);
    HostRun run;
    // ran is false both when the timeout passes and when the process crashes; exitCode is then
    // read regardless.
    run.ran = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}

HostProcess::HostProcess(const QString& program, const QStringList& arguments)
    : m_process(std::make_unique<QProcess>()) {
    m_process->setProcessEnvironment(debianPython());
    m_process->start(program, arguments);
    // m_firstLine stays empty when nothing is printed within 10 s.
    if (m_process->waitForReadyRead(10000)) m_firstLine = QString::fromUtf8(m_process->readLine().trimmed());
}

// Kills and waits so the process does not outlive the test.
HostProcess::~HostProcess() {
    m_process->kill();
    m_process->waitForFinished();
}
#endif

// On failure the content stays empty, with zero sheets, and openpyxl's error is logged. A JSON
// cell that is not a string becomes "<?>".
WorkbookContent readWorkbook(const QString& path, int columns) {
    const HostRun python = runOnHost(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QString::fromUtf8(readWorkbookScript), path, QString::number(columns)});
    WorkbookContent content;
    if (!python.ran || python.exitCode != 0) {
        qWarning().noquote() << "openpyxl could not read" << path << python.standardError;
        return content;
    }
    const QJsonObject json = QJsonDocument::fromJson(python.standardOutput).object();
    content.sheets = json.value(QStringLiteral("sheets")).toInt();
    for (const QJsonValue& row : json.value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells.append(cell.isString() ? cell.toString() : QStringLiteral("<?>"));
        content.cells.append(cells);
    }
    for (const QJsonValue& row : json.value(QStringLiteral("formats")).toArray()) {
        QStringList formats;
        for (const QJsonValue& format : row.toArray())
            formats.append(format.toString());
        content.formats.append(formats);
    }
    for (const QJsonValue& hidden : json.value(QStringLiteral("hidden")).toArray())
        content.hiddenColumns.append(hidden.toBool());
    content.frozen = json.value(QStringLiteral("frozen")).toString();
    for (const QJsonValue& bold : json.value(QStringLiteral("bold")).toArray())
        content.headerBold.append(bold.toBool());
    for (const QJsonValue& width : json.value(QStringLiteral("widths")).toArray())
        content.widths.append(width.toInt());
    return content;
}

// Rows count from 1 and the model from 0, so row 1 clicks model row 0, at the centre of its column
// 0 cell.
void clickCheckBox(TAdvStringGrid* grid, int row) {
    const QRect cell = grid->visualRect(grid->model()->index(row - 1, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

void clickHeaderCheckBox(TAdvStringGrid* grid) {
    QHeaderView* header = grid->horizontalHeader();
    // The first column's header section in the header viewport's coordinates, clicked at its
    // centre.
    const QRect section(header->sectionViewportPosition(0), 0, header->sectionSize(0), header->height());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section.center());
}

// Reads output in waits of up to 10 s each until "locked" appears; if the process ends or stays
// silent that long, m_locked stays false and stderr is logged.
LockHolder::LockHolder(const QString& databasePath, int holdMs)
    : m_process(std::make_unique<QProcess>()) {
    m_process->setProcessEnvironment(debianPython());
    m_process->start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QString::fromUtf8(holdLockScript), databasePath, QString::number(holdMs)});
    while (m_process->waitForReadyRead(10000))
        if (m_process->readAllStandardOutput().contains("locked")) {
            m_locked = true;
            return;
        }
    qWarning().noquote() << "the lock was not taken:" << m_process->readAllStandardError();
}

LockHolder::~LockHolder() {
    m_process->kill();
    m_process->waitForFinished(5000);
}

// False if the lock was never taken or the script has since committed and exited.
bool LockHolder::holding() const {
    return m_locked && m_process->state() != QProcess::NotRunning;
}

// Returns when the script commits and exits, or after 60 s.
void LockHolder::waitForRelease() {
    m_process->waitForFinished(60000);
}

// Rows count from 1. Typing a letter on the current cell opens an editor only where the cell is
// editable, and Escape then discards it so the cell keeps its text.
bool typingOpensEditor(TAdvStringGrid* grid, int col, int row) {
    grid->setFocus();
    grid->setCurrentCell(row - 1, col);
    QTest::keyClick(grid, Qt::Key_A);
    QWidget* editor = grid->indexWidget(grid->model()->index(row - 1, col));
    if (editor) QTest::keyClick(editor, Qt::Key_Escape);
    return editor != nullptr;
}

// Grabs the cell inside a 1-pixel border and finds the leftmost and rightmost dark pixel (gray
// below 128). In a 100-pixel picture with text from x 5 to 40, the left margin of 5 is below the
// right margin of 59, giving AlignLeft. A cell with no dark pixel gives no alignment.
Qt::Alignment drawnTextSide(TAdvStringGrid* grid, int col, int row) {
    const QRect cell = grid->visualRect(grid->model()->index(row - 1, col));
    const QImage picture = grid->viewport()->grab(cell.adjusted(1, 1, -1, -1)).toImage();
    int left = picture.width(), right = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) < 128) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
    if (right < 0) return {};
    return left < picture.width() - 1 - right ? Qt::AlignLeft : Qt::AlignRight;
}

// Takes the socket folder from host= of the server connection and starts delay_proxy.py, found
// beside the cluster script, with the round trip, the server's socket and a round-trips file. The
// first line it prints within 10 s is read as the proxy's port.
DelayedServer::DelayedServer(int rttMs)
    : m_process(std::make_unique<QProcess>()) {
    const QString direct = serverConnection();
    const QString socketDir = QRegularExpression(QStringLiteral("host=(\\S+)")).match(direct).captured(1);
    const QString proxy = QFileInfo(qEnvironmentVariable("ACADEMY_TEST_CLUSTER_SCRIPT"))
                              .dir()
                              .filePath(QStringLiteral("delay_proxy.py"));
    m_process->start(QStringLiteral("/usr/bin/python3"),
                     {proxy, QString::number(rttMs), socketDir + QLatin1String("/.s.PGSQL.5432"),
                      m_dir.filePath(QStringLiteral("round-trips"))});
    if (m_process->waitForReadyRead(10000)) m_port = m_process->readLine().trimmed().toInt();
}

DelayedServer::~DelayedServer() {
    m_process->kill();
    m_process->waitForFinished();
}

QString DelayedServer::connectionText(const QString& aDirect) const {
    QString text = aDirect;
    return text.replace(QRegularExpression(QStringLiteral("host=\\S+")),
                        QStringLiteral("host=127.0.0.1 port=%1").arg(m_port));
}

// The file's first line holds the total; a missing file gives 0.
int DelayedServer::roundTrips() const {
    return fileBytes(m_dir.filePath(QStringLiteral("round-trips"))).split('\n').value(0).toInt();
}

// Every line after the first is one connection's count, and trimming keeps a final newline from
// adding a zero.
QList<int> DelayedServer::roundTripsByConnection() const {
    QList<int> counts;
    const QList<QByteArray> lines =
        fileBytes(m_dir.filePath(QStringLiteral("round-trips"))).trimmed().split('\n');
    for (qsizetype line = 1; line < lines.size(); ++line)
        counts << lines[line].toInt();
    return counts;
}
