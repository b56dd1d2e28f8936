#include "MainWindowWorld.h"
#include "TestMain.h"

#include "app/uMessage.h"
#include "data/uDBFunction.h"
#include "data/uDataBase.h"
#include "grid/TAdvStringGrid.h"
#include "notice/NoticeSender.h"
#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>
#include <functional>
#include <libpq-fe.h>

// Several desks on one PostgreSQL server. Runs only against a server (ACADEMY_TEST_POSTGRES); the
// cases that stop or pause a server start a cluster of their own (ACADEMY_TEST_CLUSTER_SCRIPT).
namespace {

const QString LostConnection =
    QStringLiteral("데이터 베이스 연결이 끊어 졌습니다.프로그램을 재시작 하셔야 합니다");

// Another desk: a connection of its own to the same database.
class OtherDesk {
public:
    explicit OtherDesk(const QString& connectionText)
        : m_conn(PQconnectdb(connectionText.toUtf8().constData())) {}
    ~OtherDesk() { PQfinish(m_conn); }
    // The first value of a query's first row; empty when it fails.
    QString value(const QString& sql) {
        PGresult* result = PQexec(m_conn, sql.toUtf8().constData());
        const QString first = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0
                                  ? QString::fromUtf8(PQgetvalue(result, 0, 0))
                                  : QString();
        PQclear(result);
        return first;
    }
    bool exec(const QString& sql) {
        PGresult* result = PQexec(m_conn, sql.toUtf8().constData());
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        if (!ok) qWarning().noquote() << "other desk:" << PQerrorMessage(m_conn) << sql;
        PQclear(result);
        return ok;
    }

private:
    PGconn* m_conn;
};

// A throw-away cluster of the test's own, to stop and pause.
class OwnCluster {
public:
    OwnCluster()
        : m_dir(QStringLiteral("/tmp/academy-own-%1").arg(QCoreApplication::applicationPid())) {
        m_started = run("start");
    }
    ~OwnCluster() { run("stop"); }
    bool started() const { return m_started; }
    QString connectionText() const { return "host=" + m_dir + " user=academy dbname=postgres"; }
    bool run(const char* action) {
        return QProcess::execute(QStringLiteral("bash"), {qEnvironmentVariable("ACADEMY_TEST_CLUSTER_SCRIPT"),
                                                          QString::fromLatin1(action), m_dir}) == 0;
    }

private:
    QString m_dir;
    bool m_started = false;
};

QStringList noticesShown() {
    QStringList texts;
    for (const auto& box : MessageBoxes::takeShown())
        texts << box.text;
    return texts;
}

// The benchmark (scripts/bench) names a file of figures, one JSON object a line, for its table.
void appendBenchmarkFigures(int aDesks, const QJsonObject& aTotal) {
    QFile file(qEnvironmentVariable("ACADEMY_BENCH_FIGURES"));
    if (file.fileName().isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    const QString desks = QStringLiteral("%1 desks at once on one server: ").arg(aDesks);
    const auto line = [&](const QString& name, const QString& unit, int value, const QString& note,
                          bool mustBeZero) {
        QJsonObject figure{{"figure", desks + name}, {"unit", unit}, {"ours", value}, {"note", note}};
        if (mustBeZero) figure.insert("max", 0);
        file.write(QJsonDocument(figure).toJson(QJsonDocument::Compact) + '\n');
    };
    line("operations", "ops", aTotal["operations"].toInt(), "students added, payments, cancels, timers",
         false);
    line("conflicts retried", "retries", aTotal["conflictsRetried"].toInt(),
         "a number another desk took first, taken again unseen", false);
    line("failures", "ops", aTotal["failures"].toInt() + aTotal["duplicateKeysLogged"].toInt(),
         "operations not stored, duplicate keys logged", true);
}

int gridRowOf(const TForm1& form, const QString& name) {
    for (int row = 1; row < form.sg_list->RowCount(); ++row)
        if (form.sg_list->Cells(0, row) == name) return row;
    return -1;
}

} // namespace

class TestServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void otherDesksTimersAppearAndGo();
    void numberTakenMeanwhileIsTakenAgain_data();
    void numberTakenMeanwhileIsTakenAgain();
    void desksAtOnceKeepEverythingWhole();
    void desksPayingAtOnceTakeEachNumberOnce();
    void desksRefundingAtOnceRecordOneRefund();
    void batchCutMidwayKeepsEachStudentWhole_data();
    void batchCutMidwayKeepsEachStudentWhole();
    void lostServerOneMessageThenReconnects();
    void serverAwayAtStartGetsSchemaWhenBack_data();
    void serverAwayAtStartGetsSchemaWhenBack();
    void timerSetWhileServerAwayKeepsCounting();
    void timersSetWhileServerAwayAreStoredWhenBack();
    void silentServerIsGivenUpWithinSeconds();
    void outageLoggedOnceGoneAndOnceBack_data();
    void outageLoggedOnceGoneAndOnceBack();
    void noticeSenderLogsAnOutageOnceGoneAndOnceBack();
    void pausedServerFreezesNothing();
};

// The desks the cases above start as programs of their own ("tst_server stressDesk"); a plain run
// leaves them out.
class ServerDesks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stressDesk();
    void payingDesk();
    void refundingDesk();
    void batchDesk();
};

void TestServer::initTestCase() {
    if (!TestWorld::onServer()) QSKIP("needs a PostgreSQL server");
}

