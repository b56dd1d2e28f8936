#include "TestSupport.h"

#include "data/Notices.h"
#include "data/uDBFunction.h"
#include "data/uDataBase.h"
#include "db/AdoDatabase.h"
#include "db/SqlText.h"
#include "db/SqliteEngine.h"
#include "desktop/ProgramDir.h"
#include "dialogs/MessageBoxes.h"
#include "platform/IniFile.h"
#include "platform/LogFile.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

const QString LostConnection =
    QStringLiteral("데이터 베이스 연결이 끊어 졌습니다.프로그램을 재시작 하셔야 합니다");

const QStringList FirstStartStatements = {
    "select * from TB_CONFIG  where CO_CONFIGGROUP = 'COMMON'  AND CO_CONFIGCODE = 'TABLE_VER' ",
    "Create Table TB_CONFIG( CO_CONFIGGROUP text(20) NOT NULL, CO_CONFIGCODE text(30) NOT NULL, "
    "CO_CONFIGVALUE "
    "text(50), CO_CONFIGDETAIL text(100), PRIMARY KEY (CO_CONFIGGROUP,CO_CONFIGCODE)  ) ",
    "Create Table TB_TimerEvent( TE_DATE text(30) NOT NULL, TE_Seq integer NOT NULL, TE_NAME text(100), "
    "TE_STARTTIME text(17), TE_ENDTIME text(17), TE_ENABLE integer, PRIMARY KEY (TE_DATE,TE_Seq)  ) ",
    "Insert Into TB_CONFIG ( CO_CONFIGGROUP, CO_CONFIGCODE, CO_CONFIGVALUE, CO_CONFIGDETAIL)  "
    "VALUES('COMMON', 'TABLE_VER', '1','테이블 버젼정보') ",
    "Create Table TB_PaymentSet( PS_SEQ integer NOT NULL, PS_NAME text(100) NOT NULL, PS_PHONENUM1 "
    "text(100), "
    "PS_PHONENUM2 text(100), PS_DAY integer, PS_AMT integer, PS_BOOKAMT integer, PS_LASTPAYMONTH text(6), "
    "PS_LASTPAYDAY text(8), PS_STATE integer, PRIMARY KEY (PS_SEQ)  ) ",
    "Create Table TB_MonthPaymentList( MP_MONTH text(6) NOT NULL, MP_SEQ integer NOT NULL, PS_SEQ integer "
    "NOT "
    "NULL, MP_PAYDAY text(8), MP_STATE integer, MP_AMT integer, PRIMARY KEY (MP_MONTH,MP_SEQ)  ) ",
    "Update TB_CONFIG set CO_CONFIGVALUE = '2'  Where CO_CONFIGGROUP = 'COMMON'  AND CO_CONFIGCODE = "
    "'TABLE_VER' ",
    "ALTER TABLE TB_PaymentSet ADD PS_LASTPAYDAY text(18) ",
    "Update TB_CONFIG set CO_CONFIGVALUE = '3'  Where CO_CONFIGGROUP = 'COMMON'  AND CO_CONFIGCODE = "
    "'TABLE_VER' ",
    "Create Table TB_Notice( NT_EVENTID text(200) NOT NULL, NT_KIND text(20) NOT NULL, NT_DATE text(8) NOT "
    "NULL, "
    "NT_OCCURRED text(30) NOT NULL, PS_SEQ integer, NT_NAME text(100), NT_PHONE text(100), NT_MONTH text(6), "
    "NT_AMOUNT integer, NT_STATE text(10) NOT NULL, NT_ATTEMPTS integer NOT NULL, NT_QUEUED text(14) NOT "
    "NULL, "
    "NT_NEXTTRY text(14), NT_ERROR text(500), NT_SENTAT text(14), PRIMARY KEY (NT_EVENTID)  ) ",
    "Create Index IX_Notice_Due on TB_Notice (NT_STATE, NT_NEXTTRY)",
    "Create Index IX_PaymentSet_Name on TB_PaymentSet ((trim(PS_NAME)))",
    "Update TB_CONFIG set CO_CONFIGVALUE = '4'  Where CO_CONFIGGROUP = 'COMMON'  AND CO_CONFIGCODE = "
    "'TABLE_VER' ",
    "ALTER TABLE TB_Notice ADD NT_DELIVERED text(100)",
    "ALTER TABLE TB_Notice ADD NT_CAUSE text(200)",
    "Create Index IX_Notice_Cause on TB_Notice (NT_CAUSE)",
    "Update TB_CONFIG set CO_CONFIGVALUE = '5'  Where CO_CONFIGGROUP = 'COMMON'  AND CO_CONFIGCODE = "
    "'TABLE_VER' ",
    "ALTER TABLE TB_PaymentSet ADD PS_LESSONS integer",
    "ALTER TABLE TB_PaymentSet ADD PS_LESSONMINUTES integer",
    "Create Table TB_Refund( RF_SEQ integer NOT NULL, PS_SEQ integer NOT NULL, RF_MONTH text(6) NOT NULL, "
    "MP_SEQ integer NOT NULL, RF_REASON text(10) NOT NULL, RF_NOTICEDAY text(8) NOT NULL, RF_LESSONSPASSED "
    "integer NOT NULL, RF_LESSONS integer NOT NULL, RF_PAID integer NOT NULL, RF_AMOUNT integer NOT NULL, "
    "RF_DUEDAY text(8) NOT NULL, RF_PAIDBACK text(8), RF_RECORDED text(14) NOT NULL, PRIMARY KEY (RF_SEQ), "
    "UNIQUE (PS_SEQ, RF_MONTH)  ) ",
    "Create Index IX_Refund_Due on TB_Refund (RF_PAIDBACK, RF_DUEDAY)",
    "Update TB_CONFIG set CO_CONFIGVALUE = '6'  Where CO_CONFIGGROUP = 'COMMON'  AND CO_CONFIGCODE = "
    "'TABLE_VER' ",
};

