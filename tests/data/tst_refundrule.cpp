/*
 * Checks the refund rule's functions with data-driven cases. periodOf turns a month string and a
 * pay day into a period. problemOf names what is wrong with a paid month and a notice day, and
 * gives an empty string when nothing is. refundOf gives the amount under the StudentsBand and
 * Strict rules, and dueDay gives the day the refund is due. The refunds test first runs every row
 * through problemOf, so each of its rows is also a valid input.
 */
#include <QtTest>

#include "data/RefundRule.h"

using namespace RefundRule;

class TestRefundRule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void periods_data();
    void periods();
    void refunds_data();
    void refunds();
    void monthsPaidAheadComeBackWhole();
    void oddInputIsRefused_data();
    void oddInputIsRefused();
};

// A period starts on the pay day, pulled back to the month's last day when the month is shorter,
// and ends the day before the next period starts. For day 31 in January, the next start is
// February 28, so the period ends on the 27th. A month string with no month, or a pay day outside
// 1 to 31, gives null dates.
void TestRefundRule::periods_data() {
    QTest::addColumn<QString>("month");
    QTest::addColumn<int>("payDay");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::newRow("day 10") << "202603" << 10 << QDate(2026, 3, 10) << QDate(2026, 4, 9);
    QTest::newRow("day 1") << "202604" << 1 << QDate(2026, 4, 1) << QDate(2026, 4, 30);
    QTest::newRow("day 31 in a 30-day month") << "202604" << 31 << QDate(2026, 4, 30) << QDate(2026, 5, 30);
    QTest::newRow("day 31 in February") << "202602" << 31 << QDate(2026, 2, 28) << QDate(2026, 3, 30);
    QTest::newRow("day 30 in a leap February") << "202402" << 30 << QDate(2024, 2, 29) << QDate(2024, 3, 29);
    QTest::newRow("day 31 in January") << "202601" << 31 << QDate(2026, 1, 31) << QDate(2026, 2, 27);
    QTest::newRow("across the year") << "202612" << 15 << QDate(2026, 12, 15) << QDate(2027, 1, 14);
    QTest::newRow("no month") << "2026" << 10 << QDate() << QDate();
    QTest::newRow("day 0") << "202603" << 0 << QDate() << QDate();
    QTest::newRow("day 32") << "202603" << 32 << QDate() << QDate();
}

void TestRefundRule::periods() {
    QFETCH(QString, month);
    QFETCH(int, payDay);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    const Period period = periodOf(month, payDay);
    QCOMPARE(period.first, first);
    QCOMPARE(period.last, last);
}

