#include "ScriptedPlayer.h"
#include "TestSupport.h"

#include "MessageBoxes.h"
#include "TAdvStringGrid.h"
#include "uDataBase.h"
#include "uMain.h"
#include "uPaymentProcess.h"
#include "uPaymentReport.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <libpq-fe.h>

// A desk far from its server: each action costs a number of round trips that does not grow with
// the rows it touches. Runs only against a server (ACADEMY_TEST_POSTGRES), through a delay proxy.
namespace {

constexpr int RttMs = 20;

// The test server through the proxy, a roster of aStudents students (days in their order) each
// with one payment of February.
struct FarDesk {
    DelayedServer server{RttMs};
    TestWorld world;

    explicit FarDesk(int aStudents) {
        QVERIFY(server.started());
        world.useServer();
        world.useServer(server.connectionText(world.serverConnectionText()));
        world.openDatabase();
        world.exec(QStringLiteral("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_LASTPAYMONTH, "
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
    QTest::newRow("수납") << "pay" << payments << "1:1" << "1:1,2:2,3:3,4:4,5:5,6:6,7:7,8:8,9:9,10:10,11:11,"
                                                        "12:12,13:13,14:14,15:15,16:16,17:17,18:18,19:19,20:20";
    QTest::newRow("수납취소") << "cancel" << walkedBack << "1:" << "20:";
    QTest::newRow("회원삭제") << "delete" << "select count(*) from TB_PaymentSet where PS_STATE = 0" << "1"
                          << "20";
    QTest::newRow("보고서 수납취소") << "report" << "select count(*) from TB_MonthPaymentList" << "0" << "0";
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
            QPushButton* button =
                action == "pay" ? form.btn_Pay : action == "cancel" ? form.btn_Paycancel : form.btn_Delete;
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

// From the connection made to the day's timers listed, on each connection the desk makes.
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
    TForm1 form(&player); // connects again, as a start does
    QCOMPARE(form.Timers().size(), size_t(1));
    const QList<int> made = desk.server.roundTripsByConnection().mid(earlier);
    qInfo() << "round trips to connect:" << connecting << "of each connection at start:" << made;
    QVERIFY(!made.isEmpty());
    for (const int trips : made)
        QVERIFY2(trips - connecting <= 3, qPrintable(QString::number(trips)));
}

QTEST_MAIN(TestRoundTrips)
#include "tst_roundtrips.moc"
