#include "ScriptedPlayer.h"
#include "TestMain.h"
#include "TestSupport.h"

#include "app/uMain.h"
#include "app/uMessage.h"
#include "data/Notices.h"
#include "data/uDataBase.h"
#include "dialogs/MessageBoxes.h"
#include "grid/TAdvStringGrid.h"
#include "notice/NoticeSender.h"
#include "platform/Clock.h"
#include "tuition/uPaymentProcess.h"
#include "tuition/uPaymentReport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <libpq-fe.h>

// A desk far from its server: each action costs a number of round trips that does not grow with
// the rows it touches. Runs only against a server (ACADEMY_TEST_POSTGRES), through a delay proxy.
namespace {

constexpr int RttMs = 20;

// The test server through the proxy, a roster of aStudents students (days in their order) each
// with one payment of February.
struct FarDesk {
    DelayedServer server;
    TestWorld world;

    explicit FarDesk(int aStudents, int aRttMs = RttMs)
        : server(aRttMs) {
        QVERIFY(server.started());
        world.useServer();
        world.useServer(server.connectionText(world.serverConnectionText()));
        world.openDatabase();
        world.exec(
            QStringLiteral("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_LASTPAYMONTH, "
                           "PS_LASTPAYDAY, PS_STATE) select g, '학생' || g, g, 1000 * g, '202402', "
                           "'20240205', 1 from generate_series(1, %1) g")
                .arg(aStudents));
        world.exec(QStringLiteral("insert into TB_MonthPaymentList select '202402', g, g, '20240205', 1, "
                                  "1000 * g from generate_series(1, %1) g")
                       .arg(aStudents));
        QFile::remove(TdmDataBase::LogFileName()); // the schema's own steps
    }
};

// Round trips from the confirming OK to the list showing the result.
int roundTripsOf(FarDesk& aDesk, TAdvStringGrid* oGrid, QPushButton* oButton) {
    clickHeaderCheckBox(oGrid);
    MessageBoxes::queueAnswer(true);
    const int before = aDesk.server.roundTrips();
    oButton->click();
    return aDesk.server.roundTrips() - before;
}

} // namespace

class TestRoundTrips : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void actionsOnCheckedRows_data();
    void actionsOnCheckedRows();
    void settingATimer();
    void startUp();
    void sendingNotices();
    void alarmDuringBatch();
    void leftDuringBatch_data();
    void leftDuringBatch();
};

// The benchmark's figures, run only when scripts/bench names them ("tst_roundtrips farDesksFigures").
class BenchFigures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void farDesksFigures();
};

void TestRoundTrips::initTestCase() {
    if (!TestWorld::onServer()) QSKIP("needs a PostgreSQL server");
}

void TestRoundTrips::actionsOnCheckedRows_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("expectedOne");
    QTest::addColumn<QString>("expectedMany");
    const QString payments = "select string_agg(PS_SEQ || ':' || MP_SEQ, ',' order by PS_SEQ) from "
                             "TB_MonthPaymentList where MP_MONTH = '202403'";
    const QString walkedBack = "select count(*) || ':' || min(PS_LASTPAYMONTH) from TB_PaymentSet "
                               "where PS_LASTPAYMONTH = ''";
    QTest::newRow("수납") << "pay" << payments << "1:1"
                          << "1:1,2:2,3:3,4:4,5:5,6:6,7:7,8:8,9:9,10:10,11:11,"
                             "12:12,13:13,14:14,15:15,16:16,17:17,18:18,19:19,20:20";
    QTest::newRow("수납취소") << "cancel" << walkedBack << "1:"
                              << "20:";
    QTest::newRow("회원삭제") << "delete"
                              << "select count(*) from TB_PaymentSet where PS_STATE = 0"
                              << "1"
                              << "20";
    QTest::newRow("보고서 수납취소") << "report"
                                     << "select count(*) from TB_MonthPaymentList"
                                     << "0"
                                     << "0";
}

