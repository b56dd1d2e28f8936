/*
 * Checks the tuition data functions of TdmDBFunction against a test database: which students count
 * as unpaid, the exact statements some calls send, how payment and student numbers are chosen, how
 * a cancel rolls back a student's last payment, and how refused keys and unreadable tables are
 * reported. Each test builds a fresh TestWorld, opens its database, seeds rows with direct SQL
 * through the helpers below, calls the functions and reads the tables, statements and log lines
 * back. Most tests end by taking the shown message boxes, so an unexpected notice fails them.
 */
#include "TestSupport.h"

#include "data/uDBFunction.h"
#include "dialogs/MessageBoxes.h"

#include <QTest>
#include <functional>

// Lets a QTest data column hold a std::function, so each row of statementTexts_data can carry the
// call whose statement it checks.
Q_DECLARE_METATYPE(std::function<void()>)

namespace {

// Compared verbatim with the texts noticesShown returns, so the wording of this notice and this
// constant must change together.
const QString lostConnection =
    QStringLiteral("데이터 베이스 연결이 끊어 졌습니다.프로그램을 재시작 하셔야 합니다");

// A student row written directly; lastPayMonth "<null>" leaves the column null.
void addStudent(TestWorld& w, int seq, const QString& name, int day, const QString& lastPayMonth,
                int state = 1) {
    // Any value but "<null>" is quoted, so an empty string stores '' rather than NULL; the rows
    // "never paid" and "emptied by a cancel" expect the unpaid rule to treat both alike.
    const QString month = lastPayMonth == QLatin1String("<null>")
                              ? QStringLiteral("NULL")
                              : QLatin1Char('\'') + lastPayMonth + QLatin1Char('\'');
    // Every seeded student pays 100000 a month, the amount the statement texts of
    // paymentStatementTexts expect. The name is put between quotes as given, so callers pass names
    // with no quote in them.
    w.exec(QStringLiteral("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_LASTPAYMONTH, "
                          "PS_STATE) values (%1, '%2', %3, 100000, %4, %5)")
               .arg(seq)
               .arg(name)
               .arg(day)
               .arg(month)
               .arg(state));
}

// Writes a payment row straight into the table with state 1 and amount 100000, so a test can lay
// down months and numbers, for any student number, that the payment functions would not pick
// themselves.
void addPayment(TestWorld& w, const QString& month, int seq, int student, const QString& payDay) {
    w.exec(QStringLiteral("insert into TB_MonthPaymentList (MP_MONTH, MP_SEQ, PS_SEQ, MP_PAYDAY, MP_STATE, "
                          "MP_AMT) values ('%1', %2, %3, '%4', 1, 100000)")
               .arg(month)
               .arg(seq)
               .arg(student)
               .arg(payDay));
}

// takeShown empties the record of shown boxes, so a second call right after returns nothing; only
// each box's text is kept for comparing.
QStringList noticesShown() {
    QStringList texts;
    for (const auto& box : MessageBoxes::takeShown())
        texts << box.text;
    return texts;
}

} // namespace

class TestTuitionData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unpaidRule_data();
    void unpaidRule();
    void emptyRosterHasNothingUnpaid();
    void statementTexts_data();
    void statementTexts();
    void paymentStatementTexts();
    void nextPaymentNumberCountsAcrossStudents();
    void nextStudentNumberCountsRemovedStudents();
    void lastPaymentIsLatestMonthThenHighestNumber();
    void paymentAmount();
    void nameExistsOnlyAmongActiveStudents();
    void quoteInNameIsStoredIntact();
    void nonDigitKeyIsRefused();
    void readThatCannotOpenReportsLostConnection();
};

