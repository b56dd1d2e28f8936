#include "TestSupport.h"

#include "data/uDBFunction.h"
#include "data/uDataBase.h"
#include "dialogs/MessageBoxes.h"
#include "grid/TAdvStringGrid.h"
#include "notice/NoticeSender.h"
#include "platform/Clock.h"
#include "report/uNoticeReport.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QDateTime Start(QDate(2024, 3, 10), QTime(9, 0, 0));

QStringList rowTexts(const TfmNoticeReport& form) {
    QStringList rows;
    for (int row = 1; row < form.sg_NoticeList->RowCount(); ++row) {
        QStringList cells;
        for (int col = 1; col <= 7; ++col)
            cells << form.sg_NoticeList->Cells(col, row);
        rows << cells.join('|');
    }
    return rows;
}

void addStudent(TestWorld& w, const QString& phone1, const QString& phone2) {
    w.exec("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_PHONENUM1, PS_PHONENUM2, PS_DAY, PS_AMT, PS_STATE)"
           " values (1, '홍길동', '" +
           phone1 + "', '" + phone2 + "', 5, 150000, 1)");
}

// A notice of the day as the sender left it, at 09:00 plus aNo seconds.
void addNotice(TestWorld& w, const QString& aEventId, const QString& aState) {
    const int no = aEventId.section(':', 2, 2).toInt();
    w.exec(
        QStringLiteral("insert into TB_Notice (NT_EVENTID, NT_KIND, NT_DATE, NT_OCCURRED, NT_NAME, NT_PHONE,"
                       " NT_STATE, NT_ATTEMPTS, NT_QUEUED, NT_NEXTTRY, NT_ERROR) values ('%1', 'arrival',"
                       " '20240310', '2024-03-10T09:00:%2+09:00', '학생', '01012345678', '%3', 1,"
                       " '20240310090000', '20240310090000', '')")
            .arg(aEventId)
            .arg(no % 60, 2, 10, QLatin1Char('0'))
            .arg(aState));
}

NoticeSettings commandSettings(const QString& aCommand) {
    NoticeSettings s;
    s.academy = QStringLiteral("해오름학원");
    s.command = aCommand;
    s.unpaidDays = 0;
    return s;
}

} // namespace

class TestNoticeReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsTheChosenDay();
    void resendsCheckedFailedOnes();
    void testMessageToATypedNumber();
    void readingAgainKeepsChecksAndScroll();
    void resendWithNothingResendableCheckedSaysSo();
};

void TestNoticeReport::listsTheChosenDay() {
    TestWorld world;
    world.openDatabase();
    addStudent(world, "010-1234-5678", "");
    int no = 1;
    QVERIFY(TdmDBFunction::StoreTimerEvent("20240310", no, "홍길동", "20240310090000", "20240310100000"));
    world.setNow(Start.addSecs(65));
    no = 2;
    QVERIFY(TdmDBFunction::StoreTimerEvent("20240310", no, "없는학생", "20240310090105", "20240310100105"));
    world.setNow(Start.addDays(1));
    QVERIFY(TdmDBFunction::StoreMonthPayment("202403", "1", "150000", Clock::today()));
    world.setNow(Start);
    TfmNoticeReport form;
    QCOMPARE(form.windowTitle(), QStringLiteral("알림기록"));
    QCOMPARE(form.dt_Date->date(), Start.date());
    QCOMPARE(rowTexts(form),
             (QStringList{"09:00:00|등원|홍길동|010-1234-5678|대기|0|",
                          "09:01:05|등원|없는학생||실패|0|이름이 같은 재원생이 없어 보내지 않았습니다"}));
    form.dt_Date->setDate(Start.date().addDays(1));
    QCOMPARE(rowTexts(form), QStringList{"09:00:00|수납|홍길동|010-1234-5678|대기|0|"});
}