// One student and twenty cost the same, and no more than six.
void TestRoundTrips::actionsOnCheckedRows() {
    QFETCH(QString, action);
    QFETCH(QString, check);
    QFETCH(QString, expectedOne);
    QFETCH(QString, expectedMany);
    int trips[2] = {0, 0};
    for (const int students : {1, 20}) {
        FarDesk desk(students);
        if (action == "report") {
            desk.world.setNow(QDateTime(QDate(2024, 2, 10), QTime(9, 0))); // the report opens on February
            TfmPaymentReport form;
            form.show();
            QTRY_COMPARE(form.sg_list->RowCount(), students + 2); // and the total row
            trips[students > 1] = roundTripsOf(desk, form.sg_list, form.btn_paycancel);
        } else {
            TfmPaymentProcess form;
            form.show();
            QPushButton* button = action == "pay"      ? form.btn_Pay
                                  : action == "cancel" ? form.btn_Paycancel
                                                       : form.btn_Delete;
            trips[students > 1] = roundTripsOf(desk, form.sg_list, button);
        }
        QCOMPARE(desk.world.rows(check).value(0), students > 1 ? expectedMany : expectedOne);
        MessageBoxes::takeShown();
        QVERIFY2(desk.world.logLines().isEmpty(), qPrintable(desk.world.logLines().join("\n")));
    }
    qInfo() << "round trips, 1 and 20 students:" << trips[0] << trips[1];
    QVERIFY2(trips[1] <= 6, qPrintable(QString::number(trips[1])));
    QCOMPARE(trips[1], trips[0]);
}

// The number taken and the row stored in one statement, the notice in the same transaction, sent
// at once; the desk's own notice reads nothing again.
void TestRoundTrips::settingATimer() {
    FarDesk desk(0);
    desk.world.exec("insert into TB_TimerEvent values ('20240310', 4, '다른책상', '20240310090000', "
                    "'20240310100000', 0)");
    ScriptedPlayer player;
    TForm1 form(&player);
    QTest::qWait(1000); // the list is read again once the desk listens for news
    for (const QString& name : {QStringLiteral("가"), QStringLiteral("나")}) {
        const int before = desk.server.roundTrips();
        form.ed_name->setText(name);
        form.ed_mm->setText("30");
        form.btn_SettingClick();
        QCOMPARE(form.Timers().back().key, name == "가" ? QStringLiteral("5") : QStringLiteral("6"));
        QTest::qWait(1000); // the server's notice of it has come back meanwhile
        const int trips = desk.server.roundTrips() - before;
        qInfo() << "round trips of 셋팅" << name << trips;
        QVERIFY2(trips <= 2, qPrintable(QString::number(trips)));
    }
    QCOMPARE(desk.world.rows("select TE_Seq, TE_NAME from TB_TimerEvent where TE_ENABLE = 1 order by TE_Seq"),
             QStringList({"5|가", "6|나"}));
    QCOMPARE(form.Timers().size(), size_t(2));
}

// From the connection made to the day's timers listed, on each connection the desk makes; the
// running timers read once, not again for the news of the desk's listening.
void TestRoundTrips::startUp() {
    FarDesk desk(0);
    desk.world.exec("insert into TB_TimerEvent values ('20240310', 1, '가', '20240310090000', "
                    "'20240310100000', 1)");
    const QString text = desk.server.connectionText(desk.world.serverConnectionText());
    const int before = desk.server.roundTrips();
    PGconn* bare = PQconnectdb(text.toUtf8().constData());
    const int connecting = desk.server.roundTrips() - before;
    PQfinish(bare);
    const qsizetype earlier = desk.server.roundTripsByConnection().size();

    ScriptedPlayer player;
    desk.world.takeStatements();
    TForm1 form(&player); // connects again, as a start does
    QCOMPARE(form.Timers().size(), size_t(1));
    QTest::qWait(1000); // the news of the desk listening for other desks' timers has come
    const QStringList running = desk.world.takeStatements().filter("AND TE_ENDTIME >");
    QVERIFY2(running.size() == 1, qPrintable(running.join('\n')));
    const QList<int> made = desk.server.roundTripsByConnection().mid(earlier);
    qInfo() << "round trips to connect:" << connecting << "of each connection at start:" << made;
    QVERIFY(!made.isEmpty());
    for (const int trips : made)
        QVERIFY2(trips - connecting <= 3, qPrintable(QString::number(trips)));
}

