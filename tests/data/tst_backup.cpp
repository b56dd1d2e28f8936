/*
 * Tests the database's backup safety net: DatabaseBackup::takeBackup writing dated copies into a
 * Backup folder, DatedBackups::prune choosing which copies stay, SqliteFile::copy and check, and
 * the real program run at start, exit, across midnight and with --restore. Each test builds its
 * own TestWorld. The anonymous-namespace helpers read files through the sqlite3 C API on their own
 * read-only connections, so what a test checks does not depend on the program's connection. Tests
 * of the real program copy the ACADEMY_TIMER binary beside the database and drive it with
 * QProcess. Some run it under libfaketime, and some run a Python writer alongside it.
 */
#include "TestSupport.h"
#include "data/DatabaseBackup.h"
#include "data/uDataBase.h"
#include "db/DatedBackups.h"
#include "db/SqliteFile.h"
#include "dialogs/MessageBoxes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <sqlite3.h>

// The database's safety net: dated copies beside it and which of them are kept, copies made
// while another process writes, the check at start, and putting a copy back.

namespace {

// Gives the yyyyMMdd form used both in copy names and in TE_DATE values; for example, 10 March
// 2024 becomes "20240310".
QString dayName(const QDate& day) {
    return day.toString(QStringLiteral("yyyyMMdd"));
}

// The rows of a query on a file of its own, as "a|b" texts; a failure as "error: ...".
QStringList fileRows(const QString& path, const char* sql) {
    // The file is opened read-only, so inspecting a copy can never change it.
    sqlite3* db = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed before the
        // error row is returned.
        sqlite3_close(db);
        return {QStringLiteral("error: cannot open")};
    }
    sqlite3_stmt* stmt = nullptr;
    // A prepare failure becomes a single "error: ..." row, so a QCOMPARE prints the reason instead
    // of an empty list. Stepping stops at the first result that is not a row.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                cells << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
            rows << cells.join(QLatin1Char('|'));
        }
    } else {
        rows << QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
    }
    // sqlite3_finalize accepts a null statement, so this also runs when the prepare failed.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// Returns an empty array when the file cannot be opened, so a missing file never matches the hash
// of a real one.
QByteArray fileHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

QStringList namesIn(const QString& folder) {
    // Hidden files are listed too, and the names are sorted, so the result can be compared
    // directly with a sorted expected list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Creates the file empty, or truncates it. A failed QVERIFY here returns only from this helper;
// the calling test carries on with the failure recorded.
void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void insertTimer(TestWorld& world, const QDate& day, int no) {
    // For day 20240310 and no 1, the start and end texts become "20240310090000" and
    // "20240310100000", that is 09:00 to 10:00 of that day.
    world.exec(QStringLiteral("insert into TB_TimerEvent values('%1', %2, 'student %2', '%1090000', "
                              "'%1100000', 1)")
                   .arg(dayName(day))
                   .arg(no));
}

// Enough rows for a file of many pages, so a damaged page lies among the tables' data.
void fillTimers(TestWorld& world, const QDate& day, int count) {
    // The recursive CTE counts from 1 to count. Numbers start at 1001, and each name carries 40
    // random bytes as 80 hex characters, so the rows fill many pages.
    world.exec(QStringLiteral("with recursive n(value) as (select 1 union all select value + 1 from n "
                              "where value < %2) insert into TB_TimerEvent select '%1', 1000 + value, "
                              "'student ' || value || ' ' || hex(randomblob(40)), '', '', 1 from n")
                   .arg(dayName(day))
                   .arg(count));
}

// Overwrites the header of one of the last pages, a leaf of TB_TimerEvent's rows.
void damagePage(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Assumes pages of 4096 bytes. For a file of 100 pages, the seek lands at 98 * 4096, the start
    // of the second-to-last page.
    const qint64 pageSize = 4096;
    const qint64 pages = file.size() / pageSize;
    // More than four pages are required, so the damaged page lies past the first pages of the
    // file.
    QVERIFY(pages > 4);
    file.seek((pages - 2) * pageSize);
    // Sixteen 0xff bytes cover the start of that page, which an integrity check reports as damage.
    file.write(QByteArray(16, '\xff'));
}

// Debian's own interpreter, which has its sqlite3 module; the first python3 on PATH may be another.
QProcess* startPython(const char* script, const QStringList& arguments) {
    // The caller owns the returned process; the tests hold it in a QScopedPointer. The script runs
    // through -c, so the extra arguments appear to it as sys.argv[1] onward.
    auto* python = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these two variables, the test's own environment cannot point the interpreter at
    // other modules.
    env.remove(QStringLiteral("PYTHONHOME"));
    env.remove(QStringLiteral("PYTHONPATH"));
    python->setProcessEnvironment(env);
    python->start(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + arguments);
    return python;
}

// The program beside its database, which holds a timer of 10 March, and the copy of 9 March.
void prepareRestore(TestWorld& world) {
    // The program sits beside Timer.mdb because the restore tests run it from that folder.
    QVERIFY(QFile::copy(QStringLiteral(ACADEMY_TIMER), world.path(QStringLiteral("AcademyTimer"))));
    world.openDatabase();
    insertTimer(world, QDate(2024, 3, 9), 1);
    // The copy of 9 March holds only the 9 March row. The 10 March row inserted afterwards makes
    // the live database differ from it, so a restore can be recognised by that row being gone.
    QCOMPARE(DatabaseBackup::takeBackup(QDate(2024, 3, 9), false), QString());
    insertTimer(world, QDate(2024, 3, 10), 1);
    world.closeDatabase();
}

// Starts the program with its clock set to the time (libfaketime).
void startAt(QProcess& running, const QString& program, const QDateTime& when) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // libfaketime is preloaded into the started program. With the '@' prefix, FAKETIME sets the
    // start time and the faked clock then keeps running; for example, "@2024-03-10 09:00:00".
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAKETIME_LIBRARY));
    env.insert(QStringLiteral("FAKETIME"), when.toString(QStringLiteral("'@'yyyy-MM-dd HH:mm:ss")));
    running.setProcessEnvironment(env);
    running.start(program, {});
}

} // namespace