// Unpaid means an active student whose last paid month is NULL or empty, is before the previous
// month, or is the previous month with the payment day on or before today. Traced on 2024-03-10:
// 202402 with day 10 gives 1, with day 15 gives 0; 202403 or later gives 0.
void TestTuitionData::unpaidRule_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("lastPayMonth");
    QTest::addColumn<int>("payDay");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("expected");

    const QDate tenth(2024, 3, 10);
    QTest::newRow("never paid") << tenth << "<null>" << 20 << 1 << 1;
    QTest::newRow("emptied by a cancel") << tenth << "" << 20 << 1 << 1;
    QTest::newRow("previous month, day passed") << tenth << "202402" << 5 << 1 << 1;
    QTest::newRow("previous month, day is today") << tenth << "202402" << 10 << 1 << 1;
    QTest::newRow("previous month, day ahead") << tenth << "202402" << 15 << 1 << 0;
    QTest::newRow("this month") << tenth << "202403" << 1 << 1 << 0;
    QTest::newRow("a month after this one") << tenth << "202404" << 1 << 1 << 0;
    QTest::newRow("two months back") << tenth << "202401" << 25 << 1 << 1;
    // On April 30 the previous month is 202403 and day 31 is not reached, so 0; on May 1 the
    // previous month is 202404, and 202403 is older, so 1.
    QTest::newRow("day 31 in a 30-day month") << QDate(2024, 4, 30) << "202403" << 31 << 1 << 0;
    QTest::newRow("day 31, first of the next month") << QDate(2024, 5, 1) << "202403" << 31 << 1 << 1;
    // In January the previous month is December of the year before, so 202312 is compared as the
    // previous month and 202311 as older.
    QTest::newRow("January, December paid, day ahead") << QDate(2024, 1, 3) << "202312" << 15 << 1 << 0;
    QTest::newRow("January, December paid, day passed") << QDate(2024, 1, 3) << "202312" << 2 << 1 << 1;
    QTest::newRow("January, November paid") << QDate(2024, 1, 3) << "202311" << 15 << 1 << 1;
    // PS_STATE 0 keeps a student out whatever the month.
    QTest::newRow("removed, never paid") << tenth << "<null>" << 20 << 0 << 0;
    QTest::newRow("removed, two months back") << tenth << "202401" << 5 << 0 << 0;
}