void TestServer::otherDesksTimersAppearAndGo() {
    MainWindowWorld w;
    OtherDesk other(w.world.serverConnectionText());
    QElapsedTimer shown;
    shown.start();
    QVERIFY(other.exec("insert into TB_TimerEvent values('20240310', 5, '다른책상', '20240310090000', "
                       "'20240310100000', 1); NOTIFY academy_timers"));
    QTRY_VERIFY_WITH_TIMEOUT(gridRowOf(*w.form, "다른책상") > 0, 2000);
    QVERIFY(shown.elapsed() < 2000);
    QCOMPARE(w.form->Timers().back().key, QStringLiteral("5"));

    // a timer set here takes the number after the other desk's
    w.setTimer("여기", "30");
    QCOMPARE(w.form->Timers().back().key, QStringLiteral("6"));
    QCOMPARE(w.world.rows("select TE_Seq, TE_NAME from TB_TimerEvent order by TE_Seq"),
             QStringList({"5|다른책상", "6|여기"}));

    shown.restart();
    QVERIFY(other.exec("update TB_TimerEvent set TE_ENABLE = 0 where TE_Seq = 5; NOTIFY academy_timers"));
    QTRY_VERIFY_WITH_TIMEOUT(gridRowOf(*w.form, "다른책상") < 0, 2000);
    QVERIFY(shown.elapsed() < 2000);
    QCOMPARE(w.form->Timers().size(), size_t(1));
    QVERIFY(gridRowOf(*w.form, "여기") > 0);
    QVERIFY(noticesShown().isEmpty());
}

// Another program, which takes no lock of the desks', holds number 1 uncommitted while this desk
// takes the next number, which it reads as 1 as well: its insert waits, fails on the key when the
// other program commits, and the whole transaction runs again with number 2. The operator sees
// nothing of it.
void TestServer::numberTakenMeanwhileIsTakenAgain_data() {
    QTest::addColumn<QString>("otherInsert");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("check");
    QTest::newRow("student") << "insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_STATE) values (8, '다른', 1)"
                             << "9|새학생"
                             << "select PS_SEQ, PS_NAME from TB_PaymentSet where PS_SEQ > 8";
    QTest::newRow("payment") << "insert into TB_MonthPaymentList values ('202403', 1, 9, '20240309', 1, 5)"
                             << "2|7|202403"
                             << "select a.MP_SEQ, a.PS_SEQ, b.PS_LASTPAYMONTH from "
                                "TB_MonthPaymentList a join TB_PaymentSet b on a.PS_SEQ = b.PS_SEQ";
    QTest::newRow("checked payments")
        << "insert into TB_MonthPaymentList values ('202403', 1, 9, '20240309', 1, 5)"
        << "2|7|202403"
        << "select a.MP_SEQ, a.PS_SEQ, b.PS_LASTPAYMONTH from "
           "TB_MonthPaymentList a join TB_PaymentSet b on a.PS_SEQ = b.PS_SEQ";
    QTest::newRow("timer") << "insert into TB_TimerEvent values ('20240310', 1, '다른', '', '', 1)"
                           << "2|여기"
                           << "select TE_Seq, TE_NAME from TB_TimerEvent where TE_Seq > 1";
}

void TestServer::numberTakenMeanwhileIsTakenAgain() {
    QFETCH(QString, otherInsert);
    QFETCH(QString, stored);
    QFETCH(QString, check);
    TestWorld world;
    world.openDatabase();
    world.exec("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_AMT, PS_STATE) values (7, '학생', 100, 1)");
    QFile::remove(TdmDataBase::LogFileName());
    OtherDesk other(world.serverConnectionText());
    QVERIFY(other.exec("BEGIN"));
    QVERIFY(other.exec(otherInsert));
    QTimer::singleShot(500, [&] { other.exec("COMMIT"); });
    const int retriedBefore = dmDataBase->ConflictsRetried();

    const QByteArray tag = QTest::currentDataTag();
    bool ok = false;
    int timerNo = 1;
    if (tag == "student")
        ok = TdmDBFunction::AddPaymentSet("새학생", "5", "100", "", "");
    else if (tag == "payment")
        ok = payTuition("202403", "7", QDate(2024, 3, 10));
    else if (tag == "checked payments")
        ok = dmDataBase->ProcessBatch(TdmDBFunction::MonthPayments("202403", {"7"}, QDate(2024, 3, 10)))
                 .front() == TdmDBFunction::PaymentResult::Stored;
    else
        ok = TdmDBFunction::StoreTimerEvent("20240310", timerNo, "여기", "20240310090000", "20240310100000");
    QVERIFY(ok);
    QCOMPARE(dmDataBase->ConflictsRetried(), retriedBefore + 1);
    QCOMPARE(world.rows(check), QStringList{stored});
    if (tag == "timer") QCOMPARE(timerNo, 2);
    QVERIFY(world.logLines().isEmpty());
    QVERIFY(noticesShown().isEmpty());
}