// Each private slot is one QTest test. A slot ending in _data supplies the rows of the test with
// the same name.
class TestBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void fortyDaysOfCopies();
    void retention_data();
    void retention();
    void copyWhileAnotherProcessWrites();
    void failedCopyIsLoggedAndStopsNothing();
    void damagedFileAtStart_data();
    void damagedFileAtStart();
    void realProgramAcrossDays();
    void realProgramLeavesDamagedFile();
    void realProgramRunningOverMidnight();
    void restore_data();
    void restore();
    void restoresInOneSecondKeepEveryFile();
};

// QTest runs this after every test function. Draining the recorded message boxes keeps one test's
// dialogs out of the next test's count.
void TestBackup::cleanup() {
    MessageBoxes::takeShown();
}

// A start and an exit each day for 40 days: the first start's copy stays until the exit replaces
// it, and the folder ends with the last 14 days and the last copy of the earlier month.
void TestBackup::fortyDaysOfCopies() {
    TestWorld world;
    world.openDatabase();
    const QDate first(2024, 1, 10);
    // Forty days from 10 January 2024 run to 18 February, so the days cross a month end.
    for (int d = 0; d < 40; ++d) {
        const QDate day = first.addDays(d);
        world.setNow(QDateTime(day, QTime(9, 0)));
        // The first start is before the day's row is inserted. The second start comes after it,
        // yet the copy still holds only d rows, so a later start leaves the day's copy as it was.
        QCOMPARE(DatabaseBackup::takeBackup(day, false), QString()); // the day's first start
        insertTimer(world, day, 1);
        QCOMPARE(DatabaseBackup::takeBackup(day, false), QString()); // a later start
        const QString copy = DatabaseBackup::backups().pathFor(day);
        QCOMPARE(fileRows(copy, "select count(*) from TB_TimerEvent"), QStringList{QString::number(d)});
        world.setNow(QDateTime(day, QTime(18, 0)));
        // The exit replaces the day's copy, which then holds d + 1 rows.
        QCOMPARE(DatabaseBackup::takeBackup(day, true), QString()); // the exit
    }
    // Of January's copies (10 to 31), only the last stays. February's 5 to 18 are the last 14 days
    // counting 18 February, and 1 to 4 February are expected gone.
    QStringList expected{QStringLiteral("Timer-20240131.mdb")};
    for (QDate day(2024, 2, 5); day <= QDate(2024, 2, 18); day = day.addDays(1))
        expected << QStringLiteral("Timer-%1.mdb").arg(dayName(day));
    const QString folder = world.path(QStringLiteral("Backup"));
    QCOMPARE(namesIn(folder), expected);
    for (const QString& name : expected) {
        const QString path = folder + QLatin1Char('/') + name;
        QCOMPARE(SqliteFile::check(path, true), QString());
        // For Timer-20240131.mdb, the date 20240131 is 21 days after 10 January, so 22 rows are
        // expected: one per day up to and including that day.
        const int daysStored =
            int(first.daysTo(QDate::fromString(name.mid(6, 8), QStringLiteral("yyyyMMdd")))) + 1;
        QCOMPARE(fileRows(path, "select max(TE_DATE), count(*) from TB_TimerEvent"),
                 QStringList{name.mid(6, 8) + QLatin1Char('|') + QString::number(daysStored)});
    }
    // None of the 120 takeBackup calls may have logged a backup error.
    QCOMPARE(world.logLines().filter(QStringLiteral("BackupError")), QStringList());
}

