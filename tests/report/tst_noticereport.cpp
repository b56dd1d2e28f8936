#include "TestSupport.h"

#include "Clock.h"
#include "data/uDBFunction.h"
#include "data/uDataBase.h"
#include "dialogs/MessageBoxes.h"
#include "grid/TAdvStringGrid.h"
#include "notice/NoticeSender.h"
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
           " values (1, '홍길동', '" + phone1 + "', '" + phone2 + "', 5, 150000, 1)");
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
    QCOMPARE(rowTexts(form), (QStringList{"09:00:00|등원|홍길동|010-1234-5678|대기|0|",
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
    QTRY_COMPARE(rowTexts(form), QStringList{"09:00:00|시험||010-1234-5678|대기|1|명령이 1번으로 끝났습니다"});
}

QTEST_MAIN(TestNoticeReport)
#include "tst_noticereport.moc"
