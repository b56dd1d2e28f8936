/*
 * Tests the refund settlement dialog TfmRefund and the collection window's refund button. seed
 * fixes the clock at 2026-04-20, adds one student with three paid months, and adds timer events
 * that count as attended lessons. Each test opens TfmRefund for student "1" and reads its month
 * table column by column, along with the total label and the refund button. Edited cells are read
 * back at once, so every figure is checked right after each correction. Recording writes TB_Refund
 * rows and, once the question is answered yes, sets the student's PS_STATE to 0 while keeping the
 * payment rows.
 */
#include "TestSupport.h"

#include "dialogs/MessageBoxes.h"
#include "grid/TAdvStringGrid.h"
#include "tuition/uPaymentProcess.h"
#include "tuition/uRefund.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

// "퇴원정산" as the desk uses it: the months still running on the day of notice, the lessons passed
// proposed from the attendance record, every figure recomputed as it is corrected, the refund
// recorded once, and the student taken off the roster when the desk says so.

namespace {

// Column indexes of tb_Months, left to right.
enum Column { ColMonth, ColPeriod, ColPaid, ColPassed, ColScheduled, ColShare, ColRefund };

// 홍길동 (payment day 10) paid March, April and May 2026 on 2026-03-05, 150,000 each, and came to
// class on 4/10 and 4/12 (a cancelled timer on 4/14, another name's on 4/15, one on the day of
// notice, 4/20). Today is 2026-04-20.
void seed(TestWorld& w) {
    // The dialog's notice day defaults to this date.
    w.setNow(QDateTime(QDate(2026, 4, 20), QTime(15, 0)));
    w.exec("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_STATE) values (1, '홍길동', 10, "
           "150000, 1)");
    w.exec("insert into TB_MonthPaymentList (MP_MONTH, MP_SEQ, PS_SEQ, MP_PAYDAY, MP_STATE, MP_AMT) values "
           "('202603', 1, 1, '20260305', 1, 150000), ('202604', 1, 1, '20260305', 1, 150000), "
           "('202605', 1, 1, '20260305', 1, 150000)");
    // Each entry is day, name and flag; the flag "0" marks the cancelled timer.
    const char* timers[][3] = {{"20260410", "홍길동", "1"},
                               {"20260412", "홍길동", "1"},
                               {"20260414", "홍길동", "0"},
                               {"20260415", "홍길", "1"},
                               {"20260420", "홍길동", "1"}};
    int seq = 0;
    // Positional insert into TB_TimerEvent: day, sequence, name, then start and end as the day
    // followed by 150000 and 155000, then the flag.
    for (const auto& timer : timers)
        w.exec(QStringLiteral("insert into TB_TimerEvent values ('%1', %2, '%3', '%1150000', '%1155000', %4)")
                   .arg(timer[0])
                   .arg(++seq)
                   .arg(QString::fromUtf8(timer[1]), timer[2]));
}

// Cell texts of one column from top to bottom; every cell must hold an item.
QStringList column(const TfmRefund& form, int aCol) {
    QStringList texts;
    for (int row = 0; row < form.tb_Months->rowCount(); ++row)
        texts << form.tb_Months->item(row, aCol)->text();
    return texts;
}

} // namespace

class TestRefund : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void monthsAndProposalsFromTheRecord();
    void figuresFollowEachCorrection_data();
    void figuresFollowEachCorrection();
    void strictBoundaryReadsTheOtherWay();
    void refundIsRecordedOnceAndTheStudentMayLeave();
    void collectionWindowRefundsOneStudentAtATime();
};