void TestBackup::retention_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("kept");

    // Names every day from from to to, both included.
    const auto days = [](const QDate& from, const QDate& to) {
        QStringList names;
        for (QDate d = from; d <= to; d = d.addDays(1))
            names << QStringLiteral("Timer-%1.mdb").arg(dayName(d));
        return names;
    };
    // Names are matched with their case: another file is never taken for an old copy and removed.
    const QStringList foreign{QStringLiteral("Timer-20230230.mdb"), QStringLiteral("Timer-notes.mdb"),
                              QStringLiteral("Timer-2024010.mdb"),  QStringLiteral("readme.txt"),
                              QStringLiteral("Timer-20220102.MDB"), QStringLiteral("timer-20220102.mdb")};

    // Today is 20 January 2024, and the copies span 1 December 2022 to today. The kept list has
    // the last copy of each month from February to December 2023, plus 7 to 20 January 2024 as the
    // 14 days. December 2022's and January 2023's copies go.
    QTest::newRow("a year of daily copies across New Year")
        << QDate(2024, 1, 20) << days(QDate(2022, 12, 1), QDate(2024, 1, 20))
        << QStringList{QStringLiteral("Timer-20230228.mdb"), QStringLiteral("Timer-20230331.mdb"),
                       QStringLiteral("Timer-20230430.mdb"), QStringLiteral("Timer-20230531.mdb"),
                       QStringLiteral("Timer-20230630.mdb"), QStringLiteral("Timer-20230731.mdb"),
                       QStringLiteral("Timer-20230831.mdb"), QStringLiteral("Timer-20230930.mdb"),
                       QStringLiteral("Timer-20231031.mdb"), QStringLiteral("Timer-20231130.mdb"),
                       QStringLiteral("Timer-20231231.mdb")} +
               days(QDate(2024, 1, 7), QDate(2024, 1, 20));
    // Fourteen calendar days back from 20 March reach 7 March, so the 6 March copy goes even
    // though only three copies fall in that span. 15 January is January's last copy and stays; 2
    // January goes. February has no copy.
    QTest::newRow("days without a start: a month keeps its last copy, the 14 days count the calendar")
        << QDate(2024, 3, 20)
        << QStringList{QStringLiteral("Timer-20240102.mdb"), QStringLiteral("Timer-20240115.mdb"),
                       QStringLiteral("Timer-20240301.mdb"), QStringLiteral("Timer-20240306.mdb"),
                       QStringLiteral("Timer-20240307.mdb"), QStringLiteral("Timer-20240320.mdb")}
        << QStringList{QStringLiteral("Timer-20240115.mdb"), QStringLiteral("Timer-20240307.mdb"),
                       QStringLiteral("Timer-20240320.mdb")};
    // Only the 2022 copy is old enough to go; every name in foreign stays.
    QTest::newRow("other files in the folder are left alone")
        << QDate(2024, 3, 20) << foreign + QStringList{QStringLiteral("Timer-20220101.mdb")} << foreign;
    // Leftovers of an unfinished copy (.part, .part-journal, .part-wal) dated before today go.
    // Today's may belong to a copy still running, so they stay. The names whose date cannot be
    // read stay too.
    QTest::newRow("what copies stopped midway left: earlier days' go, today's may be in the making")
        << QDate(2024, 3, 20) << QStringList{QStringLiteral("Timer-20240319.mdb.part"),
                                             QStringLiteral("Timer-20240319.mdb.part-journal"),
                                             QStringLiteral("Timer-20240301.mdb.part-wal"),
                                             QStringLiteral("Timer-20240319.mdb"),
                                             QStringLiteral("Timer-20240320.mdb.part"),
                                             QStringLiteral("Timer-20240320.mdb.part-journal"),
                                             QStringLiteral("Timer-notes.mdb.part"),
                                             QStringLiteral("Timer-20240301x.mdb.part")}
        << QStringList{QStringLiteral("Timer-20240319.mdb"), QStringLiteral("Timer-20240320.mdb.part"),
                       QStringLiteral("Timer-20240320.mdb.part-journal"),
                       QStringLiteral("Timer-notes.mdb.part"), QStringLiteral("Timer-20240301x.mdb.part")};
    // Each name here only begins like a leftover's suffix; a -shm leftover with an exact suffix
    // goes.
    const QStringList alike{QStringLiteral("Timer-20200101.mdb.partial notes.txt"),
                            QStringLiteral("Timer-20200101.mdb.parts-list.xlsx"),
                            QStringLiteral("Timer-20200101.mdb.part.old"),
                            QStringLiteral("Timer-20200101.mdb.part-journal.bak"),
                            QStringLiteral("Timer-20200101.mdb.part-wall")};
    QTest::newRow("files named only like what a copy leaves stay")
        << QDate(2024, 3, 20) << alike + QStringList{QStringLiteral("Timer-20200101.mdb.part-shm")} << alike;
    // A copy dated after today is not removed. kept is listed in name order because namesIn sorts.
    QTest::newRow("a copy dated after today (the clock was set back) stays")
        << QDate(2024, 3, 20)
        << QStringList{QStringLiteral("Timer-20240401.mdb"), QStringLiteral("Timer-20240320.mdb")}
        << QStringList{QStringLiteral("Timer-20240320.mdb"), QStringLiteral("Timer-20240401.mdb")};
}