// For a learner, the band depends on the share of lessons passed: none gives all back, up to a
// third gives two thirds, up to a half gives half, and beyond that gives nothing. At exactly a
// third or a half, StudentsBand keeps the kinder band and Strict takes the next one, so 4 of 12
// gives 120000 against 90000. The other reasons share by days.
void TestRefundRule::refunds_data() {
    QTest::addColumn<qint64>("paid");
    QTest::addColumn<int>("passed");
    QTest::addColumn<int>("scheduled");
    QTest::addColumn<Reason>("reason");
    QTest::addColumn<QDate>("notice");
    QTest::addColumn<qint64>("studentsBand");
    QTest::addColumn<qint64>("strict");
    QTest::addColumn<bool>("onBoundary");
    // Period 2026-04-01 .. 2026-04-30 (30 days), the notice inside it unless said.
    const QDate inside(2026, 4, 15);
    const Reason learner = Reason::Learner;
    QTest::newRow("8 lessons, none passed")
        << qint64(150000) << 0 << 8 << learner << inside << qint64(150000) << qint64(150000) << false;
    QTest::newRow("8 lessons, 2 passed")
        << qint64(150000) << 2 << 8 << learner << inside << qint64(100000) << qint64(100000) << false;
    QTest::newRow("8 lessons, 3 passed")
        << qint64(150000) << 3 << 8 << learner << inside << qint64(75000) << qint64(75000) << false;
    QTest::newRow("8 lessons, 4 passed (half)")
        << qint64(150000) << 4 << 8 << learner << inside << qint64(75000) << qint64(0) << true;
    QTest::newRow("8 lessons, 5 passed")
        << qint64(150000) << 5 << 8 << learner << inside << qint64(0) << qint64(0) << false;
    QTest::newRow("8 lessons, all passed")
        << qint64(150000) << 8 << 8 << learner << inside << qint64(0) << qint64(0) << false;
    QTest::newRow("12 lessons, 4 passed (a third)")
        << qint64(180000) << 4 << 12 << learner << inside << qint64(120000) << qint64(90000) << true;
    QTest::newRow("12 lessons, 6 passed (half)")
        << qint64(180000) << 6 << 12 << learner << inside << qint64(90000) << qint64(0) << true;
    // Closing on the 11th uses 10 of 30 days, so 150000 × 20 / 30 = 100000 comes back, whatever
    // the count of lessons passed.
    QTest::newRow("academy closes on day 11")
        << qint64(150000) << 3 << 8 << Reason::AcademyCannotTeach << QDate(2026, 4, 11) << qint64(100000)
        << qint64(100000) << false;
    QTest::newRow("isolated on the first day")
        << qint64(150000) << 0 << 8 << Reason::Isolation << QDate(2026, 4, 1) << qint64(150000)
        << qint64(150000) << false;
    // On the last day, 29 of 30 days are used, so one thirtieth of 150000, which is 5000, comes
    // back even though every lesson has passed.
    QTest::newRow("isolated on the last day") << qint64(150000) << 8 << 8 << Reason::Isolation
                                              << QDate(2026, 4, 30) << qint64(5000) << qint64(5000) << false;
    QTest::newRow("nothing paid") << qint64(0) << 1 << 8 << learner << inside << qint64(0) << qint64(0)
                                  << false;
    // 2147483647 × 2 / 3 is 1431655764.67, rounded up to 1431655765, so the product must not
    // overflow.
    QTest::newRow("the most a payment holds, two thirds")
        << qint64(2147483647) << 1 << 8 << learner << inside << qint64(1431655765) << qint64(1431655765)
        << false;
    // A notice on the 2nd uses 1 of 30 days: 2147483647 × 29 / 30 is 2075900858.77, rounded up.
    QTest::newRow("the most a payment holds, by days")
        << qint64(2147483647) << 0 << 8 << Reason::AcademyCannotTeach << QDate(2026, 4, 2)
        << qint64(2075900859) << qint64(2075900859) << false;
    QTest::newRow("two thirds rounded up")
        << qint64(100000) << 1 << 8 << learner << inside << qint64(66667) << qint64(66667) << false;
    // 99999 / 2 is 49999.5, rounded up to 50000.
    QTest::newRow("half rounded up") << qint64(99999) << 3 << 8 << learner << inside << qint64(50000)
                                     << qint64(50000) << false;
    // 100000 × 29 / 30 is 96666.67, rounded up to 96667.
    QTest::newRow("days rounded up") << qint64(100000) << 0 << 8 << Reason::Isolation << QDate(2026, 4, 2)
                                     << qint64(96667) << qint64(96667) << false;
}

void TestRefundRule::refunds() {
    QFETCH(qint64, paid);
    QFETCH(int, passed);
    QFETCH(int, scheduled);
    QFETCH(Reason, reason);
    QFETCH(QDate, notice);
    QFETCH(qint64, studentsBand);
    QFETCH(qint64, strict);
    QFETCH(bool, onBoundary);
    // Pay day 1 makes the period April 1 to 30, paid on March 28, before it starts.
    const PaidMonth month{"202604", 1, paid, QDate(2026, 3, 28), passed, scheduled};
    QCOMPARE(problemOf(month, notice), QString());
    const Refund refund = refundOf(month, reason, notice, Boundary::StudentsBand);
    QCOMPARE(refund.amount, studentsBand);
    QCOMPARE(refundOf(month, reason, notice, Boundary::Strict).amount, strict);
    // onBoundary is set only for the learner reason, whatever the row says.
    QCOMPARE(refund.onBoundary, reason == Reason::Learner && onBoundary);
    // Under either rule, the refund stays between 0 and the amount paid.
    QVERIFY(refund.amount >= 0 && refund.amount <= paid);
    if (reason != Reason::Learner) {
        QCOMPARE(refund.share, Share::ByDays);
        QCOMPARE(refund.periodDays, 30);
        // The period starts on the 1st, so the days used are the ones before the notice day.
        QCOMPARE(refund.daysUsed, notice.day() - 1);
    }
}