QString versionOf(TestWorld& world) {
    const QStringList rows = world.rows(
        "select CO_CONFIGVALUE from TB_CONFIG where CO_CONFIGGROUP='COMMON' and CO_CONFIGCODE='TABLE_VER'");
    return rows.join(QLatin1Char(','));
}

// The tables as the engine names them: the server folds unquoted names to lower case.
QStringList tableNames(TestWorld& world) {
    if (TestWorld::onServer())
        return world.rows("select table_name from information_schema.tables "
                          "where table_schema = current_schema() order by table_name");
    return world.rows("select name from sqlite_master where type='table' order by name");
}

// "name|type" for each column; the server's types have no size (see the engine's dialect).
QStringList columnsOf(TestWorld& world, const QString& table) {
    if (TestWorld::onServer())
        return world.rows("select upper(column_name), data_type from information_schema.columns "
                          "where table_schema = current_schema() and table_name = lower('" +
                          table + "')");
    return world.rows("select name, type from pragma_table_info('" + table + "')");
}

// The engine's own words for the failures the tests provoke.
QString duplicateColumnMessage() {
    return TestWorld::onServer()
               ? QStringLiteral("column \"ps_lastpayday\" of relation \"tb_paymentset\" already exists")
               : QStringLiteral("duplicate column name: PS_LASTPAYDAY");
}

QString duplicateKeyMessage() {
    return TestWorld::onServer() ? QStringLiteral("duplicate key value violates unique constraint")
                                 : QStringLiteral("UNIQUE constraint failed");
}