void TestBackup::retention() {
    QFETCH(QDate, today);
    QFETCH(QStringList, present);
    QFETCH(QStringList, kept);
    // The temporary folder and its files are removed when dir goes out of scope.
    QTemporaryDir dir;
    for (const QString& name : present)
        touch(dir.filePath(name));
    // The arguments are 14 daily copies and 12 monthly ones, matching the rows above.
    DatedBackups(dir.path(), QStringLiteral("Timer"), QStringLiteral(".mdb")).prune(today, 14, 12);
    // namesIn returns sorted names, so the expected list is sorted the same way.
    kept.sort();
    QCOMPARE(namesIn(dir.path()), kept);
}

// A writer in another process commits a row at a time, as a desk does, while copies are taken: each
// copy is a whole database holding exactly the rows of the transactions committed before it. Each
// copy waits until the writer has committed more than the copy before it holds, however slowly a
// loaded machine lets it write.
void TestBackup::copyWhileAnotherProcessWrites() {
    TestWorld world;
    world.openDatabase();
    // Twenty thousand rows make each copy take long enough to overlap the writer's commits.
    fillTimers(world, QDate(2024, 3, 1), 20000);
    world.closeDatabase();
    const QString database = world.path(QStringLiteral("Timer.mdb"));
    const QString stop = world.path(QStringLiteral("stop-writing"));
    // In the script, isolation_level=None leaves begin and commit to the script, and timeout=30
    // makes a busy writer wait rather than fail. Each transaction adds a row of 2000 characters
    // and sets the config to its own number n, and n is printed only after the commit. The stop
    // file ends the loop.
    QScopedPointer<QProcess> writer(startPython(R"py(
import os, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], timeout=30, isolation_level=None)
n = 0
while not os.path.exists(sys.argv[2]):
    n += 1
    db.execute("begin")
    db.execute("insert into TB_TimerEvent values('20240310', ?, ?, '', '', 1)", (n, "w" * 2000))
    db.execute("update TB_CONFIG set CO_CONFIGDETAIL = ?", (str(n),))
    db.execute("commit")
    print(n, flush=True)
    time.sleep(0.01)
)py",
                                                {database, stop}));
    QByteArray reported;
    // Gathers the writer's output and returns the last number printed. Before any output, the
    // split yields one empty line, which toInt reads as 0.
    const auto committed = [&] {
        reported += writer->readAllStandardOutput();
        const QList<QByteArray> lines = reported.trimmed().split('\n');
        return lines.last().toInt();
    };
    QStringList counts;
    int held = 0;
    for (int i = 0; i < 5; ++i) {
        // Waits up to 30 seconds for a commit beyond what the previous copy held; on timeout, the
        // writer's stderr becomes the message.
        QVERIFY2(QTest::qWaitFor([&] { return committed() > held; }, 30000),
                 writer->readAllStandardError().constData());
        const QString copy = world.path(QStringLiteral("copy%1.mdb").arg(i));
        // The copy is taken while the writer keeps committing, so it must still check as a whole
        // database.
        QCOMPARE(SqliteFile::copy(database, copy), QString());
        QCOMPARE(SqliteFile::check(copy, true), QString());
        // The config row counts the writer's transactions: a copy holds exactly that many rows.
        const QStringList seen =
            fileRows(copy, "select (select count(*) from TB_TimerEvent where TE_DATE = '20240310'), "
                           "(select coalesce(max(CO_CONFIGDETAIL + 0), 0) from TB_CONFIG)");
        QCOMPARE(seen.size(), 1);
        const QStringList parts = seen.first().split(QLatin1Char('|'));
        // Equal values, such as "37|37", show that the row count and the config number came from
        // the same committed state.
        QCOMPARE(parts.value(0), parts.value(1));
        // Each copy must hold more rows than the one before it. On failure, the counts so far are
        // printed.
        QVERIFY2(parts.value(0).toInt() > held, qPrintable(counts.join(QLatin1Char(' '))));
        held = parts.value(0).toInt();
        counts << parts.value(0);
    }
    // putFile comes from TestSupport; creating the stop file ends the writer's loop.
    QVERIFY(putFile(stop, QByteArray()));
    QVERIFY2(writer->waitForFinished(30000), qPrintable(counts.join(QLatin1Char(' '))));
    QVERIFY2(writer->exitCode() == 0, writer->readAllStandardError().constData());
    // The final call reads any output left, so the last committed number reported is the writer's
    // total.
    qInfo().noquote() << "copies taken during the writes held" << counts.join(QLatin1String(", ")) << "of"
                      << committed() << "rows";
}