// Three desks (processes of their own) at once add students, pay, cancel and set timers on one
// server: no duplicate key reaches anyone, every operation is whole or reported, totals add up.
void TestServer::desksAtOnceKeepEverythingWhole() {
    constexpr int Desks = 3;
    TestWorld world;
    world.openDatabase();
    for (int student = 1; student <= 5; ++student)
        QVERIFY(TdmDBFunction::AddPaymentSet(QStringLiteral("처음%1").arg(student), "5", "100", "", ""));
    std::vector<std::unique_ptr<QProcess>> desks;
    for (int desk = 0; desk < Desks; ++desk) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ACADEMY_STRESS_SERVER", world.serverConnectionText());
        env.insert("ACADEMY_STRESS_DESK", QString::number(desk));
        process->setProcessEnvironment(env);
        process->start(QCoreApplication::applicationFilePath(), {"stressDesk"});
        desks.push_back(std::move(process));
    }
    QJsonObject total;
    for (auto& process : desks) {
        QVERIFY(process->waitForFinished(120000));
        QCOMPARE(process->exitCode(), 0);
        const QByteArray out = process->readAllStandardOutput();
        const int start = out.indexOf("STRESS ");
        QVERIFY2(start >= 0, out.constData());
        const QJsonObject figures =
            QJsonDocument::fromJson(out.mid(start + 7, out.indexOf('\n', start) - start - 7)).object();
        for (auto it = figures.begin(); it != figures.end(); ++it)
            total[it.key()] = total[it.key()].toInt() + it.value().toInt();
    }
    qInfo().noquote() << "desks" << Desks << QJsonDocument(total).toJson(QJsonDocument::Compact);
    appendBenchmarkFigures(Desks, total);
    QCOMPARE(total["failures"].toInt(), 0);
    QCOMPARE(total["duplicateKeysLogged"].toInt(), 0);
    QCOMPARE(total["boxes"].toInt(), 0);
    QCOMPARE(world.rows("select count(*) from TB_PaymentSet"),
             QStringList{QString::number(5 + total["studentsAdded"].toInt())});
    QCOMPARE(world.rows("select count(*) from TB_TimerEvent"),
             QStringList{QString::number(total["timersSet"].toInt())});
    QCOMPARE(world.rows("select count(*) from TB_MonthPaymentList"),
             QStringList{QString::number(total["paid"].toInt() - total["cancelled"].toInt())});
    // a student has a payment of the month exactly when the roster says the month is paid
    QCOMPARE(
        world.rows("select count(*) from TB_PaymentSet s where ((select count(*) from TB_MonthPaymentList p "
                   "where p.PS_SEQ = s.PS_SEQ) > 0) <> (coalesce(s.PS_LASTPAYMONTH, '') = '202403')"),
        QStringList{"0"});
}

// One desk of the stress run above, started by it; skipped otherwise.
void ServerDesks::stressDesk() {
    const QString server = qEnvironmentVariable("ACADEMY_STRESS_SERVER");
    if (server.isEmpty()) QSKIP("one desk of desksAtOnceKeepEverythingWhole");
    constexpr int Operations = 80;
    const int desk = qEnvironmentVariableIntValue("ACADEMY_STRESS_DESK");
    TestWorld world;
    world.useServer(server);
    world.openDatabase();
    QRandomGenerator random(quint32(desk + 1));
    QJsonObject figures;
    const auto count = [&](const char* name, bool ok) {
        if (ok) figures[name] = figures[name].toInt() + 1;
        if (!ok) figures["failures"] = figures["failures"].toInt() + 1;
    };
    int timerNo = 0;
    for (int i = 0; i < Operations; ++i) {
        const QString student = world.rows("select max(PS_SEQ) from TB_PaymentSet").value(0);
        const QString someone = QString::number(1 + random.bounded(student.toInt()));
        // a few checked students at once, as the collection window sends them
        QStringList some{someone};
        while (random.bounded(2) == 1 && some.size() < 3)
            some << QString::number(1 + random.bounded(student.toInt()));
        switch (random.bounded(4)) {
        case 0:
            count("studentsAdded", TdmDBFunction::AddPaymentSet(QStringLiteral("책상%1-%2").arg(desk).arg(i),
                                                                "5", "100", "", ""));
            break;
        case 1:
            for (const auto result :
                 dmDataBase->ProcessBatch(TdmDBFunction::MonthPayments("202403", some, QDate(2024, 3, 10))))
                count("paid", result == TdmDBFunction::PaymentResult::Stored);
            break;
        case 2:
            for (const auto result : dmDataBase->ProcessBatch(TdmDBFunction::LastMonthPaymentCancels(some)))
                if (result != TdmDBFunction::CancelResult::NoPayment)
                    count("cancelled", result == TdmDBFunction::CancelResult::Cancelled);
            break;
        default:
            ++timerNo;
            count("timersSet", TdmDBFunction::StoreTimerEvent("20240310", timerNo, "책상", "20240310090000",
                                                              "20240310100000"));
        }
    }
    figures["operations"] = Operations;
    figures["conflictsRetried"] = dmDataBase->ConflictsRetried();
    figures["duplicateKeysLogged"] = int(world.logLines().filter("duplicate key").size());
    figures["boxes"] = int(MessageBoxes::takeShown().size());
    printf("STRESS %s\n", QJsonDocument(figures).toJson(QJsonDocument::Compact).constData());
    fflush(stdout);
}

// Three desks (processes of their own) pay one month for 200 students each at full speed, one
// student at a time, by the collection window's single payment and by its batch in turn: every
// payment is stored once, the month's numbers run from 1 without a gap, and no desk lost a number
// to another and had to try again.
void TestServer::desksPayingAtOnceTakeEachNumberOnce() {
    constexpr int Desks = 3;
    constexpr int Students = 200;
    TestWorld world;
    world.openDatabase();
    world.exec(
        QStringLiteral("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_STATE) select g, "
                       "'학생' || g, 5, 100, 1 from generate_series(1, %1) g")
            .arg(Desks * Students));
    std::vector<std::unique_ptr<QProcess>> desks;
    for (int desk = 0; desk < Desks; ++desk) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ACADEMY_PAYING_SERVER", world.serverConnectionText());
        env.insert("ACADEMY_PAYING_STUDENTS",
                   QStringLiteral("%1-%2").arg(desk * Students + 1).arg((desk + 1) * Students));
        process->setProcessEnvironment(env);
        process->start(QCoreApplication::applicationFilePath(), {"payingDesk"});
        desks.push_back(std::move(process));
    }
    QJsonObject total;
    for (auto& process : desks) {
        QVERIFY(process->waitForFinished(180000));
        QCOMPARE(process->exitCode(), 0);
        const QByteArray out = process->readAllStandardOutput();
        const int start = out.indexOf("PAYING ");
        QVERIFY2(start >= 0, out.constData());
        const QJsonObject figures =
            QJsonDocument::fromJson(out.mid(start + 7, out.indexOf('\n', start) - start - 7)).object();
        for (auto it = figures.begin(); it != figures.end(); ++it)
            total[it.key()] = total[it.key()].toInt() + it.value().toInt();
    }
    qInfo().noquote() << "paying desks" << QJsonDocument(total).toJson(QJsonDocument::Compact);
    QCOMPARE(total["paid"].toInt(), Desks * Students);
    QCOMPARE(total["failures"].toInt(), 0);
    QCOMPARE(total["logLines"].toInt(), 0);
    QCOMPARE(total["conflictsRetried"].toInt(), 0);
    const QString all = QString::number(Desks * Students);
    QCOMPARE(world.rows(
                 "select count(*), count(distinct MP_SEQ), min(MP_SEQ), max(MP_SEQ), count(distinct PS_SEQ) "
                 "from TB_MonthPaymentList where MP_MONTH = '202403'"),
             QStringList{QStringList({all, all, "1", all, all}).join('|')});
    QCOMPARE(world.rows("select count(*) from TB_MonthPaymentList"), QStringList{all});
    QCOMPARE(world.rows("select count(*) from TB_PaymentSet where PS_LASTPAYMONTH = '202403'"),
             QStringList{all});
}