// A notice costs a round trip to claim it and one to store its outcome; the sender's look when
// woken, one more, also when nothing is due.
void TestRoundTrips::sendingNotices() {
    constexpr int Count = 3;
    FarDesk desk(0);
    desk.world.exec(
        "insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_PHONENUM1, PS_DAY, PS_AMT, PS_LASTPAYMONTH, "
        "PS_STATE) select g, '학생' || g, '0101234000' || g, 5, 1000, '202403', 1 from "
        "generate_series(1, 3) g"); // Count
    NoticeSettings settings;
    const QString record = desk.world.path("calls.jsonl");
    settings.command =
        QStringLiteral("\"%1\" \"%2\"").arg(QStringLiteral(SOURCE_DIR "/notice/record.py"), record);
    settings.arrival = QStringLiteral("{이름} 등원");
    settings.unpaidDays = 0;
    const qsizetype connection = desk.server.roundTripsByConnection().size();
    NoticeSender sender(dmDataBase->NewEngine(), settings);
    QTRY_VERIFY(desk.server.roundTripsByConnection().size() > connection);
    const auto senderTrips = [&] { return desk.server.roundTripsByConnection().value(connection); };
    int trips = senderTrips();
    for (int settled = 0; settled < 5; ++settled) { // until its first pass is over
        QTest::qWait(200);
        if (senderTrips() != trips) settled = -1;
        trips = senderTrips();
    }

    sender.Wake();
    QTRY_VERIFY(senderTrips() > trips);
    QTest::qWait(500);
    const int idle = senderTrips() - trips;

    for (int no = 1; no <= Count; ++no) {
        desk.world.exec(QStringLiteral("insert into TB_TimerEvent values ('20240310', %1, '학생%1', "
                                       "'20240310090000', '20240310100000', 1)")
                            .arg(no));
        desk.world.exec(Notices::TimerSql(Notices::Arrival, "20240310", QString::number(no), Clock::now()));
    }
    trips = senderTrips();
    sender.Wake();
    QTRY_COMPARE(desk.world.rows("select count(*) from TB_Notice where NT_STATE = '발송'"),
                 QStringList{QString::number(Count)});
    QTest::qWait(500);
    const int sending = senderTrips() - trips;
    qInfo() << "round trips of the sender, a look with nothing due:" << idle << Count
            << "notices:" << sending;
    QCOMPARE(idle, 1);
    QVERIFY2(sending <= idle + 2 * Count, qPrintable(QString::number(sending)));
    QCOMPARE(fileBytes(record).count('\n'), Count);
}

namespace {

// What was seen while every student was paid as a timer fell due, its alarm's first sound
// playing until the list showed the payments (a minute at most); times from the click.
struct AlarmDuringBatch {
    bool alarmWhilePaying = false; // the alarm window opened before the list showed the payments
    bool listWhileSounding = false;
    QStringList playerCalls;
    double msToAlarm = -1;
    double msToList = -1;
};

AlarmDuringBatch payAsAlarmFallsDue(FarDesk& aDesk) {
    AlarmDuringBatch seen;
    aDesk.world.exec(
        "insert into TB_TimerEvent values ('20240310', 99, '알람', '20240310085000', '20240310091000', 1)");
    QFile sound(aDesk.world.path("sound.mp3"));
    if (!sound.open(QIODevice::WriteOnly) || sound.write("ID3") != 3) return seen;
    sound.close();
    ScriptedPlayer player;
    TForm1 main(&player);
    TfmPaymentProcess form;
    form.show();
    clickHeaderCheckBox(form.sg_list);
    MessageBoxes::queueAnswer(true);
    aDesk.world.setNow(QDateTime(QDate(2024, 3, 10), QTime(9, 10, 1)), true); // the timer is due
    const QString paid = QStringLiteral("수납완료");
    if (fmMessage || form.sg_list->Cells(7, 1) == paid) return seen;
    QElapsedTimer sinceClick;
    QDeadlineTimer giveUp(60000);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const double ms = double(sinceClick.nsecsElapsed()) / 1e6;
        const bool listed = form.sg_list->Cells(7, 1) == paid;
        if (seen.msToAlarm < 0 && fmMessage) {
            seen.msToAlarm = ms;
            seen.alarmWhilePaying = !form.btn_Pay->isEnabled() && !listed;
        }
        if (seen.msToList < 0 && listed) {
            seen.msToList = ms;
            seen.listWhileSounding = player.playing();
        }
        if (seen.msToList >= 0 || giveUp.hasExpired()) {
            player.setEndAfterMs(0);
            player.endPlay();
        }
    });
    watch.start(1);
    sinceClick.start();
    form.btn_Pay->click();
    // Near the server the payments may end before the alarm's tick.
    for (QDeadlineTimer wait(5000); seen.msToAlarm < 0 && !wait.hasExpired();)
        QTest::qWait(5);
    watch.stop();
    seen.playerCalls = player.takeCalls();
    delete fmMessage.data();
    return seen;
}

} // namespace