// A folder that cannot be made (a file holds its name): the failure goes to the day's log, the
// database is not touched, and the program's connection goes on working.
void TestBackup::failedCopyIsLoggedAndStopsNothing() {
    TestWorld world;
    world.openDatabase();
    // An empty file named Backup occupies the folder's name, so the folder cannot be made.
    touch(world.path(QStringLiteral("Backup")));
    const QDate today(2024, 3, 10);
    // A failed copy is reported as non-empty error text, not by throwing.
    QVERIFY(!DatabaseBackup::takeBackup(today, false).isEmpty());
    const QStringList logged = world.logLines().filter(QStringLiteral("BackupError("));
    QCOMPARE(logged.size(), 1);
    // The single log line ends with the path of the copy that could not be written.
    QVERIFY2(logged.first().endsWith(DatabaseBackup::backups().pathFor(today)), qPrintable(logged.first()));
    // The program's own connection still inserts and counts normally after the failure.
    insertTimer(world, today, 1);
    QCOMPARE(world.rows(QStringLiteral("select count(*) from TB_TimerEvent")),
             QStringList{QStringLiteral("1")});
    QCOMPARE(MessageBoxes::takeShown().size(), 0);
}

void TestBackup::damagedFileAtStart_data() {
    QTest::addColumn<QList<QDate>>("copies");
    QTest::addColumn<QStringList>("told");
    // When set, the newest copy is duplicated under this later date, as if it came from another
    // machine.
    QTest::addColumn<QDate>("broughtFromAhead"); // a copy dated later, brought from another PC's folder
    // The expected texts include the newest copy's date, its path and the --restore command naming
    // it.
    QTest::newRow("two copies: the newest is named")
        << QList<QDate>{QDate(2024, 3, 8), QDate(2024, 3, 9)}
        << QStringList{QStringLiteral("데이터베이스 파일이 손상되었습니다."),
                       QStringLiteral("가장 최근 백업: 2024-03-09"),
                       QStringLiteral("/Backup/Timer-20240309.mdb"),
                       QStringLiteral("AcademyTimer --restore Backup/Timer-20240309.mdb")}
        << QDate();
    QTest::newRow("a copy dated after today is not the newest")
        << QList<QDate>{QDate(2024, 3, 9)}
        << QStringList{QStringLiteral("가장 최근 백업: 2024-03-09"),
                       QStringLiteral("AcademyTimer --restore Backup/Timer-20240309.mdb")}
        << QDate(2099, 1, 1);
    // With no copy, a different second line is expected in place of the newest-copy lines.
    QTest::newRow("no copy") << QList<QDate>{}
                             << QStringList{QStringLiteral("데이터베이스 파일이 손상되었습니다."),
                                            QStringLiteral("백업 파일이 없습니다.")}
                             << QDate();
}