// Two desks record the refund of the same student's month at once (both held at the student's row
// until both wait): one refund is stored, the other desk is told it was recorded already.
void TestServer::desksRefundingAtOnceRecordOneRefund() {
    TestWorld world;
    world.openDatabase();
    world.exec(
        "insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_STATE) values (1, '홍길동', 10, "
        "150000, 1)");
    world.exec(
        "insert into TB_MonthPaymentList (MP_MONTH, MP_SEQ, PS_SEQ, MP_PAYDAY, MP_STATE, MP_AMT) values "
        "('202604', 1, 1, '20260405', 1, 150000)");
    OtherDesk holder(world.serverConnectionText());
    QVERIFY(holder.exec("BEGIN"));
    QCOMPARE(holder.value("select PS_SEQ from TB_PaymentSet where PS_SEQ = 1 for update"),
             QStringLiteral("1"));
    std::vector<std::unique_ptr<QProcess>> desks;
    for (int desk = 0; desk < 2; ++desk) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ACADEMY_REFUND_SERVER", world.serverConnectionText());
        process->setProcessEnvironment(env);
        process->start(QCoreApplication::applicationFilePath(), {"refundingDesk"});
        desks.push_back(std::move(process));
    }
    OtherDesk watcher(world.serverConnectionText());
    QTRY_VERIFY_WITH_TIMEOUT(watcher.value("select count(*) from pg_locks where not granted") == "2", 30000);
    QVERIFY(holder.exec("COMMIT"));
    QStringList results;
    for (auto& process : desks) {
        QVERIFY(process->waitForFinished(60000));
        const QByteArray out = process->readAllStandardOutput();
        const int start = out.indexOf("REFUND ");
        QVERIFY2(start >= 0, out.constData());
        results << QString::fromUtf8(out.mid(start + 7, out.indexOf('\n', start) - start - 7));
    }
    results.sort();
    QCOMPARE(results, (QStringList{"already recorded", "stored"}));
    QCOMPARE(world.rows("select count(*) from TB_Refund"), QStringList{"1"});
}

// One desk of the run above, started by it; skipped otherwise.
void ServerDesks::refundingDesk() {
    const QString server = qEnvironmentVariable("ACADEMY_REFUND_SERVER");
    if (server.isEmpty()) QSKIP("a desk of desksRefundingAtOnceRecordOneRefund");
    TestWorld world;
    world.useServer(server);
    world.setNow(QDateTime(QDate(2026, 4, 20), QTime(15, 0)));
    world.openDatabase();
    QList<TdmDBFunction::OpenPayment> open;
    QVERIFY(TdmDBFunction::ReadOpenPayments("1", 8, open));
    QCOMPARE(open.size(), 1);
    Refunds::Record record{open.front().month,          open.front().seq,   open.front().paid,
                           RefundRule::Reason::Learner, QDate(2026, 4, 20), 100000};
    record.paid.lessonsPassed = 2;
    QString message;
    const TdmDBFunction::RefundResult result = TdmDBFunction::StoreRefunds("1", {record}, message);
    printf("REFUND %s\n", result == TdmDBFunction::RefundResult::Stored            ? "stored"
                          : result == TdmDBFunction::RefundResult::AlreadyRecorded ? "already recorded"
                                                                                   : "failed");
    fflush(stdout);
}

// One desk of the run above, started by it; skipped otherwise.
void ServerDesks::payingDesk() {
    const QString server = qEnvironmentVariable("ACADEMY_PAYING_SERVER");
    if (server.isEmpty()) QSKIP("one desk of desksPayingAtOnceTakeEachNumberOnce");
    const QStringList range = qEnvironmentVariable("ACADEMY_PAYING_STUDENTS").split('-');
    TestWorld world;
    world.useServer(server);
    world.openDatabase();
    const int logLines = int(world.logLines().size());
    QJsonObject figures{{"paid", 0}, {"failures", 0}};
    const auto count = [&](bool ok) {
        const char* name = ok ? "paid" : "failures";
        figures[name] = figures[name].toInt() + 1;
    };
    for (int student = range.value(0).toInt(); student <= range.value(1).toInt(); ++student) {
        const QString no = QString::number(student);
        if (student % 2)
            count(payTuition("202403", no, QDate(2024, 3, 10)));
        else
            count(dmDataBase->ProcessBatch(TdmDBFunction::MonthPayments("202403", {no}, QDate(2024, 3, 10)))
                      .front() == TdmDBFunction::PaymentResult::Stored);
    }
    figures["conflictsRetried"] = dmDataBase->ConflictsRetried();
    figures["logLines"] = int(world.logLines().size()) - logLines;
    printf("PAYING %s\n", QJsonDocument(figures).toJson(QJsonDocument::Compact).constData());
    fflush(stdout);
}

