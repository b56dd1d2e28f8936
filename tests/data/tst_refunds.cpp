/*
 * Checks refunds as the database layer keeps them. ReadOpenPayments lists a student's unrefunded
 * months with their lesson counts. StoreRefunds writes one student's batch of Records, or none of
 * them when it refuses. LessonsHeld counts a student's timers. Each test opens a fresh TestWorld,
 * and recordOf works out each amount through RefundRule::refundOf.
 */
#include "TestSupport.h"

#include "data/uDBFunction.h"

#include <QTest>

// Refunds as stored: once per student and paid month, all of a student's months or none, odd
// figures refused before anything is stored, and the attendance record's count of lessons.

namespace {

// 홍길동 (number 1, payment day 10) paid March, April and May 2026 on 2026-03-05, 150,000 each;
// 김철수 (number 2) paid March.
void seedPayments(TestWorld& w) {
    // Neither student sets PS_LESSONS, so the lesson count falls back to the default passed to
    // ReadOpenPayments.
    w.exec("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_STATE) values "
           "(1, '홍길동', 10, 150000, 1), (2, '김철수', 10, 150000, 1)");
    w.exec("insert into TB_MonthPaymentList (MP_MONTH, MP_SEQ, PS_SEQ, MP_PAYDAY, MP_STATE, MP_AMT) values "
           "('202603', 1, 1, '20260305', 1, 150000), ('202604', 1, 1, '20260305', 1, 150000), "
           "('202605', 1, 1, '20260305', 1, 150000), ('202603', 2, 2, '20260305', 1, 150000)");
}

// Copies the payment's month, number and PaidMonth for a learner's notice, sets the lessons passed
// on the copy, then replaces the starting amount of 0 with refundOf's StudentsBand result.
Refunds::Record recordOf(const TdmDBFunction::OpenPayment& aPayment, int aPassed, const QDate& aNotice) {
    Refunds::Record record{
        aPayment.month, aPayment.seq, aPayment.paid, RefundRule::Reason::Learner, aNotice, 0};
    record.paid.lessonsPassed = aPassed;
    record.amount =
        RefundRule::refundOf(record.paid, record.reason, aNotice, RefundRule::Boundary::StudentsBand).amount;
    return record;
}

} // namespace

class TestRefunds : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void schemaHasTheRefundTable();
    void monthIsRefundedOnce();
    void oddFiguresStoreNothing_data();
    void oddFiguresStoreNothing();
    void lessonsHeldComeFromTheStudentsTimers();
};

void TestRefunds::schemaHasTheRefundTable() {
    TestWorld world;
    world.openDatabase();
    // The count query names PS_LESSONS and PS_LESSONMINUTES, and a fresh database leaves both
    // unset on every student.
    QCOMPARE(world.rows("select CO_CONFIGVALUE from TB_CONFIG where CO_CONFIGCODE = 'TABLE_VER'"),
             QStringList{"6"});
    QCOMPARE(world.rows("select count(*) from TB_Refund"), QStringList{"0"});
    QCOMPARE(
        world.rows("select count(*) from TB_PaymentSet where PS_LESSONS is not null or PS_LESSONMINUTES is "
                   "not null"),
        QStringList{"0"});
}

void TestRefunds::monthIsRefundedOnce() {
    TestWorld world;
    world.openDatabase();
    seedPayments(world);
    // Student 2's own count of 12 overrides the default of 8 given below.
    world.exec("update TB_PaymentSet set PS_LESSONS = 12 where PS_SEQ = 2");
    QList<TdmDBFunction::OpenPayment> open;
    QVERIFY(TdmDBFunction::ReadOpenPayments("2", 8, open));
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.front().paid.lessonsScheduled, 12);
    QVERIFY(TdmDBFunction::ReadOpenPayments("1", 8, open));
    // Index 1 is April and index 2 is May.
    QCOMPARE(open.size(), 3);
    QCOMPARE(open.at(1).month, "202604");
    QCOMPARE(open.at(1).paid.payDay, 10);
    QCOMPARE(open.at(1).paid.paid, qint64(150000));
    QCOMPARE(open.at(1).paid.paidOn, QDate(2026, 3, 5));
    QCOMPARE(open.at(1).paid.lessonsScheduled, 8);

    // Quitting on 2026-04-20 after 2 lessons of April's period: April two thirds, May whole.
    const QDate notice(2026, 4, 20);
    QString message;
    // April, with 2 of 8 lessons held by April 20, gives 100000, and May, not yet begun, gives
    // 150000. Both are stored with due day April 25 as refunds 1 and 2.
    QCOMPARE(TdmDBFunction::StoreRefunds(
                 "1", {recordOf(open.at(1), 2, notice), recordOf(open.at(2), 0, notice)}, message),
             TdmDBFunction::RefundResult::Stored);
    QCOMPARE(world.rows(
                 "select RF_SEQ || ' ' || RF_MONTH || ' ' || RF_REASON || ' ' || RF_AMOUNT || ' ' || "
                 "RF_DUEDAY || ' ' || RF_LESSONSPASSED || '/' || RF_LESSONS from TB_Refund order by RF_SEQ"),
             (QStringList{"1 202604 learner 100000 20260425 2/8", "2 202605 learner 150000 20260425 0/8"}));
    // Refunded months drop out of the open list.
    QVERIFY(TdmDBFunction::ReadOpenPayments("1", 8, open));
    QCOMPARE(open.size(), 1); // March's, whose period is over

    // April again, with March: refused whole, naming when the first refund was recorded.
    TdmDBFunction::OpenPayment april{"202604", "1", open.front().paid};
    april.paid.month = april.month;
    // April already has a refund, so the whole batch is refused, March included, and the row count
    // stays at 2.
    QCOMPARE(TdmDBFunction::StoreRefunds(
                 "1", {recordOf(open.front(), 8, QDate(2026, 4, 9)), recordOf(april, 2, notice)}, message),
             TdmDBFunction::RefundResult::AlreadyRecorded);
    // The message is exactly the RF_RECORDED value of April's earlier refund.
    QCOMPARE(message, world.rows("select RF_RECORDED from TB_Refund where RF_SEQ = 1").value(0));
    QCOMPARE(world.rows("select count(*) from TB_Refund"), QStringList{"2"});
    // The payments themselves stay.
    QCOMPARE(world.rows("select count(*) from TB_MonthPaymentList"), QStringList{"4"});
}