// A damaged page: the start says so and names the newest copy; nothing the start-up steps or the
// exit do writes to the damaged file or replaces a copy with it.
void TestBackup::damagedFileAtStart() {
    QFETCH(QList<QDate>, copies);
    QFETCH(QStringList, told);
    QFETCH(QDate, broughtFromAhead);
    TestWorld world;
    // Today is 10 March, so the 2099 copy lies after today.
    world.setNow(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
    world.openDatabase();
    // Three thousand rows give a file of many pages, so damagePage hits table data.
    fillTimers(world, QDate(2024, 3, 1), 3000);
    for (const QDate& day : copies)
        QCOMPARE(DatabaseBackup::takeBackup(day, false), QString());
    if (broughtFromAhead.isValid())
        QVERIFY(QFile::copy(
            world.path(QStringLiteral("Backup/Timer-%1.mdb").arg(copies.last().toString("yyyyMMdd"))),
            world.path(QStringLiteral("Backup/Timer-%1.mdb").arg(broughtFromAhead.toString("yyyyMMdd")))));
    world.closeDatabase();
    // Drains the statements recorded so far, so the check after reopening sees only those run at
    // the next start.
    world.takeStatements();
    const QString database = world.path(QStringLiteral("Timer.mdb"));
    damagePage(database);
    // Confirms the damage is visible to SqliteFile::check before the start is tried.
    QVERIFY(!SqliteFile::check(database).isEmpty());
    const QByteArray damaged = fileHash(database);
    const QStringList copiesBefore = namesIn(world.path(QStringLiteral("Backup")));

    // Reopening runs the start check, which shows a message instead of going on.
    world.openDatabase();
    const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
    QVERIFY(!shown.isEmpty());
    for (const QString& text : told)
        QVERIFY2(shown.first().text.contains(text), qPrintable(shown.first().text));
    QCOMPARE(world.takeStatements(), QStringList()); // no schema step ran
    // Exactly one quick_check line is expected: the check ran once.
    QVERIFY(world.logLines().filter(QStringLiteral("PRAGMA quick_check")).size() == 1);
    // A write is attempted and the exit copy is asked for; the file's hash and the Backup listing
    // must still be the same afterwards.
    dmDataBase->ProcessExecSQL(QStringLiteral("delete from TB_TimerEvent"), false);
    QCOMPARE(DatabaseBackup::takeBackup(QDate(2024, 3, 10), true), QString()); // the exit
    QCOMPARE(fileHash(database), damaged);
    QCOMPARE(namesIn(world.path(QStringLiteral("Backup"))), copiesBefore);
}

// The real program on faked dates: its first start of a day leaves the day's copy, and SIGTERM
// makes the exit copy, which holds what was written meanwhile.
void TestBackup::realProgramAcrossDays() {
    TestWorld world;
    const QString program = world.path(QStringLiteral("AcademyTimer"));
    QVERIFY(QFile::copy(QStringLiteral(ACADEMY_TIMER), program));
    // The three days cross the end of March into April.
    const QList<QDate> days{QDate(2024, 3, 30), QDate(2024, 3, 31), QDate(2024, 4, 1)};
    QStringList expected;
    for (const QDate& day : days) {
        QProcess running;
        startAt(running, program, QDateTime(day, QTime(9, 0)));
        const QString copy = DatabaseBackup::backups().pathFor(day);
        // The program may take a while to start under libfaketime, so the test polls for up to 20
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(copy), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(fileRows(copy, "select CO_CONFIGVALUE from TB_CONFIG"), QStringList{"6"},
                                  5000);
        // A start copy holds only the rows of earlier days, one per day; on 31 March, for example,
        // that is 1.
        QCOMPARE(fileRows(copy, "select count(*) from TB_TimerEvent"),
                 QStringList{QString::number(expected.size())});
        // Writes a row for the day while the program runs; the exit copy must contain it.
        QScopedPointer<QProcess> writer(startPython(R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into TB_TimerEvent values(?, 1, 'written meanwhile', '', '', 1)", (sys.argv[2],))
db.commit()
)py",
                                                    {world.path(QStringLiteral("Timer.mdb")), dayName(day)}));
        QVERIFY(writer->waitForFinished(20000));
        QElapsedTimer exiting;
        exiting.start();
        // On Unix, terminate sends SIGTERM.
        running.terminate();
        QVERIFY(running.waitForFinished(10000));
        qInfo() << "SIGTERM to exit, with the exit copy:" << exiting.elapsed() << "ms";
        // A normal exit with code 0 shows the program handled SIGTERM and was not killed by it.
        QCOMPARE(running.exitStatus(), QProcess::NormalExit);
        QCOMPARE(running.exitCode(), 0);
        // The day's name is appended first, so the count now includes this day's row; on 1 April
        // that is 3.
        expected << copy.section(QLatin1Char('/'), -1);
        QCOMPARE(SqliteFile::check(copy, true), QString());
        QCOMPARE(fileRows(copy, "select count(*) from TB_TimerEvent"),
                 QStringList{QString::number(expected.size())});
    }
    // Each day left exactly one copy, named for that day.
    QCOMPARE(namesIn(world.path(QStringLiteral("Backup"))), expected);
}