// A table whose inserts fail with the given engine message.
void makeFailingTable(TestWorld& world, const QString& message) {
    world.exec("create table X(a integer)");
    if (TestWorld::onServer()) {
        world.exec("create function fail() returns trigger language plpgsql as $$ begin raise exception '" +
                   message + "'; end $$");
        world.exec("create trigger fail before insert on X for each row execute function fail()");
        return;
    }
    world.exec("create trigger fail before insert on X begin select raise(abort, '" + message + "'); end");
}

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartCreatesTheSchema();
    void secondStartOnlyReadsTheVersion();
    void engineNamedInSettings_data();
    void engineNamedInSettings();
    void upgrades_data();
    void upgrades();
    void updateResultFlag();
    void emptyStatementDoesNothing();
    void lostConnectionMessage_data();
    void lostConnectionMessage();
    void notADatabaseFileReportsTheConnectionText();
    void folderWithASemicolonHoldsItsOwnDatabase();
    void unquotedValuesMustBeDigits();
    void quotesInValuesAreStoredIntact();
    void timerEventStatements();
    void logLineFormat();
    void unwritableLogFolderLosesOnlyTheLine();
    void unicodeLiteralIsAccepted();
    void readStartedAheadSeesWhatCameBetween_data();
    void readStartedAheadSeesWhatCameBetween();
    void readStartedAheadGivesItsError();
    void startedBatchEndsAsAnEvent_data();
    void startedBatchEndsAsAnEvent();
    void fieldsReadAsTheFileHoldsThem_data();
    void fieldsReadAsTheFileHoldsThem();
};

void TestDatabase::firstStartCreatesTheSchema() {
    TestWorld world;
    world.openDatabase();
    QCOMPARE(QFile::exists(world.path("Timer.mdb")), !TestWorld::onServer());
    QCOMPARE(world.takeStatements(), FirstStartStatements);
    QCOMPARE(versionOf(world), QStringLiteral("6"));
    QCOMPARE(tableNames(world).join(',').toUpper(),
             QStringLiteral("TB_CONFIG,TB_MONTHPAYMENTLIST,TB_NOTICE,TB_PAYMENTSET,TB_REFUND,TB_TIMEREVENT"));
    const QStringList log = world.logLines();
    QCOMPARE(log.size(), 1);
    QVERIFY2(log.first().endsWith("> DBError(" + duplicateColumnMessage() +
                                  ")ALTER TABLE TB_PaymentSet ADD PS_LASTPAYDAY text(18) "),
             qPrintable(log.first()));
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void TestDatabase::secondStartOnlyReadsTheVersion() {
    TestWorld world;
    world.openDatabase();
    world.takeStatements();
    world.openDatabase();
    QCOMPARE(world.takeStatements(), QStringList{FirstStartStatements.first()});
    QCOMPARE(world.logLines().size(), 1);
}

void TestDatabase::engineNamedInSettings_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("onFile");
    QTest::newRow("none") << "" << true;
    QTest::newRow("the file, named") << "SQLite" << true;
    QTest::newRow("the file, in small letters") << "sqlite" << true;
    QTest::newRow("unknown") << "Oracle" << false;
}

void TestDatabase::engineNamedInSettings() {
    if (TestWorld::onServer()) QSKIP("the file engine and its settings");
    QFETCH(QString, engine);
    QFETCH(bool, onFile);
    TestWorld world;
    IniFile(world.path("Timer.ini")).writeString("Database", "Engine", engine);
    world.openDatabase();
    QCOMPARE(QFile::exists(world.path("Timer.mdb")), onFile);
    const auto shown = MessageBoxes::takeShown();
    if (onFile) {
        QCOMPARE(world.takeStatements(), FirstStartStatements);
        QVERIFY(shown.isEmpty());
    } else {
        QVERIFY(world.takeStatements().isEmpty());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text,
                 "Timer.ini [Database] Engine=Oracle: 알 수 없는 데이터베이스 종류입니다.");
    }
}