void TestRefunds::oddFiguresStoreNothing_data() {
    QTest::addColumn<int>("passed");
    QTest::addColumn<int>("scheduled");
    QTest::addColumn<QDate>("notice");
    QTest::newRow("no lessons scheduled") << 0 << 0 << QDate(2026, 4, 20);
    QTest::newRow("negative lessons scheduled") << 0 << -4 << QDate(2026, 4, 20);
    QTest::newRow("more held than scheduled") << 9 << 8 << QDate(2026, 4, 20);
    // March 1 is before the payment on March 5, and May 10 below is after April's period, which
    // ends on May 9.
    QTest::newRow("notice before the payment") << 0 << 8 << QDate(2026, 3, 1);
    QTest::newRow("notice after the period") << 8 << 8 << QDate(2026, 5, 10);
}

void TestRefunds::oddFiguresStoreNothing() {
    QFETCH(int, passed);
    QFETCH(int, scheduled);
    QFETCH(QDate, notice);
    TestWorld world;
    world.openDatabase();
    seedPayments(world);
    QList<TdmDBFunction::OpenPayment> open;
    QVERIFY(TdmDBFunction::ReadOpenPayments("1", 8, open));
    // The odd figures are set after recordOf, so its amount came from sound ones, and StoreRefunds
    // has to catch them itself.
    Refunds::Record odd = recordOf(open.at(1), 0, notice);
    odd.paid.lessonsPassed = passed;
    odd.paid.lessonsScheduled = scheduled;
    QString message;
    // A sound month beside the odd one is not stored either.
    QCOMPARE(TdmDBFunction::StoreRefunds("1", {recordOf(open.at(2), 0, notice), odd}, message),
             TdmDBFunction::RefundResult::Unfit);
    // The refusal comes with a message.
    QVERIFY(!message.isEmpty());
    QCOMPARE(world.rows("select count(*) from TB_Refund"), QStringList{"0"});
}

// Timers of the exact name, not cancelled, from the period's first day to the day before notice.
void TestRefunds::lessonsHeldComeFromTheStudentsTimers() {
    TestWorld world;
    world.openDatabase();
    // %1 is the day and also the date part of the start and end times, %2 is TE_Seq and %4 is
    // TE_ENABLE.
    const QString timer = "insert into TB_TimerEvent (TE_DATE, TE_Seq, TE_NAME, TE_STARTTIME, TE_ENDTIME, "
                          "TE_ENABLE) values ('%1', %2, '%3', '%1150000', '%1155000', %4)";
    // Only April 10, 12 and 17 count. April 9 is before the period, the second April 12 name ends
    // in a space, April 14 is another name, April 15 is disabled, and April 20 is the notice day,
    // which is left out.
    const struct {
        const char* day;
        const char* name;
        int enable;
    } timers[] = {{"20260409", "홍길동", 1},  {"20260410", "홍길동", 1}, {"20260412", "홍길동", 1},
                  {"20260412", "홍길동 ", 1}, {"20260414", "홍길", 1},   {"20260415", "홍길동", 0},
                  {"20260417", "홍길동", 1},  {"20260420", "홍길동", 1}};
    int seq = 0;
    // TE_Seq runs from 1 to 8 in array order.
    for (const auto& t : timers)
        world.exec(timer.arg(t.day).arg(++seq).arg(t.name).arg(t.enable));
    QCOMPARE(TdmDBFunction::LessonsHeld("홍길동", QDate(2026, 4, 10), QDate(2026, 4, 20)), 3);
    // With the same first and last day the range is empty, even though a timer falls on April 10.
    QCOMPARE(TdmDBFunction::LessonsHeld("홍길동", QDate(2026, 4, 10), QDate(2026, 4, 10)), 0);
}

QTEST_MAIN(TestRefunds)
#include "tst_refunds.moc"