// A payment of 30 checked students is cut at the 16th, which another desk holds: by a restart of
// the server, or by the desk killed (SIGKILL). Each student's payment is a transaction of its own:
// the students before the cut are paid whole (numbers in list order), the rest not at all, and no
// student has a payment without its last paid month or the other way round.
void TestServer::batchCutMidwayKeepsEachStudentWhole_data() {
    QTest::addColumn<bool>("killDesk");
    QTest::newRow("server restarted") << false;
    QTest::newRow("desk killed") << true;
}

void TestServer::batchCutMidwayKeepsEachStudentWhole() {
    QFETCH(bool, killDesk);
    OwnCluster cluster;
    QVERIFY(cluster.started());
    TestWorld world;
    world.useServer(cluster.connectionText());
    world.openDatabase();
    world.exec(
        "insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_STATE) select g, '학생' || g, 5, "
        "100, 1 from generate_series(1, 30) g");
    QFile::remove(TdmDataBase::LogFileName());
    OtherDesk other(cluster.connectionText());
    QVERIFY(other.exec("BEGIN"));
    QVERIFY(other.exec("update TB_PaymentSet set PS_NAME = PS_NAME where PS_SEQ = 16"));
    // Across the restart the lock is held by a prepared transaction, which no connection's end
    // lets go: a shut-down that ended the holder's connection first would let the batch store one more.
    if (!killDesk) QVERIFY(other.exec("PREPARE TRANSACTION 'hold'"));
    OtherDesk watcher(cluster.connectionText());
    const auto waitForBlockedBatch = [&] {
        QTRY_VERIFY_WITH_TIMEOUT(watcher.value("select count(*) from pg_locks where not granted") == "1",
                                 10000);
    };
    if (killDesk) {
        QProcess desk;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ACADEMY_BATCH_SERVER", cluster.connectionText());
        desk.setProcessEnvironment(env);
        desk.start(QCoreApplication::applicationFilePath(), {"batchDesk"});
        waitForBlockedBatch();
        desk.kill();
        QVERIFY(desk.waitForFinished());
        QVERIFY(other.exec("COMMIT"));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.value("select count(*) from pg_stat_activity where state = 'active' "
                                               "and pid <> pg_backend_pid()") == "0",
                                 10000);
    } else {
        QTimer::singleShot(0, [&] {
            waitForBlockedBatch();
            cluster.run("down");
        });
        QStringList keys;
        for (int student = 1; student <= 30; ++student)
            keys << QString::number(student);
        const auto results =
            dmDataBase->ProcessBatch(TdmDBFunction::MonthPayments("202403", keys, QDate(2024, 3, 10)));
        for (size_t i = 0; i < results.size(); ++i)
            QCOMPARE(results[i] == TdmDBFunction::PaymentResult::Stored, i < 15);
        QCOMPARE(noticesShown(), QStringList{LostConnection});
        QCOMPARE(world.logLines().size(), 15);
        QVERIFY(cluster.run("up"));
        QTest::qWait(2100); // a connection is tried again at most every two seconds
    }
    const QStringList paid = world.rows("select string_agg(PS_SEQ || ':' || MP_SEQ, ',' order by PS_SEQ) "
                                        "from TB_MonthPaymentList");
    const int count = world.rows("select count(*) from TB_MonthPaymentList").value(0).toInt();
    QStringList prefix;
    for (int student = 1; student <= count; ++student)
        prefix << QStringLiteral("%1:%1").arg(student);
    QCOMPARE(paid, QStringList{prefix.join(',')});
    if (killDesk)
        QVERIFY2(count >= 15, qPrintable(QString::number(count)));
    else
        QCOMPARE(count, 15);
    QCOMPARE(
        world.rows("select count(*) from TB_PaymentSet where (PS_LASTPAYMONTH = '202403') <> "
                   "(PS_SEQ in (select PS_SEQ from TB_MonthPaymentList)) or (PS_LASTPAYMONTH is null) <> "
                   "(PS_SEQ not in (select PS_SEQ from TB_MonthPaymentList))"),
        QStringList{"0"});
}

// The desk of the case above that is killed, started by it; skipped otherwise.
void ServerDesks::batchDesk() {
    const QString server = qEnvironmentVariable("ACADEMY_BATCH_SERVER");
    if (server.isEmpty()) QSKIP("the desk of batchCutMidwayKeepsEachStudentWhole");
    TestWorld world;
    world.useServer(server);
    world.openDatabase();
    QStringList keys;
    for (int student = 1; student <= 30; ++student)
        keys << QString::number(student);
    dmDataBase->ProcessBatch(TdmDBFunction::MonthPayments("202403", keys, QDate(2024, 3, 10)));
}