void TestDatabase::upgrades_data() {
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<int>("statementsSent");
    QTest::addColumn<int>("logLines");
    QTest::addColumn<QString>("version");

    const QString config =
        "create table TB_CONFIG(CO_CONFIGGROUP text(20) NOT NULL, CO_CONFIGCODE text(30) NOT "
        "NULL, CO_CONFIGVALUE text(50), CO_CONFIGDETAIL text(100), PRIMARY KEY "
        "(CO_CONFIGGROUP,CO_CONFIGCODE))";
    const QString timers =
        "create table TB_TimerEvent(TE_DATE text(30) NOT NULL, TE_Seq integer NOT NULL, TE_NAME "
        "text(100), TE_STARTTIME text(17), TE_ENDTIME text(17), TE_ENABLE integer, PRIMARY KEY "
        "(TE_DATE,TE_Seq))";
    const QString roster =
        "create table TB_PaymentSet(PS_SEQ integer NOT NULL, PS_NAME text(100) NOT NULL, "
        "PS_PHONENUM1 text(100), PS_PHONENUM2 text(100), PS_DAY integer, PS_AMT integer, "
        "PS_BOOKAMT integer, PS_LASTPAYMONTH text(6), PS_STATE integer, PRIMARY KEY (PS_SEQ))";
    const QString payments =
        "create table TB_MonthPaymentList(MP_MONTH text(6) NOT NULL, MP_SEQ integer NOT NULL, "
        "PS_SEQ integer NOT NULL, MP_PAYDAY text(8), MP_STATE integer, MP_AMT integer, "
        "PRIMARY KEY (MP_MONTH,MP_SEQ))";
    const auto version = [](const QString& v) {
        return "insert into TB_CONFIG values('COMMON','TABLE_VER','" + v + "','테이블 버젼정보')";
    };
    // version 1: payment tables created, the column addition fails once, the version climbs to 3
    QTest::newRow("version 1") << QStringList{config, timers, version("1")} << 19 << 1 << "6";
    // version 2 without the column: it is added, nothing fails
    QTest::newRow("version 2 without PS_LASTPAYDAY")
        << QStringList{config, timers, roster, payments, version("2")} << 16 << 0 << "6";
    // row deleted: every creation of an existing table and the addition fail
    QTest::newRow("version row deleted")
        << QStringList{config, timers, roster, payments,
                       "alter table TB_PaymentSet add PS_LASTPAYDAY text(18)"}
        << 22 << 5 << "6";
    QTest::newRow("non-numeric version")
        << QStringList{config,
                       timers,
                       roster,
                       payments,
                       "alter table TB_PaymentSet add PS_LASTPAYDAY text(18)",
                       version("x")}
        << 22 << 6 << "6";
    // version 4: the notices' table gets its two columns and index
    QTest::newRow("version 4") << QStringList{config,
                                              timers,
                                              roster,
                                              payments,
                                              "alter table TB_PaymentSet add PS_LASTPAYDAY text(18)",
                                              Notices::CreateTableSql().text(),
                                              version("4")}
                               << 10 << 0 << "6";
    QTest::newRow("version 7") << QStringList{config, timers, version("7")} << 1 << 0 << "7";
}

void TestDatabase::upgrades() {
    QFETCH(QStringList, setup);
    QFETCH(int, statementsSent);
    QFETCH(int, logLines);
    QFETCH(QString, version);

    TestWorld world;
    QVERIFY(TADOConnection::CreateDatabaseFile(world.path("Timer.mdb")));
    world.openDatabase(); // an empty file: the schema gets made, then replaced below
    for (const char* table :
         {"TB_CONFIG", "TB_TimerEvent", "TB_PaymentSet", "TB_MonthPaymentList", "TB_Notice", "TB_Refund"})
        world.exec(QStringLiteral("drop table ") + table);
    QFile::remove(TdmDataBase::LogFileName());
    for (const QString& sql : setup)
        world.exec(sql);
    world.takeStatements();

    world.openDatabase();
    QCOMPARE(world.takeStatements().size(), statementsSent);
    QCOMPARE(world.logLines().size(), logLines);
    QCOMPARE(versionOf(world), version);
    const QString lastPayDay = TestWorld::onServer() ? QStringLiteral("PS_LASTPAYDAY|character varying")
                                                     : QStringLiteral("PS_LASTPAYDAY|text(18)");
    QVERIFY(columnsOf(world, "TB_PaymentSet").join(',').contains(lastPayDay.left(19)) ||
            version == QStringLiteral("7"));
    if (QByteArray(QTest::currentDataTag()) == "version 2 without PS_LASTPAYDAY")
        QVERIFY(columnsOf(world, "TB_PaymentSet").contains(lastPayDay));
}

// A text with no statement in it (empty, or a comment) runs as nothing: SQLite prepares it to no
// statement, which its other calls do not take.
void TestDatabase::emptyStatementDoesNothing() {
    if (TestWorld::onServer()) QSKIP("the file's engine");
    TestWorld world;
    world.openDatabase();
    const qsizetype logLines = world.logLines().size();
    for (const char* text : {"", "  ", "-- nothing"}) {
        QVERIFY(dmDataBase->ProcessExecSQL(SqlText(text), false));
        TADOQuery query(dmDataBase->ADOConnection);
        QVERIFY(dmDataBase->OpenRead(query, SqlText(text)));
        QCOMPARE(query.RecordCount(), 0);
    }
    QCOMPARE(world.logLines().size(), logLines);
}