// The real program on a damaged file: it tells the operator (the line in the log says the check
// ran), ends on SIGTERM while the message is up, and has written nothing to the file or the copies.
void TestBackup::realProgramLeavesDamagedFile() {
    TestWorld world;
    const QString program = world.path(QStringLiteral("AcademyTimer"));
    QVERIFY(QFile::copy(QStringLiteral(ACADEMY_TIMER), program));
    world.openDatabase();
    fillTimers(world, QDate(2024, 3, 1), 3000);
    // The 9 March copy is taken while the file is still sound, and both hashes are taken after the
    // damage.
    QCOMPARE(DatabaseBackup::takeBackup(QDate(2024, 3, 9), false), QString());
    world.closeDatabase();
    const QString database = world.path(QStringLiteral("Timer.mdb"));
    damagePage(database);
    const QByteArray damaged = fileHash(database);
    const QByteArray copy = fileHash(DatabaseBackup::backups().pathFor(QDate(2024, 3, 9)));

    QProcess running;
    startAt(running, program, QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
    // The log line shows that the start check reached the damaged file.
    QTRY_VERIFY_WITH_TIMEOUT(!world.logLines().filter(QStringLiteral("PRAGMA quick_check")).isEmpty(), 20000);
    QTest::qWait(1500); // past the time of the day's first copy
    running.terminate();
    QVERIFY(running.waitForFinished(10000));
    QCOMPARE(running.exitCode(), 0);
    QCOMPARE(fileHash(database), damaged);
    // No 10 March copy was made, and the 9 March copy is byte for byte unchanged.
    QCOMPARE(namesIn(world.path(QStringLiteral("Backup"))),
             QStringList{QStringLiteral("Timer-20240309.mdb")});
    QCOMPARE(fileHash(DatabaseBackup::backups().pathFor(QDate(2024, 3, 9))), copy);
}

// Started just before midnight and left running: the new day gets its copy without a start.
void TestBackup::realProgramRunningOverMidnight() {
    TestWorld world;
    const QString program = world.path(QStringLiteral("AcademyTimer"));
    QVERIFY(QFile::copy(QStringLiteral(ACADEMY_TIMER), program));
    QProcess running;
    // Two faked seconds before midnight; libfaketime's clock keeps running, so midnight arrives
    // within the test.
    startAt(running, program, QDateTime(QDate(2024, 3, 10), QTime(23, 59, 58)));
    const QString folder = world.path(QStringLiteral("Backup"));
    // First comes the copy of the start day.
    QTRY_COMPARE_WITH_TIMEOUT(namesIn(folder), QStringList{QStringLiteral("Timer-20240310.mdb")}, 20000);
    // Then the next day's copy appears while the program keeps running, with no new start.
    QTRY_COMPARE_WITH_TIMEOUT(
        namesIn(folder),
        (QStringList{QStringLiteral("Timer-20240310.mdb"), QStringLiteral("Timer-20240311.mdb")}), 20000);
    running.terminate();
    QVERIFY(running.waitForFinished(10000));
    QCOMPARE(running.exitCode(), 0);
}

void TestBackup::restore_data() {
    // situation chooses how restore() sets up the folder. exitCode 0 means the restore happened; 1
    // means it was refused. said is text expected in the program's output.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    QTest::newRow("a sound copy is put back") << "damaged" << 0 << "백업을 복구했습니다";
    QTest::newRow("a journal left by a killed writer goes with the kept file")
        << "journal" << 0 << "백업을 복구했습니다";
    QTest::newRow("the program is running") << "running" << 1 << "실행 중입니다";
    QTest::newRow("a damaged copy is refused") << "damaged copy" << 1 << "백업 파일이 손상되어";
    QTest::newRow("a missing copy") << "missing" << 1 << "백업 파일이 없습니다";
    QTest::newRow("an empty lock file nobody holds is taken over")
        << "empty lock" << 0 << "백업을 복구했습니다";
    QTest::newRow("another machine's lock file is taken over")
        << "foreign lock" << 0 << "백업을 복구했습니다";
    QTest::newRow("an empty file is refused") << "empty copy" << 1 << "타이머의 백업 파일이 아닙니다";
    QTest::newRow("another program's database is refused")
        << "unrelated copy" << 1 << "타이머의 백업 파일이 아닙니다";
}

// The real program with --restore, in a folder of its own as an operator would run it.
void TestBackup::restore() {
    QFETCH(QString, situation);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    TestWorld world;
    prepareRestore(world);
    // prepareRestore's checks return only from that helper, so a failure there is caught here
    // before anything else runs.
    if (QTest::currentTestFailed()) return;
    const QString database = world.path(QStringLiteral("Timer.mdb"));
    const QString copy = DatabaseBackup::backups().pathFor(QDate(2024, 3, 9));
    if (situation == QLatin1String("journal")) {
        // A transaction under way when its writer died leaves a journal made for this file only.
        QScopedPointer<QProcess> killed(startPython(R"py(
import os, sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("begin")
db.execute("update TB_TimerEvent set TE_NAME = 'half-written'")
db.execute("create table T_BIG as with recursive n(v) as (select 1 union all select v + 1 from n "
           "where v < 40) select randomblob(100000) b from n")
os._exit(0)
)py",
                                                    {database}));
        QVERIFY(killed->waitForFinished(20000));
        // Without the journal on disk, the journal case would test nothing.
        QVERIFY(QFile::exists(database + QLatin1String("-journal")));
    }
    if (situation == QLatin1String("damaged copy")) damagePage(copy);
    if (situation == QLatin1String("missing")) QVERIFY(QFile::remove(copy));
    if (situation == QLatin1String("empty copy")) QVERIFY(putFile(copy, QByteArray()));
    if (situation == QLatin1String("unrelated copy")) {
        QVERIFY(QFile::remove(copy));
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(copy).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "create table notes (line text); insert into notes values ('x')",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(other);
    }
    // In the running case, this test takes the lock with tryLock(0) and holds it until running is
    // destroyed at the end of the test, so the lock is held during the program's run.
    QLockFile running(world.path(QStringLiteral(".Timer.lock")));
    if (situation == QLatin1String("running")) QVERIFY(running.tryLock(0));
    if (situation == QLatin1String("empty lock"))
        QVERIFY(putFile(world.path(QStringLiteral(".Timer.lock")), {}));
    // QLockFile's contents are a process id, an application name and a host name; this lock names
    // a host other than this one.
    if (situation == QLatin1String("foreign lock"))
        QVERIFY(putFile(world.path(QStringLiteral(".Timer.lock")), "4242\nAcademyTimer\nfront-desk-pc\n"));
    // On refusal, the database must keep exactly this hash.
    const QByteArray before = fileHash(database);

    QProcess program;
    // The relative path Backup/Timer-20240309.mdb resolves against this folder.
    program.setWorkingDirectory(world.dir());
    program.start(world.path(QStringLiteral("AcademyTimer")),
                  {QStringLiteral("--restore"), QStringLiteral("Backup/Timer-20240309.mdb")});
    QVERIFY(program.waitForFinished(30000));
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    qInfo().noquote() << output.trimmed();
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY2(output.contains(said), qPrintable(output));

    const QStringList kept =
        QDir(world.dir()).entryList({QStringLiteral("Timer-damaged-*.mdb")}, QDir::Files);
    // A refusal changes nothing: the database keeps its hash, and no file is set aside.
    if (exitCode != 0) {
        QCOMPARE(fileHash(database), before);
        QCOMPARE(kept, QStringList());
        return;
    }
    QCOMPARE(kept.size(), 1);
    // The fourteen digits are a timestamp, yyyyMMddHHmmss, as in Timer-damaged-20240310090000.mdb
    // below.
    QVERIFY(
        QRegularExpression(QStringLiteral("^Timer-damaged-\\d{14}\\.mdb$")).match(kept.first()).hasMatch());
    QVERIFY2(output.contains(world.path(kept.first())), qPrintable(output));
    // The set-aside file is the database exactly as it was before the restore.
    QCOMPARE(fileHash(world.path(kept.first())), before);
    QCOMPARE(SqliteFile::check(database, true), QString());
    // The restored database holds only the 9 March row under its original name.
    QCOMPARE(fileRows(database, "select TE_DATE, TE_NAME from TB_TimerEvent"),
             QStringList{QStringLiteral("20240309|student 1")});
    QVERIFY(!QFile::exists(database + QLatin1String("-journal")));
    // A journal moves with the file it belongs to, so it sits beside the set-aside file only in
    // the journal case.
    QCOMPARE(QFile::exists(world.path(kept.first()) + QLatin1String("-journal")),
             situation == QLatin1String("journal"));
}