// A timer comes due while a payment of 300 students waits for a server 700 ms away: the alarm
// window opens while the payments are stored, and the list shows them while the alarm's first
// sound still plays.
void TestRoundTrips::alarmDuringBatch() {
    constexpr int Students = 300;
    FarDesk desk(Students, 700);
    const AlarmDuringBatch seen = payAsAlarmFallsDue(desk);
    QVERIFY(seen.msToAlarm >= 0);
    QVERIFY(seen.alarmWhilePaying);
    QVERIFY(seen.msToList >= 0);
    QVERIFY(seen.listWhileSounding);
    // the whole cycle played (the unpaid students' notice may play once more)
    QVERIFY2(seen.playerCalls.count("play") >= 3, qPrintable(seen.playerCalls.join(", ")));
    QCOMPARE(desk.world.rows("select count(*) from TB_MonthPaymentList where MP_MONTH = '202403'"),
             QStringList{QString::number(Students)});
}

namespace {

// One figure of the benchmark's table (scripts/bench names the file), beside its floor.
void appendFigure(const QString& aName, const QString& aUnit, double aOurs, double aFloor,
                  const QString& aFloorName, double aMax = -1) {
    QFile file(qEnvironmentVariable("ACADEMY_BENCH_FIGURES"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    QJsonObject figure{
        {"figure", aName}, {"unit", aUnit}, {"ours", aOurs}, {"floor", aFloor}, {"floor_name", aFloorName}};
    if (aMax >= 0) figure.insert("max", aMax);
    file.write(QJsonDocument(figure).toJson(QJsonDocument::Compact) + '\n');
}

struct Measured {
    double ms = 0;
    int trips = 0;
};

template <typename Action> Measured measure(FarDesk& aDesk, const Action& aAction) {
    const int before = aDesk.server.roundTrips();
    QElapsedTimer elapsed;
    elapsed.start();
    aAction();
    return {double(elapsed.nsecsElapsed()) / 1e6, aDesk.server.roundTrips() - before};
}

// Clicks an action's button on every row, confirmed.
Measured measureChecked(FarDesk& aDesk, TAdvStringGrid* oGrid, QPushButton* oButton) {
    clickHeaderCheckBox(oGrid);
    MessageBoxes::queueAnswer(true);
    return measure(aDesk, [&] { oButton->click(); });
}

} // namespace

// The benchmark's "desks far from their server" (skipped unless scripts/bench names a file): each
// action on 300 students, 셋팅 and the start at a round trip of 0 and 30 ms through the delay proxy,
// beside one round trip's floor (select 1 through the same proxy).
void BenchFigures::farDesksFigures() {
    if (qEnvironmentVariableIsEmpty("ACADEMY_BENCH_FIGURES")) QSKIP("a figure of scripts/bench");
    constexpr int Students = 300;
    for (const int rtt : {0, 30}) {
        const QString far = QStringLiteral("desk %1 ms from its server: ").arg(rtt);
        FarDesk desk(Students, rtt);
        Measured floor = measure(desk, [&] { desk.world.rows("select 1"); });
        for (int round = 0; round < 4; ++round) { // the least of five
            const Measured again = measure(desk, [&] { desk.world.rows("select 1"); });
            if (again.ms < floor.ms) floor = again;
        }
        const QString floorName = QStringLiteral("select 1");
        const auto add = [&](const QString& aAction, const Measured& aMeasured, double aMaxMs,
                             int aMaxTrips) {
            appendFigure(far + aAction, "ms", aMeasured.ms, floor.ms, floorName, rtt == 30 ? aMaxMs : -1);
            appendFigure(far + aAction + " (round trips)", "trips", aMeasured.trips, floor.trips, floorName,
                         aMaxTrips);
        };
        {
            TfmPaymentProcess form;
            form.show();
            add("수납 of 300 students, OK to list", measureChecked(desk, form.sg_list, form.btn_Pay), 1500,
                6);
            add("수납취소 of 300 students, OK to list",
                measureChecked(desk, form.sg_list, form.btn_Paycancel), 1500, 6);
            add("회원삭제 of 300 students, OK to list", measureChecked(desk, form.sg_list, form.btn_Delete),
                -1, 6);
        }
        desk.world.exec("update TB_PaymentSet set PS_STATE = 1");
        {
            desk.world.setNow(QDateTime(QDate(2024, 2, 10), QTime(9, 0)));
            TfmPaymentReport form;
            form.show();
            QTRY_COMPARE(form.sg_list->RowCount(), Students + 2);
            add("report's 수납취소 of 300 payments, OK to list",
                measureChecked(desk, form.sg_list, form.btn_paycancel), -1, 6);
            desk.world.setNow(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        }
        ScriptedPlayer player;
        Measured start;
        {
            const qsizetype earlier = desk.server.roundTripsByConnection().size();
            start = measure(desk, [&] { TForm1 started(&player); });
            const QList<int> made = desk.server.roundTripsByConnection().mid(earlier);
            start.trips = made.isEmpty() ? 0 : *std::max_element(made.begin(), made.end()); // the desk's own
        }
        {
            TForm1 form(&player);
            QTest::qWait(500); // the list read again once the desk listens for news
            form.ed_name->setText("가");
            form.ed_mm->setText("30");
            add("셋팅 to its row listed", measure(desk, [&] { form.btn_SettingClick(); }), 100, 2);
            add("start to the day's timers listed, connecting included", start, -1, -1);
            MessageBoxes::takeShown();
        }
        const AlarmDuringBatch seen = payAsAlarmFallsDue(desk);
        appendFigure(far + "수납 of 300 students as an alarm falls due, OK to list", "ms", seen.msToList,
                     floor.ms, floorName, rtt == 30 ? 1500 : -1);
        appendFigure(far + "an alarm due at the OK, its window from the OK", "ms", seen.msToAlarm, floor.ms,
                     floorName, rtt == 30 ? 1000 : -1);
        MessageBoxes::takeShown();
    }
}

void TestRoundTrips::leftDuringBatch_data() {
    QTest::addColumn<bool>("exit");
    QTest::newRow("window closed for good") << false;
    QTest::newRow("종료 (last: it asks the application to quit)") << true;
}

// The window closed or the program ended while the payments wait for the server: no crash, and
// every payment is stored.
void TestRoundTrips::leftDuringBatch() {
    QFETCH(bool, exit);
    constexpr int Students = 20;
    FarDesk desk(Students, 200);
    ScriptedPlayer player;
    TForm1 main(&player);
    QPointer<TfmPaymentProcess> form = new TfmPaymentProcess;
    form->show();
    clickHeaderCheckBox(form->sg_list);
    MessageBoxes::queueAnswer(true);
    bool whilePaying = false;
    QTimer::singleShot(0, form, [&] {
        whilePaying = !form->btn_Pay->isEnabled();
        if (exit)
            main.mn_trayCloseClick();
        else
            delete form.data();
    });
    form->btn_Pay->click();
    QVERIFY(whilePaying);
    QCOMPARE(form.isNull(), !exit);
    if (exit) {
        QVERIFY(main.Timers().empty());
        QCOMPARE(form->sg_list->Cells(7, 1), QStringLiteral("수납완료"));
        delete form.data();
    }
    QCOMPARE(desk.world.rows("select count(*) from TB_MonthPaymentList where MP_MONTH = '202403'"),
             QStringList{QString::number(Students)});
    QVERIFY2(desk.world.logLines().isEmpty(), qPrintable(desk.world.logLines().join("\n")));
}

QTEST_MAIN_WITH_REQUESTED(TestRoundTrips, BenchFigures)
#include "tst_roundtrips.moc"