void TestDatabase::updateResultFlag() {
    TestWorld world;
    world.openDatabase();
    QFile::remove(TdmDataBase::LogFileName());
    const QString update =
        "Update TB_TimerEvent set TE_ENABLE = 0  Where TE_DATE = '20240310'  AND TE_Seq = 1 ";
    QVERIFY(dmDataBase->ProcessExecSQL(update, false));
    QVERIFY(world.logLines().isEmpty());
    QVERIFY(!dmDataBase->ProcessExecSQL(update, true));
    QCOMPARE(world.logLines().size(), 1);
    QVERIFY(world.logLines().first().endsWith("> DBError(UPDATE)" + update));
    world.exec("insert into TB_TimerEvent values('20240310', 1, 'a', '', '', 1)");
    QVERIFY(dmDataBase->ProcessExecSQL(update, true));
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void TestDatabase::lostConnectionMessage_data() {
    QTest::addColumn<QString>("engineMessage");
    QTest::addColumn<int>("boxesPerCall");
    QTest::newRow("plain failure") << "constraint failed" << 0;
    QTest::newRow("out of memory") << "out of memory" << 1;
    QTest::newRow("two texts, one box") << "out of memory, connection dead" << 1;
    QTest::newRow("Korean provider text") << "연결을 실패했습니다" << 1;
    QTest::newRow("SQLite's own") << "disk I/O error" << 1;
    QTest::newRow("case matters") << "Out Of Memory" << 0;
}

void TestDatabase::lostConnectionMessage() {
    QFETCH(QString, engineMessage);
    QFETCH(int, boxesPerCall);
    TestWorld world;
    world.openDatabase();
    QDir(world.path("Log")).removeRecursively();
    makeFailingTable(world, engineMessage);

    QVERIFY(!dmDataBase->ProcessExecSQL(QStringLiteral("insert into X values(1)"), false));
    QVERIFY(QDir(world.path("Log")).exists());
    QVERIFY(!dmDataBase->ProcessExecSQL(QStringLiteral("insert into X values(2)"), false));

    const QStringList log = world.logLines();
    QCOMPARE(log.size(), 2);
    QVERIFY(log.at(0).endsWith("> DBError(" + engineMessage + ")insert into X values(1)"));
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 2 * boxesPerCall);
    for (const auto& box : shown)
        QCOMPARE(box.text, LostConnection);
}

void TestDatabase::notADatabaseFileReportsTheConnectionText() {
    if (TestWorld::onServer()) QSKIP("the file's own failure");
    TestWorld world;
    QFile file(world.path("Timer.mdb"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("this is a plain text file, not a database\n").repeated(40));
    file.close();

    world.openDatabase();
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().text,
             "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + world.dir() +
                 "/Timer.mdb;Persist Security Info=True;Jet OLEDB:Database file is not a database");
    QVERIFY(world.takeStatements().isEmpty()); // no schema step runs
    // Later statements still fail quietly into the log, without crashing.
    QVERIFY(!storeTimerRow("20240310", "1", "a", "20240310090000", "20240310100000"));
}