void TestRefund::monthsAndProposalsFromTheRecord() {
    TestWorld w;
    w.openDatabase();
    seed(w);
    TfmRefund form(nullptr, "1", "홍길동");
    QCOMPARE(form.de_NoticeDay->date(), QDate(2026, 4, 20));
    // Payment day 10 makes each period run from the 10th to the 9th of the next month, so March's
    // period, ending 04-09, is no longer listed.
    QCOMPARE(column(form, ColMonth), (QStringList{"2026년 04월", "2026년 05월"}));
    QCOMPARE(column(form, ColPeriod), (QStringList{"2026-04-10 ~ 2026-05-09", "2026-05-10 ~ 2026-06-09"}));
    // Only 4/10 and 4/12 count: 4/14 is cancelled, 4/15 is another name's, and 4/20 is the notice
    // day itself.
    QCOMPARE(column(form, ColPassed), (QStringList{"2", "0"}));
    QCOMPARE(column(form, ColScheduled), (QStringList{"8", "8"}));
    // April: 2 of 8 lessons is under a third, so two thirds of 150,000 is refunded (100,000). May
    // has not begun and is refunded in full, for 250,000 in total, due five days after notice.
    QCOMPARE(column(form, ColShare), (QStringList{"2/3", "전액"}));
    QCOMPARE(column(form, ColRefund), (QStringList{"100,000", "150,000"}));
    QCOMPARE(form.lb_Total->text(), QStringLiteral("환불 합계 250,000원 · 지급 기한 2026-04-25"));
    QVERIFY(form.btn_Refund->isEnabled());

    // A day of notice inside March's period lists March too, with no lesson of April yet.
    form.de_NoticeDay->setDate(QDate(2026, 4, 9));
    QCOMPARE(column(form, ColMonth), (QStringList{"2026년 03월", "2026년 04월", "2026년 05월"}));
    QCOMPARE(column(form, ColPassed), (QStringList{"0", "0", "0"}));
}

void TestRefund::figuresFollowEachCorrection_data() {
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("passed");
    QTest::addColumn<QString>("scheduled");
    QTest::addColumn<QString>("share");
    QTest::addColumn<QString>("total");
    // 3 of 9 is exactly a third, a boundary case that still refunds two thirds: 100,000 + 150,000.
    QTest::newRow("a third passed") << 0 << "3"
                                    << "9"
                                    << "2/3 (경계)"
                                    << "환불 합계 250,000원";
    // 4 of 8 is exactly half: 75,000 + 150,000 = 225,000.
    QTest::newRow("half passed") << 0 << "4"
                                 << "8"
                                 << "1/2 (경계)"
                                 << "환불 합계 225,000원";
    // Past half, April refunds nothing and only May's 150,000 remains.
    QTest::newRow("more than half") << 0 << "5"
                                    << "8"
                                    << "없음"
                                    << "환불 합계 150,000원";
    // Reasons 1 and 2 prorate by days regardless of lessons: 20 of the period's 30 days remain,
    // 100,000, plus May.
    QTest::newRow("the academy closes") << 1 << "2"
                                        << "8"
                                        << "일할 20/30일"
                                        << "환불 합계 250,000원";
    QTest::newRow("isolated") << 2 << "7"
                              << "8"
                              << "일할 20/30일"
                              << "환불 합계 250,000원";
    // Invalid entries leave the share empty and put the month and the problem first in the total
    // label.
    QTest::newRow("more passed than scheduled") << 0 << "9"
                                                << "8"
                                                << ""
                                                << "2026년 04월: 지난 수업횟수(9회)";
    QTest::newRow("no lessons scheduled") << 0 << "0"
                                          << "0"
                                          << ""
                                          << "2026년 04월: 월 수업횟수는 1회 이상";
    QTest::newRow("not a number") << 0 << "두"
                                  << "8"
                                  << ""
                                  << "2026년 04월: 수업횟수는 숫자로";
}

void TestRefund::figuresFollowEachCorrection() {
    QFETCH(int, reason);
    QFETCH(QString, passed);
    QFETCH(QString, scheduled);
    QFETCH(QString, share);
    QFETCH(QString, total);
    TestWorld w;
    w.openDatabase();
    seed(w);
    TfmRefund form(nullptr, "1", "홍길동");
    form.cmb_Reason->setCurrentIndex(reason);
    form.tb_Months->item(0, ColScheduled)->setText(scheduled);
    form.tb_Months->item(0, ColPassed)->setText(passed);
    QCOMPARE(form.tb_Months->item(0, ColShare)->text(), share);
    QVERIFY2(form.lb_Total->text().startsWith(total), qPrintable(form.lb_Total->text()));
    // The refund button is enabled exactly when the share is valid.
    QCOMPARE(form.btn_Refund->isEnabled(), !share.isEmpty());
    // The note naming both bounds appears exactly when the share is marked as a boundary case.
    QCOMPARE(form.lb_Total->text().contains("1/3 또는 1/2"), share.endsWith("(경계)"));
}