// Three months of 150,000 paid, quitting in the second after 2 of its 8 lessons: the first period
// is over and not refundable, the second gives two thirds, the third comes back whole.
void TestRefundRule::monthsPaidAheadComeBackWhole() {
    const QDate notice(2026, 4, 20);
    const QDate paidOn(2026, 3, 5);
    // Pay day 10 puts March's period at March 10 to April 9 and April's at April 10 to May 9, so a
    // notice on April 20 falls in April's.
    const PaidMonth over{"202603", 10, 150000, paidOn, 8, 8};
    const PaidMonth current{"202604", 10, 150000, paidOn, 2, 8};
    const PaidMonth ahead{"202605", 10, 150000, paidOn, 0, 8};
    // A month whose period ended before the notice is refused, with the same message as the
    // notice-after-the-period row below.
    QVERIFY(problemOf(over, notice).contains("끝난 뒤"));
    QCOMPARE(problemOf(current, notice), QString());
    QCOMPARE(problemOf(ahead, notice), QString());
    // A month not yet begun comes back whole for either reason, even under Strict.
    for (Reason reason : {Reason::Learner, Reason::AcademyCannotTeach}) {
        const Refund whole = refundOf(ahead, reason, notice, Boundary::Strict);
        QCOMPARE(whole.share, Share::Whole);
        QCOMPARE(whole.amount, qint64(150000));
    }
    // April's 2 of 8 lessons is a quarter, which gives two thirds (100000), and May adds its full
    // 150000.
    QCOMPARE(refundOf(current, Reason::Learner, notice, Boundary::StudentsBand).amount +
                 refundOf(ahead, Reason::Learner, notice, Boundary::StudentsBand).amount,
             qint64(250000));
    // Here the refund is due five days after the notice.
    QCOMPARE(dueDay(notice), QDate(2026, 4, 25));
}

// Each row names a fragment that the refusal must contain. The month is the same one the refunds
// test uses: period April 1 to 30, paid on March 28.
void TestRefundRule::oddInputIsRefused_data() {
    QTest::addColumn<int>("passed");
    QTest::addColumn<int>("scheduled");
    QTest::addColumn<qint64>("paid");
    QTest::addColumn<QDate>("notice");
    QTest::addColumn<QString>("says");
    const QDate inside(2026, 4, 15);
    QTest::newRow("no lessons scheduled") << 0 << 0 << qint64(150000) << inside << "1회 이상";
    QTest::newRow("negative lessons scheduled") << 0 << -8 << qint64(150000) << inside << "1회 이상";
    QTest::newRow("negative lessons passed") << -1 << 8 << qint64(150000) << inside << "0회 이상";
    QTest::newRow("more passed than scheduled") << 9 << 8 << qint64(150000) << inside << "9회";
    QTest::newRow("negative payment") << 1 << 8 << qint64(-1) << inside << "음수";
    // March 27 is the day before the payment.
    QTest::newRow("notice before the payment") << 0 << 8 << qint64(150000) << QDate(2026, 3, 27) << "수납일";
    QTest::newRow("notice after the period") << 8 << 8 << qint64(150000) << QDate(2026, 5, 1) << "끝난 뒤";
    QTest::newRow("no notice day") << 0 << 8 << qint64(150000) << QDate() << "통보일";
}

void TestRefundRule::oddInputIsRefused() {
    QFETCH(int, passed);
    QFETCH(int, scheduled);
    QFETCH(qint64, paid);
    QFETCH(QDate, notice);
    QFETCH(QString, says);
    const PaidMonth month{"202604", 1, paid, QDate(2026, 3, 28), passed, scheduled};
    // On a failure, the actual message is printed, so a change in wording shows at once.
    QVERIFY2(problemOf(month, notice).contains(says), qPrintable(problemOf(month, notice)));
}

QTEST_GUILESS_MAIN(TestRefundRule)
#include "tst_refundrule.moc"