// The folder "other.db;x" lies beside another program's SQLite file "other.db": the file is
// opened by its path, so nothing is written into that other file.
void TestDatabase::folderWithASemicolonHoldsItsOwnDatabase() {
    if (TestWorld::onServer()) QSKIP("the file's own path");
    TestWorld world;
    const QString other = world.path("other.db");
    {
        QVERIFY(TADOConnection::CreateDatabaseFile(other));
        TADOConnection connection;
        connection.SetEngine(std::make_unique<SqliteEngine>(other));
        connection.Open();
        connection.Execute(QStringLiteral("create table T(a)"), 10);
        connection.Execute(QStringLiteral("insert into T values ('theirs')"), 10);
    }
    QFile otherFile(other);
    QVERIFY(otherFile.open(QIODevice::ReadOnly));
    const QByteArray otherBytes = otherFile.readAll();
    otherFile.close();
    const QString programDir = world.path("other.db;x");
    QVERIFY(QDir().mkdir(programDir));
    ProgramDir::setOverride(programDir);

    world.openDatabase();
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    QCOMPARE(versionOf(world), QStringLiteral("6"));
    QCOMPARE(tableNames(world).join(','),
             QStringLiteral("TB_CONFIG,TB_MonthPaymentList,TB_Notice,TB_PaymentSet,TB_Refund,TB_TimerEvent"));
    QVERIFY(otherFile.open(QIODevice::ReadOnly));
    QCOMPARE(otherFile.readAll(), otherBytes);
    QCOMPARE(QDir(world.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"other.db", "other.db;x"}));
    QCOMPARE(QDir(programDir).entryList(QDir::Files), QStringList{"Timer.mdb"});
    // The connection text stays as it is given for the messages.
    QCOMPARE(dmDataBase->ADOConnection->ConnectionString,
             "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + programDir +
                 "/Timer.mdb;Persist Security Info=True;Jet OLEDB:Database ");
}

void TestDatabase::unquotedValuesMustBeDigits() {
    TestWorld world;
    world.openDatabase();
    world.takeStatements();
    QVERIFY(!TdmDBFunction::CancelTimerEvent("20240310", "1 or 1=1"));
    QVERIFY(world.takeStatements().isEmpty()); // never sent, nor the rest of its group on a server
    QVERIFY(world.logLines().last().contains("DBError(not a number: '1 or 1=1')Update TB_TimerEvent"));
}

void TestDatabase::quotesInValuesAreStoredIntact() {
    TestWorld world;
    world.openDatabase();
    QVERIFY(
        storeTimerRow("20240310", "1", "O'Brien '); drop table X; --", "20240310090000", "20240310100000"));
    QCOMPARE(world.rows("select TE_NAME from TB_TimerEvent"), QStringList{"O'Brien '); drop table X; --"});
}

void TestDatabase::timerEventStatements() {
    TestWorld world;
    world.openDatabase();
    world.takeStatements();
    int no = 7;
    QVERIFY(TdmDBFunction::StoreTimerEvent("20240310", no, "김철수", "20240310090000", "20240310100000"));
    QVERIFY(TdmDBFunction::CancelTimerEvent("20240310", "7"));
    const QStringList statements = world.takeStatements();
    // The file takes the original's statements; a server numbers the timer in its insert.
    if (!TestWorld::onServer())
        QVERIFY2(statements.contains("Insert Into TB_TimerEvent ( TE_DATE, TE_Seq, TE_NAME, TE_STARTTIME, "
                                     "TE_ENDTIME, TE_ENABLE)  VALUES('20240310', 7, "
                                     "'김철수','20240310090000','20240310100000',1) "),
                 qPrintable(statements.join('\n')));
    QVERIFY2(statements.contains("Update TB_TimerEvent set TE_ENABLE = 0  Where TE_DATE = '20240310'  AND "
                                 "TE_Seq = 7 "),
             qPrintable(statements.join('\n')));
    QCOMPARE(world.rows("select TE_ENABLE from TB_TimerEvent"), QStringList{"0"});
    // A duplicate key fails and is logged.
    QVERIFY(!storeTimerRow("20240310", "7", "b", "20240310090000", "20240310100000"));
    QVERIFY(world.logLines().last().contains("DBError(" + duplicateKeyMessage()));
}

void TestDatabase::logLineFormat() {
    TestWorld world;
    world.setNow(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123)));
    const QString file = world.path("Deeper/DB20240305.log");
    WriteLogFile(file, "첫째");
    WriteLogFile(file, "second");
    QFile log(file);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(log.readAll()),
             QStringLiteral("2024-03-05 14:07:09:123> 첫째\r\n2024-03-05 14:07:09:123> second\r\n"));
}