// The clock is fixed at 9:00 on the row's day before the one student is added; ExistNonPayment
// must give the row's 1 or 0 and show no message box when the read succeeds.
void TestTuitionData::unpaidRule() {
    QFETCH(QDate, today);
    QFETCH(QString, lastPayMonth);
    QFETCH(int, payDay);
    QFETCH(int, state);
    QFETCH(int, expected);

    TestWorld w;
    w.openDatabase();
    w.setNow(QDateTime(today, QTime(9, 0)));
    addStudent(w, 1, QStringLiteral("김철수"), payDay, lastPayMonth, state);
    QCOMPARE(TdmDBFunction::ExistNonPayment(), expected);
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

// An empty TB_PaymentSet gives 0, not the -1 that readThatCannotOpenReportsLostConnection expects
// when the table cannot be read.
void TestTuitionData::emptyRosterHasNothingUnpaid() {
    TestWorld w;
    w.openDatabase();
    QCOMPARE(TdmDBFunction::ExistNonPayment(), 0);
}

// Each row pairs one call with the single statement it must send, compared as a whole string, so
// spaces and letter case are part of the expectation.
void TestTuitionData::statementTexts_data() {
    QTest::addColumn<std::function<void()>>("call");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ExistPaymentSetName")
        << std::function<void()>([] { TdmDBFunction::ExistPaymentSetName(QStringLiteral("홍길동")); })
        << "select * from TB_PaymentSet  where PS_STATE = 1  AND PS_NAME = '홍길동' ";
    // No clock is set, so the world's starting date applies: its previous month 202402 and its day
    // 10 are spliced in, the rule unpaidRule checks by effect.
    QTest::newRow("ExistNonPayment")
        << std::function<void()>([] { TdmDBFunction::ExistNonPayment(); })
        << "select * from TB_PaymentSet  where PS_STATE = 1   AND ( PS_LASTPAYMONTH "
           "is NULL        OR ( PS_LASTPAYMONTH = '202402'             AND PS_DAY "
           "<= 10 )        OR ( PS_LASTPAYMONTH < '202402')       )  order by PS_DAY,PS_NAME";
    QTest::newRow("UpdatePaymentSetNumber") << std::function<void()>([] {
        TdmDBFunction::UpdatePaymentSetNumber(QStringLiteral("3"), QStringLiteral("PS_STATE"),
                                              QStringLiteral("0"));
    }) << "Update TB_PaymentSet set PS_STATE = 0  Where PS_SEQ = 3 ";
    QTest::newRow("UpdatePaymentSetText") << std::function<void()>([] {
        TdmDBFunction::UpdatePaymentSetText(QStringLiteral("3"), QStringLiteral("PS_LASTPAYMONTH"),
                                            QStringLiteral("202403"));
    }) << "Update TB_PaymentSet set PS_LASTPAYMONTH = '202403'  Where PS_SEQ = 3 ";
    // An empty QString becomes an empty quoted string in the statement, not NULL.
    QTest::newRow("UpdatePaymentSetText, empty value") << std::function<void()>([] {
        TdmDBFunction::UpdatePaymentSetText(QStringLiteral("3"), QStringLiteral("PS_LASTPAYDAY"), QString());
    }) << "Update TB_PaymentSet set PS_LASTPAYDAY = ''  Where PS_SEQ = 3 ";
}

void TestTuitionData::statementTexts() {
    QFETCH(std::function<void()>, call);
    QFETCH(QString, expected);

    TestWorld w;
    w.openDatabase();
    // The log is counted and the statements are taken before the call, so opening the database
    // adds to neither; afterwards exactly one statement and no new log line must remain.
    const int logLinesBefore = w.logLines().size();
    w.takeStatements();
    call();
    QCOMPARE(w.takeStatements(), QStringList{expected});
    QCOMPARE(w.logLines().size(), logLinesBefore);
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

// On the file a payment, a cancel and a new student send the original's statements, within the
// transaction that holds them together.
void TestTuitionData::paymentStatementTexts() {
    // A server connection sends other statements for the same work, so this exact list holds only
    // for the file database.
    if (TestWorld::onServer()) QSKIP("the file's statements; a server's are checked by their effect");
    TestWorld w;
    w.openDatabase();
    // Student 12 has never paid, so the payment below is its first.
    addStudent(w, 12, QStringLiteral("홍길동"), 5, QStringLiteral("<null>"));
    w.takeStatements();
    QVERIFY(payTuition(QStringLiteral("202403"), QStringLiteral("12"), QDate(2024, 3, 10)));
    QCOMPARE(cancelLastPayment(QStringLiteral("12")), TdmDBFunction::CancelResult::Cancelled);
    QVERIFY(TdmDBFunction::AddPaymentSet(QStringLiteral("이영희"), QStringLiteral("15"),
                                         QStringLiteral("200000"), QStringLiteral("010-1234-5678"),
                                         QStringLiteral("02-555-0000")));
    // Traced in order: the payment reads student 12, finds 202403 empty so its number is 1,
    // inserts it with the stored 100000 and sets the last paid month and day; the cancel reads the
    // student's payments newest first, deletes 202403 number 1 and empties the last paid month;
    // the new student reads MAX(PS_SEQ), which is 12, and is stored as 13.
    const QStringList expected = {
        "select * from TB_PaymentSet  Where PS_SEQ = 12 ",
        "select MAX(MP_SEQ) as MP_SEQ from TB_MonthPaymentList  Where MP_MONTH = '202403' ",
        "Insert Into TB_MonthPaymentList ( MP_MONTH, MP_SEQ, PS_SEQ, MP_PAYDAY, MP_STATE, MP_AMT)  "
        "VALUES('202403', 1,12,'20240310',1,100000) ",
        "Update TB_PaymentSet set PS_LASTPAYMONTH = '202403'  Where PS_SEQ = 12 ",
        "Update TB_PaymentSet set PS_LASTPAYDAY = '20240310'  Where PS_SEQ = 12 ",
        "select * from TB_MonthPaymentList  Where PS_SEQ = 12  order by MP_MONTH DESC,MP_SEQ DESC ",
        "Delete From TB_MonthPaymentList where MP_MONTH = '202403' and MP_SEQ = 1 ",
        "Update TB_PaymentSet set PS_LASTPAYMONTH = ''  Where PS_SEQ = 12 ",
        "select MAX(PS_SEQ) as PS_SEQ from TB_PaymentSet ",
        "Insert Into TB_PaymentSet ( PS_SEQ, PS_NAME, PS_PHONENUM1, PS_PHONENUM2, PS_DAY, PS_AMT, PS_STATE)  "
        "VALUES(13, '이영희','010-1234-5678','02-555-0000',15,200000,1) "};
    const QStringList statements = w.takeStatements();
    // at moves past each match, so every expected statement must come after the one before it;
    // other statements, such as those of notices, may lie between.
    qsizetype at = 0; // each in this order, the notices' statements between them
    for (const QString& statement : expected) {
        at = statements.indexOf(statement, at);
        QVERIFY2(at >= 0, qPrintable(statement + QStringLiteral("\n not after the one before in:\n") +
                                     statements.join(QLatin1Char('\n'))));
    }
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

// A payment's number is the month's highest plus one, whoever's payments those are.
void TestTuitionData::nextPaymentNumberCountsAcrossStudents() {
    TestWorld w;
    w.openDatabase();
    addStudent(w, 1, QStringLiteral("가"), 5, QStringLiteral("<null>"));
    addStudent(w, 5, QStringLiteral("마"), 5, QStringLiteral("<null>"));
    QVERIFY(payTuition(QStringLiteral("202401"), QStringLiteral("5"), QDate(2024, 3, 10)));
    addPayment(w, QStringLiteral("202403"), 1, 1, QStringLiteral("20240301"));
    addPayment(w, QStringLiteral("202403"), 2, 2, QStringLiteral("20240302"));
    addPayment(w, QStringLiteral("202403"), 3, 1, QStringLiteral("20240305"));
    addPayment(w, QStringLiteral("202402"), 9, 3, QStringLiteral("20240205"));
    // Student 5 first paid 202401 while it was empty, taking 1. Then 202403 holds 1, 2 and 3 of
    // two students, so its payment is 4; 202402 holds only 9, of a student number with no row, so
    // it gets 10; 202404 is empty and gets 1.
    for (const char* month : {"202403", "202402", "202404"})
        QVERIFY(payTuition(QLatin1String(month), QStringLiteral("5"), QDate(2024, 3, 10)));
    QCOMPARE(w.rows(QStringLiteral("select MP_MONTH, MP_SEQ from TB_MonthPaymentList where PS_SEQ = 5 "
                                   "order by MP_MONTH")),
             QStringList({"202401|1", "202402|10", "202403|4", "202404|1"}));
}

// A new student's number is the highest plus one, removed students counted.
void TestTuitionData::nextStudentNumberCountsRemovedStudents() {
    TestWorld w;
    w.openDatabase();
    QVERIFY(TdmDBFunction::AddPaymentSet(QStringLiteral("가"), QStringLiteral("5"), QStringLiteral("100"),
                                         QString(), QString()));
    addStudent(w, 2, QStringLiteral("나"), 5, QStringLiteral("<null>"));
    QVERIFY(TdmDBFunction::UpdatePaymentSetNumber(QStringLiteral("2"), QStringLiteral("PS_STATE"),
                                                  QStringLiteral("0")));
    // The first AddPaymentSet took 1 from an empty table; student 2 was written and then removed,
    // and the next number is still MAX(PS_SEQ) + 1 = 3.
    QVERIFY(TdmDBFunction::AddPaymentSet(QStringLiteral("다"), QStringLiteral("5"), QStringLiteral("100"),
                                         QString(), QString()));
    QCOMPARE(w.rows(QStringLiteral("select PS_SEQ, PS_NAME, PS_STATE from TB_PaymentSet order by PS_SEQ")),
             QStringList({"1|가|1", "2|나|0", "3|다|1"}));
}

// A cancel takes the student's latest month, and in it the highest number; the last paid month and
// day roll back to the payment before it, or to none.
void TestTuitionData::lastPaymentIsLatestMonthThenHighestNumber() {
    TestWorld w;
    w.openDatabase();
    // Student 1 claims 202403 as last paid month but has no payment rows, so the cancel finds
    // nothing and reports NoPayment.
    addStudent(w, 1, QStringLiteral("가"), 5, QStringLiteral("202403"));
    QCOMPARE(cancelLastPayment(QStringLiteral("1")), TdmDBFunction::CancelResult::NoPayment);

    // Student 1 owns 202402 number 8 and 202403 numbers 1 and 3; 202403 number 2 belongs to
    // student 2 and must outlast every cancel.
    addPayment(w, QStringLiteral("202402"), 8, 1, QStringLiteral("20240210"));
    addPayment(w, QStringLiteral("202403"), 1, 1, QStringLiteral("20240301"));
    addPayment(w, QStringLiteral("202403"), 2, 2, QStringLiteral("20240302"));
    addPayment(w, QStringLiteral("202403"), 3, 1, QStringLiteral("20240310"));
    // Gives an empty list unless the cancel reports Cancelled, otherwise all remaining payments
    // followed by the one student's last paid month and day.
    const auto cancelled = [&w] {
        if (cancelLastPayment(QStringLiteral("1")) != TdmDBFunction::CancelResult::Cancelled)
            return QStringList();
        return w.rows(QStringLiteral(
                   "select MP_MONTH, MP_SEQ from TB_MonthPaymentList order by MP_MONTH, MP_SEQ")) +
               w.rows(QStringLiteral("select PS_LASTPAYMONTH, PS_LASTPAYDAY from TB_PaymentSet"));
    };
    // Latest month 202403, highest of student 1's numbers there 3: it goes, and the last paid
    // fields take 202403 number 1's month and day.
    QCOMPARE(cancelled(), QStringList({"202402|8", "202403|1", "202403|2", "202403|20240301"}));
    // 202403 number 1 goes; the payment before it is 202402 number 8, paid on 20240210.
    QCOMPARE(cancelled(), QStringList({"202402|8", "202403|2", "202402|20240210"}));
    // 202402 number 8 goes, student 1 has nothing left, and both last paid fields are emptied,
    // shown as "|".
    QCOMPARE(cancelled(), QStringList({"202403|2", "|"}));
    // Student 2's 202403 payment does not count, so student 1 has none.
    QCOMPARE(cancelLastPayment(QStringLiteral("1")), TdmDBFunction::CancelResult::NoPayment);

    // A payment the report deletes that is gone already is no failure.
    const int logLinesBefore = w.logLines().size();
    // A month with no rows, so the delete matches nothing.
    const QList<QPair<QString, QString>> gone{{QStringLiteral("209912"), QStringLiteral("1")}};
    const auto deletes = TdmDBFunction::MonthPaymentDeletes(gone);
    // ProcessBatch fills deletes.result as it runs; its one entry must carry no error, and no log
    // line may be written.
    dmDataBase->ProcessBatch(deletes.work);
    QVERIFY(!deletes.result->front().error);
    QCOMPARE(w.logLines().size(), logLinesBefore);
}

// A payment takes the student's stored tuition; one missing counts as 0, one that is no number (another
// program's) is refused.
void TestTuitionData::paymentAmount() {
    TestWorld w;
    w.openDatabase();
    // Student 1 with a tuition of 1250000, paid for 202402 at that amount.
    QVERIFY(TdmDBFunction::AddPaymentSet(QStringLiteral("가"), QStringLiteral("5"), QStringLiteral("1250000"),
                                         QString(), QString()));
    QVERIFY(payTuition(QStringLiteral("202402"), QStringLiteral("1"), QDate(2024, 3, 10)));
    // A NULL tuition pays 0, as the 202403 row below shows.
    w.exec(QStringLiteral("update TB_PaymentSet set PS_AMT = NULL"));
    QVERIFY(payTuition(QStringLiteral("202403"), QStringLiteral("1"), QDate(2024, 3, 10)));
    QCOMPARE(w.rows(QStringLiteral("select MP_MONTH, MP_AMT from TB_MonthPaymentList order by MP_MONTH")),
             QStringList({"202402|1250000", "202403|0"}));
    // A negative tuition is refused: the batch reports Unfit for the one student listed and no
    // third payment row is written.
    w.exec(QStringLiteral("update TB_PaymentSet set PS_AMT = -5"));
    const auto unfit = dmDataBase->ProcessBatch(
        TdmDBFunction::MonthPayments(QStringLiteral("202404"), {QStringLiteral("1")}, QDate(2024, 3, 10)));
    QCOMPARE(unfit.front(), TdmDBFunction::PaymentResult::Unfit);
    QCOMPARE(w.rows(QStringLiteral("select count(*) from TB_MonthPaymentList")), QStringList{"2"});
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void TestTuitionData::nameExistsOnlyAmongActiveStudents() {
    TestWorld w;
    w.openDatabase();
    addStudent(w, 1, QStringLiteral("홍길동"), 5, QStringLiteral("<null>"), 0);
    // Only students with PS_STATE 1 count, so the removed namesake gives 0; an active one gives 1,
    // and the match is on the whole name, not a prefix.
    QCOMPARE(TdmDBFunction::ExistPaymentSetName(QStringLiteral("홍길동")), 0);
    addStudent(w, 2, QStringLiteral("홍길동"), 5, QStringLiteral("<null>"), 1);
    QCOMPARE(TdmDBFunction::ExistPaymentSetName(QStringLiteral("홍길동")), 1);
    QCOMPARE(TdmDBFunction::ExistPaymentSetName(QStringLiteral("홍길")), 0);
}

void TestTuitionData::quoteInNameIsStoredIntact() {
    TestWorld w;
    w.openDatabase();
    const QString name = QStringLiteral("O'Brien");
    const QString phone = QStringLiteral("it's '010'");
    QVERIFY(TdmDBFunction::AddPaymentSet(name, QStringLiteral("5"), QStringLiteral("100"), phone, QString()));
    // The quoted name is found again, so the lookup matches such names the way they were stored.
    QCOMPARE(TdmDBFunction::ExistPaymentSetName(name), 1);
    QVERIFY(TdmDBFunction::UpdatePaymentSetText(QStringLiteral("1"), QStringLiteral("PS_PHONENUM2"),
                                                QStringLiteral("'; drop table TB_PaymentSet; --")));
    // All three values come back as given and the table is still there to read, so the updated
    // value never ended the statement.
    QCOMPARE(w.rows(QStringLiteral("select PS_NAME, PS_PHONENUM1, PS_PHONENUM2 from TB_PaymentSet")),
             QStringList{QStringLiteral("O'Brien|it's '010'|'; drop table TB_PaymentSet; --")});
}

void TestTuitionData::nonDigitKeyIsRefused() {
    TestWorld w;
    w.openDatabase();
    addStudent(w, 1, QStringLiteral("가"), 5, QStringLiteral("<null>"));
    const int logLinesBefore = w.logLines().size();
    w.takeStatements();

    // A student key with other than digits, and a numeric value with a comma, are refused before
    // anything reaches the database: no statement is taken, yet each writes one log line ending in
    // the statement it would have sent.
    QVERIFY(!TdmDBFunction::UpdatePaymentSetNumber(QStringLiteral("1 OR 1=1"), QStringLiteral("PS_STATE"),
                                                   QStringLiteral("0")));
    QVERIFY(!TdmDBFunction::UpdatePaymentSetNumber(QStringLiteral("1"), QStringLiteral("PS_AMT"),
                                                   QStringLiteral("1,000")));
    QVERIFY(w.takeStatements().isEmpty());
    const QStringList log = w.logLines().mid(logLinesBefore);
    QCOMPARE(log.size(), 2);
    QVERIFY2(
        log[0].endsWith(QLatin1String(")Update TB_PaymentSet set PS_STATE = 0  Where PS_SEQ = '1 OR 1=1' ")),
        qPrintable(log[0]));
    // Only the first line is checked for the DBError marker; of the second only its tail.
    QVERIFY(log[0].contains(QLatin1String("> DBError(")));
    QVERIFY(log[1].endsWith(QLatin1String(")Update TB_PaymentSet set PS_AMT = '1,000'  Where PS_SEQ = 1 ")));
    // State and tuition are as seeded.
    QCOMPARE(w.rows(QStringLiteral("select PS_STATE, PS_AMT from TB_PaymentSet")),
             QStringList{QStringLiteral("1|100000")});
    QVERIFY(MessageBoxes::takeShown().isEmpty());

    // A payment whose read of the tuition cannot be made pays nothing.
    QVERIFY(!payTuition(QStringLiteral("202403"), QStringLiteral("1 OR 1=1"), QDate(2024, 3, 10)));
    // The refused key makes the tuition read fail: one lost-connection notice, no payment row, and
    // no log line beyond the two above.
    QCOMPARE(noticesShown(), QStringList{lostConnection});
    QCOMPARE(w.rows(QStringLiteral("select count(*) from TB_MonthPaymentList")), QStringList{"0"});
    QCOMPARE(w.logLines().size(), logLinesBefore + 2);
}

void TestTuitionData::readThatCannotOpenReportsLostConnection() {
    TestWorld w;
    w.openDatabase();
    // With both tables dropped, every read and write on them fails.
    w.exec(QStringLiteral("drop table TB_PaymentSet"));
    w.exec(QStringLiteral("drop table TB_MonthPaymentList"));
    const int logLinesBefore = w.logLines().size();

    // Each failed read gives -1 and one lost-connection notice, three with the payment, and writes
    // nothing to the log.
    QCOMPARE(TdmDBFunction::ExistNonPayment(), -1);
    QCOMPARE(TdmDBFunction::ExistPaymentSetName(QStringLiteral("가")), -1);
    QVERIFY(
        !payTuition(QStringLiteral("202403"), QStringLiteral("1"), QDate(2024, 3, 10))); // no payment of 0
    QCOMPARE(noticesShown(), QStringList(3, lostConnection));
    QCOMPARE(w.logLines().size(), logLinesBefore);
    // Statements of a transaction that cannot read their number fail whole, logged.
    QVERIFY(!TdmDBFunction::AddPaymentSet(QStringLiteral("가"), QStringLiteral("5"), QStringLiteral("100"),
                                          QString(), QString()));
    // The cancel reports Failed rather than NoPayment; with AddPaymentSet it adds exactly two log
    // lines.
    QCOMPARE(cancelLastPayment(QStringLiteral("1")), TdmDBFunction::CancelResult::Failed);
    QCOMPARE(w.logLines().size(), logLinesBefore + 2);
}

QTEST_MAIN(TestTuitionData)
#include "tst_tuitiondata.moc"