// The server stops in the middle of work: one message, every failed statement logged, and the
// first statement after it is back works without restarting the program.
void TestServer::lostServerOneMessageThenReconnects() {
    OwnCluster cluster;
    QVERIFY(cluster.started());
    TestWorld world;
    world.useServer(cluster.connectionText());
    world.openDatabase();
    QVERIFY(storeTimerRow("20240310", "1", "앞", "20240310090000", "20240310100000"));
    QFile::remove(TdmDataBase::LogFileName());

    QVERIFY(cluster.run("down"));
    QVERIFY(!storeTimerRow("20240310", "2", "가", "20240310090000", "20240310100000"));
    QVERIFY(!TdmDBFunction::AddPaymentSet("나", "5", "100", "", ""));
    QCOMPARE(TdmDBFunction::ExistNonPayment(), -1);
    QVERIFY(!TdmDBFunction::CancelTimerEvent("20240310", "1"));
    QCOMPARE(noticesShown(), QStringList{LostConnection});
    const QStringList log = world.logLines();
    QCOMPARE(log.size(), 3); // the statements; a failed read is not logged
    for (const QString& line : log)
        QVERIFY2(line.contains("server closed the connection") ||
                     line.contains("no connection to the server"),
                 qPrintable(line));

    QVERIFY(cluster.run("up"));
    QTest::qWait(2100); // a connection is tried again at most every two seconds
    QVERIFY(storeTimerRow("20240310", "3", "뒤", "20240310090000", "20240310100000"));
    QVERIFY(TdmDBFunction::AddPaymentSet("다", "5", "100", "", ""));
    QCOMPARE(world.rows("select TE_Seq, TE_NAME, TE_ENABLE from TB_TimerEvent order by TE_Seq"),
             QStringList({"1|앞|1", "3|뒤|1"}));
    QCOMPARE(world.rows("select PS_SEQ, PS_NAME from TB_PaymentSet"), QStringList{"1|다"});
    QVERIFY(noticesShown().isEmpty());
}

// The first thing a desk does once the server is back, when the server was away at start-up: what
// it did, the statement that shows it was done, and the rows it leaves in TB_TimerEvent.
namespace {
struct FirstAction {
    std::function<bool()> act;
    const char* statement;
    QStringList timers;
};
const FirstAction FirstActions[] = {
    {[] { return storeTimerRow("20240310", "1", "뒤", "20240310090000", "20240310100000"); },
     "Insert Into TB_TimerEvent",
     {"1|뒤|1"}},
    {[] {
         int no = 1;
         return TdmDBFunction::StoreTimerEvent("20240310", no, "뒤", "20240310090000", "20240310100000");
     },
     "greatest(",
     {"1|뒤|1"}},
    {[] { return TdmDBFunction::ExistNonPayment() == 0; }, "select * from TB_PaymentSet", {}},
};
} // namespace

void TestServer::serverAwayAtStartGetsSchemaWhenBack_data() {
    QTest::addColumn<int>("action");
    QTest::newRow("a statement") << 0;
    QTest::newRow("a transaction") << 1;
    QTest::newRow("a read") << 2;
}

// The server is down while the program starts on an empty database: the schema steps could not
// run then, and run on the first connection made once the server is back, before the statement
// that made it, so that statement finds its tables.
void TestServer::serverAwayAtStartGetsSchemaWhenBack() {
    QFETCH(int, action);
    const FirstAction& first = FirstActions[action];
    OwnCluster cluster;
    QVERIFY(cluster.started());
    TestWorld world;
    world.useServer(cluster.connectionText());
    QVERIFY(cluster.run("down"));
    world.openDatabase();
    const QStringList atStart = noticesShown();
    QCOMPARE(atStart.size(), 1);
    QVERIFY2(atStart.first().startsWith("Provider=PostgreSQL;Data Source=" + cluster.connectionText() + ";"),
             qPrintable(atStart.first()));

    QVERIFY(cluster.run("up"));
    QTest::qWait(2100); // a connection is tried again at most every two seconds
    world.takeStatements();
    QVERIFY(first.act());
    const QStringList sent = world.takeStatements();
    const auto firstIndexOf = [&sent](const QString& text) {
        for (int i = 0; i < sent.size(); ++i)
            if (sent.at(i).contains(text)) return i;
        return -1;
    };
    const int versionRead = firstIndexOf("select * from TB_CONFIG");
    const int lastStep = firstIndexOf("CO_CONFIGVALUE = '6'");
    const int actionAt = firstIndexOf(first.statement);
    QVERIFY2(versionRead == 0 && lastStep > versionRead && actionAt > lastStep, qPrintable(sent.join('\n')));

    QCOMPARE(world.rows("select CO_CONFIGVALUE from TB_CONFIG where CO_CONFIGCODE = 'TABLE_VER'"),
             QStringList{"6"});
    QCOMPARE(world.rows("select TE_Seq, TE_NAME, TE_ENABLE from TB_TimerEvent"), first.timers);
    QCOMPARE(world.rows("select count(*) from TB_PaymentSet"), QStringList{"0"});
    QCOMPARE(world.rows("select count(*) from TB_MonthPaymentList"), QStringList{"0"});
    QVERIFY(noticesShown().isEmpty());

    // the steps ran whole once: the next statements go straight to the server
    QVERIFY(TdmDBFunction::AddPaymentSet("다", "5", "100", "", ""));
    QVERIFY(!world.takeStatements().join('\n').contains("TB_CONFIG"));
    QCOMPARE(world.rows("select PS_SEQ, PS_NAME from TB_PaymentSet"), QStringList{"1|다"});
}

// A timer set while the server is away is told as not stored and stays in this desk's list, counting
// down to its alarm as on the file; once the server is back it is stored under the next number free
// then, which it is listed under from then on, and the server's list of the day leaves it there.
void TestServer::timerSetWhileServerAwayKeepsCounting() {
    OwnCluster cluster;
    QVERIFY(cluster.started());
    TestWorld world;
    world.useServer(cluster.connectionText());
    world.openDatabase();
    ScriptedPlayer player;
    TForm1 form(&player);
    form.ed_name->setText("앞");
    form.ed_mm->setText("30");
    form.btn_SettingClick();

    QVERIFY(cluster.run("down"));
    form.ed_name->setText("가");
    form.ed_mm->setText("30");
    form.btn_SettingClick();
    QCOMPARE(noticesShown(), QStringList{LostConnection});
    QVERIFY(gridRowOf(form, "가") > 0);

    QVERIFY(cluster.run("up"));
    // another desk's timer shows once this desk has taken the server's list again
    OtherDesk other(world.serverConnectionText());
    QVERIFY(other.exec("insert into TB_TimerEvent values('20240310', 50, '다른책상', '20240310090000', "
                       "'20240310100000', 1); NOTIFY academy_timers"));
    QTRY_VERIFY_WITH_TIMEOUT(gridRowOf(form, "다른책상") > 0, 8000);
    QVERIFY(gridRowOf(form, "앞") > 0);
    QVERIFY(gridRowOf(form, "가") > 0);
    QCOMPARE(form.Timers().size(), size_t(3));
    QCOMPARE(world.rows("select TE_Seq, TE_NAME from TB_TimerEvent order by TE_Seq"),
             QStringList({"1|앞", "50|다른책상", "51|가"}));
    QCOMPARE(form.sg_list->Cells(TTimerList::KeyColumn, gridRowOf(form, "가")), QStringLiteral("51"));
    QVERIFY(noticesShown().isEmpty());
}