void TestDatabase::unwritableLogFolderLosesOnlyTheLine() {
    TestWorld world;
    world.openDatabase();
    QDir(world.path("Log")).removeRecursively();
    QFile blocker(world.path("Log")); // a file where the folder should be
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!TdmDBFunction::CancelTimerEvent("20240310", "x"));
    QVERIFY(storeTimerRow("20240310", "1", "a", "20240310090000", "20240310100000"));
    QCOMPARE(world.rows("select count(*) from TB_TimerEvent"), QStringList{"1"});
}

void TestDatabase::unicodeLiteralIsAccepted() {
    TestWorld world;
    world.openDatabase();
    QVERIFY(TdmDBFunction::UpdateConfig("COMMON", "TABLE_VER", "CO_CONFIGDETAIL", "버전 N'정보'"));
    QCOMPARE(world.rows("select CO_CONFIGDETAIL from TB_CONFIG"), QStringList{"버전 N'정보'"});
    QVERIFY(TdmDBFunction::UpdateConfig("COMMON", "TABLE_VER", "co_configdetail", "x"));
    QCOMPARE(
        world.takeStatements().last(),
        "Update TB_CONFIG set co_configdetail = 'x'  Where CO_CONFIGGROUP = 'COMMON'  AND CO_CONFIGCODE = "
        "'TABLE_VER' ");
}

namespace {

const QString InsertSecondTimer =
    QStringLiteral("Insert Into TB_TimerEvent (TE_DATE, TE_Seq, TE_NAME) VALUES('20240310', 2, 'b')");

} // namespace

// A window starts reading its first list while it builds its widgets; the list then holds what
// the same query sent at the moment it is read would give.
void TestDatabase::readStartedAheadSeesWhatCameBetween_data() {
    QTest::addColumn<QStringList>("between"); // statements sent after the read was started
    QTest::addColumn<QStringList>("names");
    QTest::newRow("nothing") << QStringList() << QStringList{"a"};
    QTest::newRow("a write") << QStringList{InsertSecondTimer} << QStringList{"a", "b"};
    QTest::newRow("another read, then a write")
        << QStringList{"select TE_Seq from TB_TimerEvent", InsertSecondTimer} << QStringList{"a", "b"};
}

void TestDatabase::readStartedAheadSeesWhatCameBetween() {
    QFETCH(QStringList, between);
    QFETCH(QStringList, names);
    TestWorld world;
    world.openDatabase();
    world.exec("Insert Into TB_TimerEvent (TE_DATE, TE_Seq, TE_NAME) VALUES('20240310', 1, 'a')");
    const QString listed = QStringLiteral("select TE_NAME from TB_TimerEvent order by TE_Seq");
    dmDataBase->ADOConnection->Prefetch(SqlText(listed));
    for (const QString& sql : between)
        sql.startsWith(QLatin1String("select")) ? void(world.rows(sql)) : world.exec(sql);
    QCOMPARE(world.rows(listed), names);
    // Taken once: the next query of that text is run again.
    world.exec("Insert Into TB_TimerEvent (TE_DATE, TE_Seq, TE_NAME) VALUES('20240310', 3, 'c')");
    QCOMPARE(world.rows(listed), names + QStringList{"c"});
}

void TestDatabase::readStartedAheadGivesItsError() {
    TestWorld world;
    world.openDatabase();
    const QString missing = QStringLiteral("select TE_NAME from TB_Missing");
    dmDataBase->ADOConnection->Prefetch(SqlText(missing));
    TADOQuery query(dmDataBase->ADOConnection);
    query.SetSQL(missing);
    try {
        query.Open();
        QFAIL("a read of a missing table gave rows");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.Statement, missing);
        QVERIFY2(e.Message.contains(QLatin1String("tb_missing"), Qt::CaseInsensitive), qPrintable(e.Message));
    }
}