void TestRefund::strictBoundaryReadsTheOtherWay() {
    TestWorld w;
    // The strict boundary setting, with 12 lessons proposed per month.
    QVERIFY(putFile(w.path("Timer.ini"), "[Tuition]\nRefundBoundary=strict\nLessonsPerMonth=12\n"));
    w.openDatabase();
    seed(w);
    TfmRefund form(nullptr, "1", "홍길동");
    QCOMPARE(column(form, ColScheduled), (QStringList{"12", "12"}));
    form.tb_Months->item(0, ColPassed)->setText("4");
    // 4 of 12 is exactly a third; read strictly, it falls into the half band: 75,000.
    QCOMPARE(form.tb_Months->item(0, ColShare)->text(), QStringLiteral("1/2 (경계)"));
    QCOMPARE(form.tb_Months->item(0, ColRefund)->text(), QStringLiteral("75,000"));
    QVERIFY(form.lb_Total->text().contains("다음 구간"));
}

void TestRefund::refundIsRecordedOnceAndTheStudentMayLeave() {
    TestWorld w;
    w.openDatabase();
    seed(w);
    {
        TfmRefund form(nullptr, "1", "홍길동");
        // The queued answer says yes to the question about removing the student.
        MessageBoxes::queueAnswer(true);
        QTest::mouseClick(form.btn_Refund, Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }
    const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown.front().text.contains("홍길동 학생을 회원에서 삭제"));
    QCOMPARE(
        w.rows("select RF_MONTH || ' ' || RF_AMOUNT || ' ' || RF_REASON || ' ' || RF_NOTICEDAY || ' ' || "
               "RF_DUEDAY from TB_Refund order by RF_MONTH"),
        (QStringList{"202604 100000 learner 20260420 20260425", "202605 150000 learner 20260420 20260425"}));
    QCOMPARE(w.rows("select PS_STATE from TB_PaymentSet"), QStringList{"0"});
    // The three payment rows stay.
    QCOMPARE(w.rows("select count(*) from TB_MonthPaymentList"), QStringList{"3"});

    // Opened again: nothing left to refund.
    TfmRefund again(nullptr, "1", "홍길동");
    // Reopened, no months are listed because both have been refunded, and the button is disabled.
    QCOMPARE(again.tb_Months->rowCount(), 0);
    QCOMPARE(again.lb_Total->text(), QStringLiteral("환불할 수강월이 없습니다."));
    QVERIFY(!again.btn_Refund->isEnabled());
}

void TestRefund::collectionWindowRefundsOneStudentAtATime() {
    TestWorld w;
    w.openDatabase();
    seed(w);
    w.exec("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_STATE) values (2, '김철수', 10, "
           "150000, 1)");
    TfmPaymentProcess form;
    // The grid holds the two students plus one further row.
    QTRY_COMPARE(form.sg_list->RowCount(), 3);
    // Clicked with nothing checked, then with both students checked, each raising its own message
    // in that order.
    QTest::mouseClick(form.btn_Refund, Qt::LeftButton);
    clickHeaderCheckBox(form.sg_list);
    QTest::mouseClick(form.btn_Refund, Qt::LeftButton);
    QStringList texts;
    for (const auto& box : MessageBoxes::takeShown())
        texts << box.text;
    QCOMPARE(texts,
             (QStringList{"퇴원정산할 학생이 선택되지 않았습니다.", "퇴원정산은 한 학생씩 하셔야 합니다."}));
}

QTEST_MAIN(TestRefund)
#include "tst_refund.moc"
