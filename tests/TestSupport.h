#pragma once

#include "data/uDBFunction.h"
#include "db/SqlText.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <memory>

class TAdvStringGrid;

// A file in the build folder, where pictures for people to look at are kept (the program under
// test makes its own folder the current one).
QString buildFolderFile(const QString& name);

// A whole file's bytes (empty when it cannot be read), and a file made to hold exactly these.
QByteArray fileBytes(const QString& path);
bool putFile(const QString& path, const QByteArray& bytes);

// A program folder of its own, a settable clock, scripted message boxes, a statement trace and
// (on request) the database module, for one test case.
class TestWorld {
public:
    TestWorld();
    ~TestWorld();

    QString dir() const;
    QString path(const QString& name) const;

    // Fixed time; with advance, the clock moves on from there as real time passes.
    void setNow(const QDateTime& now, bool advance = false);
    void addSeconds(int seconds); // for a fixed clock

    // The tests run on the file, or, when ACADEMY_TEST_POSTGRES holds a connection text, on that
    // PostgreSQL server, each world in a schema of its own.
    static bool onServer();
    // Names Timer.ini's server when on the server; with aConnection, that text instead.
    void useServer(const QString& aConnection = QString());
    // The connection text Timer.ini names (on the server).
    QString serverConnectionText() const { return m_connection; }

    // Creates dmDataBase and runs DBCreate.
    void openDatabase();
    void closeDatabase();
    // Runs a statement directly on the open database, bypassing the trace.
    void exec(const SqlText& sql);
    // The rows of a query as "a|b|c" texts.
    QStringList rows(const SqlText& sql);

    QStringList takeStatements();
    QStringList logLines() const; // today's database log

private:
    QTemporaryDir m_dir;
    QDateTime m_now;
    qint64 m_startedMs = 0;
    bool m_advance = false;
    QStringList m_statements;
    QString m_schema; // on the server
    bool m_serverNamed = false;
    QString m_connection;
};

// A class timer's row stored as one statement of the program's (TdmDataBase::ProcessExecSQL), as
// the original stored it: no number taken, no notice; a failure logged and told as any statement's.
// For a day's records, or a statement that must fail.
bool storeTimerRow(const QString& aDate, const QString& aNo, const QString& aName, const QString& aStartTime,
                   const QString& aEndTime);
// "수납" and "수납취소" of one student as the collection window records them (MonthPayments,
// LastMonthPaymentCancels): the student's stored tuition paid for aMonth on aToday; the newest
// payment taken back.
bool payTuition(const QString& aMonth, const QString& aNo, const QDate& aToday);
TdmDBFunction::CancelResult cancelLastPayment(const QString& aNo);

class QWidget;

// The save dialog in script mode for the life of the object.
struct ScriptedSaveDialog {
    ScriptedSaveDialog();
    ~ScriptedSaveDialog();
};

// Types as the operator would: key presses for ASCII, input-method commits for other characters
// (Korean is composed by an input method).
void typeAsOperator(QWidget* field, const QString& text);
// Lets a filter field's pause after typing (TypingPause) pass, so the list it filters is read.
void waitForTypingPause(QWidget* field);
// Clicks the check-box of a data row, or the check-all box in the header.
void clickCheckBox(TAdvStringGrid* grid, int row);
void clickHeaderCheckBox(TAdvStringGrid* grid);

using Table = QVector<QStringList>;

// What a real reader finds in a workbook: the first sheet's cells (a cell that is not text shows
// as "<type>value": "<n>150000", "<d>2024-03-05 00:00:00", "<d>09:05:00") and their number
// formats, the header row's boldness, the column widths, which columns are hidden and the first
// cell below and right of the frozen panes ("A2": the header row frozen).
struct WorkbookContent {
    int sheets = 0;
    Table cells;
    Table formats;
    QList<bool> headerBold;
    QList<int> widths;
    QList<bool> hiddenColumns;
    QString frozen;
};

class QProcess;

// Reads a workbook with Debian's openpyxl; empty content when it cannot be read.
WorkbookContent readWorkbook(const QString& path, int columns);

// A tool of the Linux machine the tests run on (Debian's python3 and what it has). Under Wine a
// Windows program cannot start it, so it goes through the bridge scripts/test-windows starts
// (tests/windows/host_bridge.py); Windows paths among the arguments reach it as the host's paths.
struct HostRun {
    bool ran = false; // started and ended within the time
    int exitCode = -1;
    QByteArray standardOutput, standardError;
};
HostRun runOnHost(const QString& program, const QStringList& arguments, int timeoutMs = 60000);

// A host tool that runs until the object goes (a test server), and the first line it printed.
class HostProcess {
public:
    HostProcess(const QString& program, const QStringList& arguments);
    ~HostProcess();
    QString firstLine() const { return m_firstLine; }

private:
    std::unique_ptr<QProcess> m_process; // on Linux
    qint64 m_bridgeId = 0;               // under Wine
    QString m_firstLine;
};

class QProcess;

// Another program holding a database file: a separate process that takes `BEGIN EXCLUSIVE` on it
// and lets go after the given time. The constructor returns once the lock is held.
class LockHolder {
public:
    LockHolder(const QString& databasePath, int holdMs);
    ~LockHolder();
    bool holding() const; // the lock was taken and the process has not ended yet
    void waitForRelease();

private:
    std::unique_ptr<QProcess> m_process;
    bool m_locked = false;
};

// Whether a key typed on a cell of the grid opens its in-place editor (closed again at once).
bool typingOpensEditor(TAdvStringGrid* grid, int col, int row);
// Which side of a shown cell its text is drawn against, read from the drawn picture: AlignLeft or
// AlignRight; 0 for a cell with no text in sight.
Qt::Alignment drawnTextSide(TAdvStringGrid* grid, int col, int row);

// The test server as a desk far from it sees it: a delay proxy (tests/pg/delay_proxy.py) on
// loopback between the program and the test cluster, holding every chunk for half of rttMs each
// way and counting round trips.
class DelayedServer {
public:
    explicit DelayedServer(int rttMs);
    ~DelayedServer();
    bool started() const { return m_port > 0; }
    // aDirect (a connection text naming the cluster's socket folder as host) through the proxy.
    QString connectionText(const QString& aDirect) const;
    int roundTrips() const;                    // so far, over every connection through the proxy
    QList<int> roundTripsByConnection() const; // in the order they were made

private:
    std::unique_ptr<QProcess> m_process;
    QTemporaryDir m_dir;
    int m_port = 0;
};