// Every kind of value the file can hold reads as the text QString::fromUtf8 makes of SQLite's own
// text, also as a view read into a buffer that held a longer text before.
void TestDatabase::fieldsReadAsTheFileHoldsThem_data() {
    QTest::addColumn<QString>("value"); // an SQL expression
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<QString>("text");
    const auto text = [](const char* utf8) { return QString::fromUtf8(utf8); };
    QTest::newRow("null") << "NULL" << true << QString();
    QTest::newRow("empty text") << "''" << false << "";
    QTest::newRow("empty blob") << "X''" << false << "";
    QTest::newRow("number") << "42" << false << "42";
    QTest::newRow("smallest number") << "-9223372036854775807 - 1" << false << "-9223372036854775808";
    QTest::newRow("fraction") << "1.5" << false << "1.5";
    QTest::newRow("digits as text") << "'007'" << false << "007";
    QTest::newRow("Korean") << "'김철수 반'" << false << "김철수 반";
    // Octal escapes: a hexadecimal one would run on into the letter after it.
    QTest::newRow("not UTF-8") << "CAST(X'41FF42C0' AS TEXT)" << false << text("A\377B\300");
    QTest::newRow("cut sequence") << "CAST(X'41EAB9' AS TEXT)" << false << text("A\352\271");
    QTest::newRow("byte-order mark") << "CAST(X'EFBBBF41' AS TEXT)" << false << text("\357\273\277A");
    QTest::newRow("byte-order mark inside")
        << "CAST(X'41EFBBBF42' AS TEXT)" << false << text("A\357\273\277B");
    QTest::newRow("nul inside") << "CAST(X'410042' AS TEXT)" << false << QStringView(u"A\0B", 3).toString();
}

void TestDatabase::fieldsReadAsTheFileHoldsThem() {
    if (TestWorld::onServer()) QSKIP("the server holds no text that is not UTF-8, nor blobs as text");
    QFETCH(QString, value);
    QFETCH(bool, isNull);
    QFETCH(QString, text);
    TestWorld world;
    world.openDatabase();
    TADOQuery query(dmDataBase->ADOConnection);
    query.SetSQL("select 'a longer text before it', " + value);
    query.Open();
    QCOMPARE(query.RecordCount(), 1);
    const TField field = query.Field(1);
    QCOMPARE(field.IsNull(), isNull);
    QCOMPARE(field.AsString(), text);
    QCOMPARE(field.AsString().isNull(), isNull);
    QString buffer;
    query.Field(0).AsView(buffer);
    const QStringView view = field.AsView(buffer);
    QCOMPARE(view.toString(), text);
    QCOMPARE(view.isNull(), isNull);
}

void TestDatabase::startedBatchEndsAsAnEvent_data() {
    QTest::addColumn<bool>("contextKept");
    QTest::newRow("its window kept") << true;
    QTest::newRow("its window gone meanwhile") << false;
}

// A batch started returns at once; its end comes as an event, so it comes while a handler waits in
// a loop of its own. Its failure is told even when the window that started it is gone.
void TestDatabase::startedBatchEndsAsAnEvent() {
    QFETCH(bool, contextKept);
    TestWorld w;
    w.openDatabase();
    auto context = std::make_unique<QObject>();
    const qsizetype logged = w.logLines().size();
    std::atomic<bool> release{false};
    const std::shared_ptr<void> released(nullptr, [&](void*) { release = true; }); // however the test ends
    bool ended = false, endedInsideLoop = false, loopRunning = false;
    QEventLoop handlerLoop;
    dmDataBase->StartBatch(
        [&](TdmDataBase::Failures& failures) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            dmDataBase->RunGroups({{SqlText("insert into TB_NoSuchTable values (1)")}}, failures);
        },
        context.get(),
        [&] {
            ended = true;
            endedInsideLoop = loopRunning;
            handlerLoop.quit();
        });
    QVERIFY(!ended);
    QCOMPARE(w.logLines().size(), logged);
    if (!contextKept) context.reset();
    QTimer::singleShot(0, [&] {
        loopRunning = true;
        release = true;
        QTimer::singleShot(contextKept ? 10000 : 200, &handlerLoop,
                           &QEventLoop::quit); // only an end quits it sooner
        handlerLoop.exec();
        loopRunning = false;
    });
    QTRY_COMPARE(w.logLines().size(), logged + 1);
    QVERIFY(w.logLines().back().contains("TB_NoSuchTable"));
    QCOMPARE(ended, contextKept);
    QCOMPARE(endedInsideLoop, contextKept);
}

QTEST_MAIN(TestDatabase)
#include "tst_database.moc"