// Two restores within one second: the second keeps the first's result beside the first kept file,
// and the database as it was before either is still there.
void TestBackup::restoresInOneSecondKeepEveryFile() {
    TestWorld world;
    prepareRestore(world);
    if (QTest::currentTestFailed()) return;
    const QByteArray original = fileHash(world.path(QStringLiteral("Timer.mdb")));
    for (int run = 0; run < 2; ++run) {
        QProcess program;
        program.setWorkingDirectory(world.dir());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAKETIME_LIBRARY));
        // Both runs start at the same faked second, so their timestamps are the same and the
        // second run's name needs a "-2" suffix.
        env.insert(QStringLiteral("FAKETIME"), QStringLiteral("@2024-03-10 09:00:00"));
        program.setProcessEnvironment(env);
        program.start(world.path(QStringLiteral("AcademyTimer")),
                      {QStringLiteral("--restore"), QStringLiteral("Backup/Timer-20240309.mdb")});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
    }
    QCOMPARE(QDir(world.dir()).entryList({QStringLiteral("Timer-damaged-*")}, QDir::Files),
             QStringList({QStringLiteral("Timer-damaged-20240310090000-2.mdb"),
                          QStringLiteral("Timer-damaged-20240310090000.mdb")}));
    // The first set-aside file is the database before either restore.
    QCOMPARE(fileHash(world.path(QStringLiteral("Timer-damaged-20240310090000.mdb"))), original);
    // The second set-aside file is the first restore's result, holding only the 9 March row.
    QCOMPARE(fileRows(world.path(QStringLiteral("Timer-damaged-20240310090000-2.mdb")),
                      "select TE_DATE from TB_TimerEvent"),
             QStringList{QStringLiteral("20240309")});
}

// QTEST_MAIN creates the application object QProcess needs and runs every slot of TestBackup in
// turn.
QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