// Two desks, the server stopped a while. What this desk sets meanwhile rings here; once the server is
// back it is stored under numbers the server gives, after the ones the other desk took meanwhile,
// and a cancel here addresses the row this desk listed: a timer cancelled before it was stored is
// never stored, one cancelled after is cancelled in its own row, and no timer of the other desk's
// is ever cancelled by it.
void TestServer::timersSetWhileServerAwayAreStoredWhenBack() {
    OwnCluster cluster;
    QVERIFY(cluster.started());
    TestWorld world;
    world.useServer(cluster.connectionText());
    world.openDatabase();
    ScriptedPlayer player;
    TForm1 form(&player);
    const auto set = [&form](const char* name, const char* minutes) {
        form.ed_name->setText(name);
        form.ed_mm->setText(minutes);
        form.btn_SettingClick();
    };
    const auto cancel = [&form](const char* name) {
        form.TimerList->Cancel(form.TimerList->RowTimer(gridRowOf(form, name)));
    };
    set("앞", "30");

    QVERIFY(cluster.run("down"));
    set("울림", "1");
    set("지움", "30");
    set("나중", "30");
    QCOMPARE(noticesShown(), QStringList{LostConnection});
    world.addSeconds(61);
    QTRY_VERIFY_WITH_TIMEOUT(fmMessage && fmMessage->isVisible(), 3000); // rings at this desk
    QCOMPARE(fmMessage->Name(), QStringLiteral("울림"));
    delete fmMessage.data();
    cancel("지움");
    QVERIFY(gridRowOf(form, "지움") < 0);

    // the other desk takes its numbers before this desk is back
    QVERIFY(cluster.run("up"));
    OtherDesk other(world.serverConnectionText());
    for (const char* name : {"다른1", "다른2", "다른3"})
        QVERIFY(
            other.exec(QStringLiteral("insert into TB_TimerEvent select '20240310', max(TE_Seq) + 1, '%1', "
                                      "'20240310090000', '20240310100000', 1 from TB_TimerEvent; "
                                      "NOTIFY academy_timers")
                           .arg(QString::fromUtf8(name))));
    QTRY_VERIFY_WITH_TIMEOUT(gridRowOf(form, "다른3") > 0, 8000);
    const QString later = form.sg_list->Cells(TTimerList::KeyColumn, gridRowOf(form, "나중"));
    QCOMPARE(world.rows("select TE_Seq, TE_NAME, TE_ENABLE from TB_TimerEvent order by TE_Seq"),
             QStringList({"1|앞|1", "2|다른1|1", "3|다른2|1", "4|다른3|1", "5|울림|1", "6|나중|1"}));
    QCOMPARE(later, QStringLiteral("6"));
    cancel("나중");
    QCOMPARE(world.rows("select TE_Seq, TE_NAME, TE_ENABLE from TB_TimerEvent order by TE_Seq"),
             QStringList({"1|앞|1", "2|다른1|1", "3|다른2|1", "4|다른3|1", "5|울림|1", "6|나중|0"}));
    QCOMPARE(form.Timers().size(), size_t(4));
    QVERIFY(noticesShown().isEmpty());
}

// A server machine that takes the connection and never answers (hung, or behind a dead link): the
// desk gives up within seconds, not the system's minutes, and its window thread goes on meanwhile.
void TestServer::silentServerIsGivenUpWithinSeconds() {
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    TestWorld world;
    world.useServer(
        QStringLiteral("host=127.0.0.1 port=%1 user=academy dbname=postgres").arg(silent.serverPort()));
    int ticks = 0;
    QTimer countdown;
    connect(&countdown, &QTimer::timeout, [&ticks] { ++ticks; });
    countdown.start(100);
    QElapsedTimer waited;
    waited.start();
    world.openDatabase();
    const qint64 ms = waited.elapsed();
    QVERIFY2(ms < 9000, qPrintable(QString::number(ms)));
    QVERIFY2(ticks >= ms / 100 / 2, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(ms)));
    const QStringList shown = noticesShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(
        shown.first().startsWith("Provider=PostgreSQL;Data Source=" + world.serverConnectionText() + ";") &&
            shown.first().contains("timeout expired"),
        qPrintable(shown.first()));
}