void TestNoticeReport::resendsCheckedFailedOnes() {
    TestWorld world;
    world.openDatabase();
    addStudent(world, "01012345678", "01087654321");
    int no = 1;
    QVERIFY(TdmDBFunction::StoreTimerEvent("20240310", no, "홍길동", "20240310090000", "20240310100000"));
    world.exec("update TB_Notice set NT_STATE = '실패', NT_ATTEMPTS = 9, NT_ERROR = 'gateway down'");
    NoticeSender sender(dmDataBase->NewEngine(), commandSettings("/bin/true"));
    TfmNoticeReport form;
    QCOMPARE(rowTexts(form), (QStringList{"09:00:00|등원|홍길동|01012345678|실패|9|gateway down",
                                          "09:00:00|등원|홍길동|01087654321|실패|9|gateway down"}));
    MessageBoxes::takeShown();
    form.btn_Resend->click();
    QCOMPARE(MessageBoxes::takeShown().size(), 1); // nothing checked
    clickCheckBox(form.sg_NoticeList, 2);
    form.btn_Resend->click();
    QTRY_COMPARE(rowTexts(form), (QStringList{"09:00:00|등원|홍길동|01012345678|실패|9|gateway down",
                                              "09:00:00|등원|홍길동|01087654321|발송|1|"}));
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void TestNoticeReport::testMessageToATypedNumber() {
    TestWorld world;
    world.openDatabase();
    NoticeSender sender(dmDataBase->NewEngine(), commandSettings("/bin/false"));
    TfmNoticeReport form;
    MessageBoxes::takeShown();
    form.ed_TestPhone->setText("1234");
    form.btn_TestSend->click();
    QCOMPARE(MessageBoxes::takeShown().size(), 1);
    form.ed_TestPhone->setText("010-1234-5678");
    form.btn_TestSend->click();
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    QTRY_COMPARE(rowTexts(form),
                 QStringList{"09:00:00|시험||010-1234-5678|대기|1|명령이 1번으로 끝났습니다"});
}

// The list read again as the sender goes on shows the new states, and keeps what the operator
// checked and where the list was scrolled to.
void TestNoticeReport::readingAgainKeepsChecksAndScroll() {
    TestWorld world;
    world.openDatabase();
    for (int no = 10; no < 60; ++no)
        addNotice(world, QStringLiteral("arrival:20240310:%1:1").arg(no), "실패");
    TfmNoticeReport form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.sg_NoticeList->SetTopRow(20);
    clickCheckBox(form.sg_NoticeList, 25);
    QVERIFY(form.sg_NoticeList->GetCheckBoxState(0, 25));
    world.exec("update TB_Notice set NT_STATE = '발송' where NT_EVENTID = 'arrival:20240310:40:1'");
    QTRY_COMPARE_WITH_TIMEOUT(form.sg_NoticeList->Cells(5, 31), QStringLiteral("발송"),
                              3 * TfmNoticeReport::RefreshMs);
    QCOMPARE(form.sg_NoticeList->TopRow(), 20);
    for (int row = 1; row < form.sg_NoticeList->RowCount(); ++row)
        QCOMPARE(form.sg_NoticeList->GetCheckBoxState(0, row), row == 25);
    // another day starts at the top, nothing checked
    form.dt_Date->setDate(Start.date().addDays(-1));
    form.dt_Date->setDate(Start.date());
    QCOMPARE(form.sg_NoticeList->TopRow(), 1);
    QVERIFY(!form.sg_NoticeList->GetCheckBoxState(0, 25));
}

// Checked rows none of which can be sent again (sent already, or without a phone): the operator is
// told so and nothing changes.
void TestNoticeReport::resendWithNothingResendableCheckedSaysSo() {
    TestWorld world;
    world.openDatabase();
    addNotice(world, "arrival:20240310:1:1", "발송");
    addNotice(world, "arrival:20240310:2:0", "실패");
    TfmNoticeReport form;
    clickCheckBox(form.sg_NoticeList, 1);
    clickCheckBox(form.sg_NoticeList, 2);
    MessageBoxes::takeShown();
    form.btn_Resend->click();
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().text.startsWith(
                 QStringLiteral("선택한 알림 중 다시 보낼 수 있는 실패 알림이 없습니다.")),
             qPrintable(shown.first().text));
    QCOMPARE(world.rows("select NT_STATE from TB_Notice order by NT_EVENTID"), (QStringList{"발송", "실패"}));
}

QTEST_MAIN(TestNoticeReport)
#include "tst_noticereport.moc"