// Every server process stopped (SIGSTOP) for 20 s while the operator sets a timer: the statement
// waits, but the countdown ticks on and a timer that falls due meanwhile raises its alarm on time.
void TestServer::pausedServerFreezesNothing() {
    OwnCluster cluster;
    QVERIFY(cluster.started());
    TestWorld world;
    world.setNow(QDateTime(QDate(2024, 3, 10), QTime(9, 0, 0)), true);
    world.useServer(cluster.connectionText());
    world.openDatabase();
    world.exec(
        "insert into TB_TimerEvent values('20240310', 1, '곧끝', '20240310085000', '20240310090005', 1)");
    ScriptedPlayer player;
    player.setEndAfterMs(300);
    TForm1 form(&player);
    QFile sound(world.path("sound.mp3"));
    QVERIFY(sound.open(QIODevice::WriteOnly));
    sound.write("ID3");
    sound.close();
    QCOMPARE(form.Timers().size(), size_t(1));
    const QDateTime due = QDateTime(QDate(2024, 3, 10), QTime(9, 0, 5));

    QStringList countdown;
    QDateTime alarmAt;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        const int row = gridRowOf(form, "곧끝");
        if (row > 0 && (countdown.isEmpty() || countdown.last() != form.sg_list->Cells(3, row)))
            countdown << form.sg_list->Cells(3, row);
        if (fmMessage && !alarmAt.isValid()) alarmAt = Clock::now();
    });
    watch.start(50);
    QVERIFY(cluster.run("pause"));
    QElapsedTimer paused;
    paused.start();
    QTimer::singleShot(20000, [&] { cluster.run("resume"); });
    form.ed_name->setText("멈춤");
    form.ed_mm->setText("30");
    form.btn_SettingClick(); // waits for the server
    QVERIFY2(paused.elapsed() >= 19000, "the statement did not wait for the paused server");

    QVERIFY2(countdown.size() >= 3, qPrintable(countdown.join(',')));
    QVERIFY(alarmAt.isValid());
    QVERIFY2(alarmAt <= due.addSecs(2), qPrintable(alarmAt.toString()));
    QVERIFY(world.rows("select TE_NAME from TB_TimerEvent where TE_Seq = 2") == QStringList{"멈춤"});
    delete fmMessage.data();
}

void TestServer::outageLoggedOnceGoneAndOnceBack_data() {
    QTest::addColumn<bool>("reading");
    QTest::newRow("an idle desk") << false;
    QTest::newRow("a desk reading twice a second") << true;
}

// The server stopped for eight seconds under a desk with a timer listed: the log says once that it
// went, however often the desk tries it meanwhile, and once that it is back, when the desk has taken
// the server's list again.
void TestServer::outageLoggedOnceGoneAndOnceBack() {
    QFETCH(bool, reading);
    OwnCluster cluster;
    QVERIFY(cluster.started());
    TestWorld world;
    world.setNow(QDateTime(QDate(2024, 3, 10), QTime(9, 0, 0)), true);
    world.useServer(cluster.connectionText());
    world.openDatabase();
    ScriptedPlayer player;
    TForm1 form(&player);
    form.ed_name->setText("앞");
    form.ed_mm->setText("30");
    form.btn_SettingClick();
    QFile::remove(TdmDataBase::LogFileName());

    QVERIFY(cluster.run("down"));
    for (int i = 0; i < 16; ++i) {
        QTest::qWait(500);
        if (reading) QCOMPARE(TdmDBFunction::ExistNonPayment(), -1);
    }
    const QStringList away = world.logLines();
    QCOMPARE(away.size(), 1);
    QVERIFY2(away.first().contains("DBConnectionLost(") &&
                 away.first().contains("no connection to the server"),
             qPrintable(away.first()));

    QVERIFY(cluster.run("up"));
    QTRY_COMPARE_WITH_TIMEOUT(world.logLines().size(), 2, 10000);
    QTest::qWait(1000);
    const QStringList log = world.logLines();
    QCOMPARE(log.size(), 2);
    QVERIFY2(log.last().endsWith("> DBConnectionBack()"), qPrintable(log.last()));
    QVERIFY(gridRowOf(form, "앞") > 0);
    QCOMPARE(noticesShown(), reading ? QStringList{LostConnection} : QStringList());
}

// The same for the notice sender, woken twice a second meanwhile (as a desk storing notices does):
// one line for the loss, one for the return, and the notice waiting is sent once the server is back.
void TestServer::noticeSenderLogsAnOutageOnceGoneAndOnceBack() {
    OwnCluster cluster;
    QVERIFY(cluster.started());
    TestWorld world;
    world.setNow(QDateTime(QDate(2024, 3, 10), QTime(9, 0, 0)), true);
    world.useServer(cluster.connectionText());
    world.openDatabase();
    NoticeSettings settings;
    settings.command = QStringLiteral("/bin/true");
    settings.unpaidDays = 0;
    NoticeSender sender(dmDataBase->NewEngine(), settings);
    QTest::qWait(500);
    const auto senderLines = [&world] { return world.logLines().filter("Notice"); };

    QVERIFY(cluster.run("down"));
    for (int i = 0; i < 16; ++i) {
        QTest::qWait(500);
        sender.Wake();
    }
    const QStringList away = senderLines();
    QVERIFY2(away.size() == 1 && away.first().contains("NoticeError("), qPrintable(away.join('\n')));

    QVERIFY(cluster.run("up"));
    world.exec(
        SqlText("insert into TB_Notice (NT_EVENTID, NT_KIND, NT_DATE, NT_OCCURRED, NT_NAME, NT_PHONE, "
                "NT_STATE, NT_ATTEMPTS, NT_QUEUED, NT_NEXTTRY, NT_ERROR) values ('test:1', 'test', "
                "'20240310', '', '', '01012345678', '대기', 0, '20240310090000', '20240310090000', '')"));
    sender.Wake();
    QTRY_COMPARE_WITH_TIMEOUT(world.rows("select NT_STATE from TB_Notice"), QStringList{"발송"}, 10000);
    QTest::qWait(1000);
    const QStringList log = senderLines();
    QVERIFY2(log.size() == 2 && log.last().endsWith("> NoticeConnectionBack()"), qPrintable(log.join('\n')));
}

QTEST_MAIN_WITH_REQUESTED(TestServer, ServerDesks)
#include "tst_server.moc"
