#include "TestSupport.h"

#include "data/uDBFunction.h"
#include "dialogs/MessageBoxes.h"

#include <QTest>
#include <functional>

Q_DECLARE_METATYPE(std::function<void()>)

namespace {

const QString lostConnection =
    QStringLiteral("데이터 베이스 연결이 끊어 졌습니다.프로그램을 재시작 하셔야 합니다");

// A student row written directly; lastPayMonth "<null>" leaves the column null.
void addStudent(TestWorld& w, int seq, const QString& name, int day, const QString& lastPayMonth,
                int state = 1) {
    const QString month = lastPayMonth == QLatin1String("<null>")
                              ? QStringLiteral("NULL")
                              : QLatin1Char('\'') + lastPayMonth + QLatin1Char('\'');
    w.exec(QStringLiteral("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_LASTPAYMONTH, "
                          "PS_STATE) values (%1, '%2', %3, 100000, %4, %5)")
               .arg(seq)
               .arg(name)
               .arg(day)
               .arg(month)
               .arg(state));
}

void addPayment(TestWorld& w, const QString& month, int seq, int student, const QString& payDay) {
    w.exec(QStringLiteral("insert into TB_MonthPaymentList (MP_MONTH, MP_SEQ, PS_SEQ, MP_PAYDAY, MP_STATE, "
                          "MP_AMT) values ('%1', %2, %3, '%4', 1, 100000)")
               .arg(month)
               .arg(seq)
               .arg(student)
               .arg(payDay));
}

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
    void nextPaymentNumberCountsAcrossStudents();
    void nextStudentNumberCountsRemovedStudents();
    void lastPaymentIsLatestMonthThenHighestNumber();
    void paymentAmount();
    void nameExistsOnlyAmongActiveStudents();
    void quoteInNameIsStoredIntact();
    void nonDigitKeyIsRefused();
    void readThatCannotOpenReportsLostConnection();
};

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
    QTest::newRow("day 31 in a 30-day month") << QDate(2024, 4, 30) << "202403" << 31 << 1 << 0;
    QTest::newRow("day 31, first of the next month") << QDate(2024, 5, 1) << "202403" << 31 << 1 << 1;
    QTest::newRow("January, December paid, day ahead") << QDate(2024, 1, 3) << "202312" << 15 << 1 << 0;
    QTest::newRow("January, December paid, day passed") << QDate(2024, 1, 3) << "202312" << 2 << 1 << 1;
    QTest::newRow("January, November paid") << QDate(2024, 1, 3) << "202311" << 15 << 1 << 1;
    QTest::newRow("removed, never paid") << tenth << "<null>" << 20 << 0 << 0;
    QTest::newRow("removed, two months back") << tenth << "202401" << 5 << 0 << 0;
}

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

void TestTuitionData::emptyRosterHasNothingUnpaid() {
    TestWorld w;
    w.openDatabase();
    QCOMPARE(TdmDBFunction::ExistNonPayment(), 0);
}

void TestTuitionData::statementTexts_data() {
    QTest::addColumn<std::function<void()>>("call");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ExistPaymentSetName")
        << std::function<void()>([] { TdmDBFunction::ExistPaymentSetName(QStringLiteral("홍길동")); })
        << "select * from TB_PaymentSet  where PS_STATE = 1  AND PS_NAME = '홍길동' ";
    QTest::newRow("ExistNonPayment")
        << std::function<void()>([] { TdmDBFunction::ExistNonPayment(); })
        << "select * from TB_PaymentSet  where PS_STATE = 1   AND ( PS_LASTPAYMONTH "
           "is NULL        OR ( PS_LASTPAYMONTH = '202402'             AND PS_DAY "
           "<= 10 )        OR ( PS_LASTPAYMONTH < '202402')       )  order by PS_DAY,PS_NAME";
    QTest::newRow("GetLastMonthPayment") << std::function<void()>([] {
        QString month, seq, payDay;
        TdmDBFunction::GetLastMonthPayment(QStringLiteral("7"), month, seq, payDay);
    }) << "select * from TB_MonthPaymentList  Where PS_SEQ = 7  order by MP_MONTH DESC,MP_SEQ DESC ";
    QTest::newRow("GetNextMonthPaymentSeq")
        << std::function<void()>([] { TdmDBFunction::GetNextMonthPaymentSeq(QStringLiteral("202403")); })
        << "select MAX(MP_SEQ) as MP_SEQ from TB_MonthPaymentList  Where MP_MONTH = '202403' ";
    QTest::newRow("GetNextPaymentSetSeq")
        << std::function<void()>([] { TdmDBFunction::GetNextPaymentSetSeq(); })
        << "select MAX(PS_SEQ) as PS_SEQ from TB_PaymentSet ";
    QTest::newRow("GetPaymentAmount")
        << std::function<void()>([] { TdmDBFunction::GetPaymentAmount(QStringLiteral("12")); })
        << "select * from TB_PaymentSet  Where PS_SEQ = 12 ";
    QTest::newRow("DeleteMonthPayment") << std::function<void()>([] {
        TdmDBFunction::DeleteMonthPayment(QStringLiteral("202403"), QStringLiteral("2"));
    }) << "Delete From TB_MonthPaymentList where MP_MONTH = '202403' and MP_SEQ = 2 ";
    QTest::newRow("InsertMonthPayment")
        << std::function<void()>([] {
               TdmDBFunction::InsertMonthPayment(QStringLiteral("202403"), QStringLiteral("4"),
                                                 QStringLiteral("12"), QStringLiteral("20240310"),
                                                 QStringLiteral("1"), QStringLiteral("150000"));
           })
        << "Insert Into TB_MonthPaymentList ( MP_MONTH, MP_SEQ, PS_SEQ, MP_PAYDAY, MP_STATE, MP_AMT)  "
           "VALUES('202403', 4,12,'20240310',1,150000) ";
    QTest::newRow("InsertPaymentSet") << std::function<void()>([] {
        TdmDBFunction::InsertPaymentSet(QStringLiteral("3"), QStringLiteral("이영희"), QStringLiteral("15"),
                                        QStringLiteral("200000"), QStringLiteral("010-1234-5678"),
                                        QStringLiteral("02-555-0000"));
    })
                                      << "Insert Into TB_PaymentSet ( PS_SEQ, PS_NAME, PS_PHONENUM1, "
                                         "PS_PHONENUM2, PS_DAY, PS_AMT, PS_STATE)  "
                                         "VALUES(3, '이영희','010-1234-5678','02-555-0000',15,200000,1) ";
    QTest::newRow("UpdatePaymentSetNumber") << std::function<void()>([] {
        TdmDBFunction::UpdatePaymentSetNumber(QStringLiteral("3"), QStringLiteral("PS_STATE"),
                                              QStringLiteral("0"));
    }) << "Update TB_PaymentSet set PS_STATE = 0  Where PS_SEQ = 3 ";
    QTest::newRow("UpdatePaymentSetText") << std::function<void()>([] {
        TdmDBFunction::UpdatePaymentSetText(QStringLiteral("3"), QStringLiteral("PS_LASTPAYMONTH"),
                                            QStringLiteral("202403"));
    }) << "Update TB_PaymentSet set PS_LASTPAYMONTH = '202403'  Where PS_SEQ = 3 ";
    QTest::newRow("UpdatePaymentSetText, empty value") << std::function<void()>([] {
        TdmDBFunction::UpdatePaymentSetText(QStringLiteral("3"), QStringLiteral("PS_LASTPAYDAY"), QString());
    }) << "Update TB_PaymentSet set PS_LASTPAYDAY = ''  Where PS_SEQ = 3 ";
}

void TestTuitionData::statementTexts() {
    QFETCH(std::function<void()>, call);
    QFETCH(QString, expected);

    TestWorld w;
    w.openDatabase();
    const int logLinesBefore = w.logLines().size();
    w.takeStatements();
    call();
    QCOMPARE(w.takeStatements(), QStringList{expected});
    QCOMPARE(w.logLines().size(), logLinesBefore);
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void TestTuitionData::nextPaymentNumberCountsAcrossStudents() {
    TestWorld w;
    w.openDatabase();
    QCOMPARE(TdmDBFunction::GetNextMonthPaymentSeq(QStringLiteral("202403")), QStringLiteral("1"));
    addPayment(w, QStringLiteral("202403"), 1, 1, QStringLiteral("20240301"));
    addPayment(w, QStringLiteral("202403"), 2, 2, QStringLiteral("20240302"));
    addPayment(w, QStringLiteral("202403"), 3, 1, QStringLiteral("20240305"));
    addPayment(w, QStringLiteral("202402"), 9, 3, QStringLiteral("20240205"));
    QCOMPARE(TdmDBFunction::GetNextMonthPaymentSeq(QStringLiteral("202403")), QStringLiteral("4"));
    QCOMPARE(TdmDBFunction::GetNextMonthPaymentSeq(QStringLiteral("202402")), QStringLiteral("10"));
    QCOMPARE(TdmDBFunction::GetNextMonthPaymentSeq(QStringLiteral("202404")), QStringLiteral("1"));
}

void TestTuitionData::nextStudentNumberCountsRemovedStudents() {
    TestWorld w;
    w.openDatabase();
    QCOMPARE(TdmDBFunction::GetNextPaymentSetSeq(), QStringLiteral("1"));
    addStudent(w, 1, QStringLiteral("가"), 5, QStringLiteral("<null>"));
    addStudent(w, 2, QStringLiteral("나"), 5, QStringLiteral("<null>"));
    QCOMPARE(TdmDBFunction::GetNextPaymentSetSeq(), QStringLiteral("3"));
    QVERIFY(TdmDBFunction::UpdatePaymentSetNumber(QStringLiteral("2"), QStringLiteral("PS_STATE"),
                                                  QStringLiteral("0")));
    QCOMPARE(TdmDBFunction::GetNextPaymentSetSeq(), QStringLiteral("3"));
}

void TestTuitionData::lastPaymentIsLatestMonthThenHighestNumber() {
    TestWorld w;
    w.openDatabase();
    QString month = QStringLiteral("x"), seq = QStringLiteral("x"), payDay = QStringLiteral("x");
    QVERIFY(!TdmDBFunction::GetLastMonthPayment(QStringLiteral("1"), month, seq, payDay));
    QCOMPARE(QStringList({month, seq, payDay}), QStringList({QString(), QString(), QString()}));

    addPayment(w, QStringLiteral("202402"), 8, 1, QStringLiteral("20240210"));
    addPayment(w, QStringLiteral("202403"), 1, 1, QStringLiteral("20240301"));
    addPayment(w, QStringLiteral("202403"), 2, 2, QStringLiteral("20240302"));
    addPayment(w, QStringLiteral("202403"), 3, 1, QStringLiteral("20240310"));
    QVERIFY(TdmDBFunction::GetLastMonthPayment(QStringLiteral("1"), month, seq, payDay));
    QCOMPARE(QStringList({month, seq, payDay}),
             QStringList({QStringLiteral("202403"), QStringLiteral("3"), QStringLiteral("20240310")}));

    QVERIFY(TdmDBFunction::DeleteMonthPayment(QStringLiteral("202403"), QStringLiteral("3")));
    QVERIFY(TdmDBFunction::GetLastMonthPayment(QStringLiteral("1"), month, seq, payDay));
    QCOMPARE(QStringList({month, seq, payDay}),
             QStringList({QStringLiteral("202403"), QStringLiteral("1"), QStringLiteral("20240301")}));

    const int logLinesBefore = w.logLines().size();
    QVERIFY(TdmDBFunction::DeleteMonthPayment(QStringLiteral("209912"), QStringLiteral("1")));
    QCOMPARE(w.logLines().size(), logLinesBefore);
}

void TestTuitionData::paymentAmount() {
    TestWorld w;
    w.openDatabase();
    QCOMPARE(TdmDBFunction::GetPaymentAmount(QStringLiteral("1")), QStringLiteral("0"));
    QVERIFY(TdmDBFunction::InsertPaymentSet(QStringLiteral("1"), QStringLiteral("가"), QStringLiteral("5"),
                                            QStringLiteral("1250000"), QString(), QString()));
    QCOMPARE(TdmDBFunction::GetPaymentAmount(QStringLiteral("1")), QStringLiteral("1250000"));
    w.exec(QStringLiteral("update TB_PaymentSet set PS_AMT = NULL"));
    QCOMPARE(TdmDBFunction::GetPaymentAmount(QStringLiteral("1")), QStringLiteral("0"));
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void TestTuitionData::nameExistsOnlyAmongActiveStudents() {
    TestWorld w;
    w.openDatabase();
    addStudent(w, 1, QStringLiteral("홍길동"), 5, QStringLiteral("<null>"), 0);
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
    QVERIFY(TdmDBFunction::InsertPaymentSet(QStringLiteral("1"), name, QStringLiteral("5"),
                                            QStringLiteral("100"), phone, QString()));
    QCOMPARE(TdmDBFunction::ExistPaymentSetName(name), 1);
    QVERIFY(TdmDBFunction::UpdatePaymentSetText(QStringLiteral("1"), QStringLiteral("PS_PHONENUM2"),
                                                QStringLiteral("'; drop table TB_PaymentSet; --")));
    QCOMPARE(w.rows(QStringLiteral("select PS_NAME, PS_PHONENUM1, PS_PHONENUM2 from TB_PaymentSet")),
             QStringList{QStringLiteral("O'Brien|it's '010'|'; drop table TB_PaymentSet; --")});
}

void TestTuitionData::nonDigitKeyIsRefused() {
    TestWorld w;
    w.openDatabase();
    addStudent(w, 1, QStringLiteral("가"), 5, QStringLiteral("<null>"));
    const int logLinesBefore = w.logLines().size();
    w.takeStatements();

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
    QVERIFY(log[0].contains(QLatin1String("> DBError(")));
    QVERIFY(log[1].endsWith(QLatin1String(")Update TB_PaymentSet set PS_AMT = '1,000'  Where PS_SEQ = 1 ")));
    QCOMPARE(w.rows(QStringLiteral("select PS_STATE, PS_AMT from TB_PaymentSet")),
             QStringList{QStringLiteral("1|100000")});
    QVERIFY(MessageBoxes::takeShown().isEmpty());

    QCOMPARE(TdmDBFunction::GetPaymentAmount(QStringLiteral("1 OR 1=1")), QString());
    QCOMPARE(noticesShown(), QStringList{lostConnection});
    QCOMPARE(w.logLines().size(), logLinesBefore + 2);
}

void TestTuitionData::readThatCannotOpenReportsLostConnection() {
    TestWorld w;
    w.openDatabase();
    w.exec(QStringLiteral("drop table TB_PaymentSet"));
    w.exec(QStringLiteral("drop table TB_MonthPaymentList"));
    const int logLinesBefore = w.logLines().size();

    QCOMPARE(TdmDBFunction::ExistNonPayment(), -1);
    QCOMPARE(TdmDBFunction::ExistPaymentSetName(QStringLiteral("가")), -1);
    // No number is given out from a failed read.
    QCOMPARE(TdmDBFunction::GetNextPaymentSetSeq(), QString());
    QCOMPARE(TdmDBFunction::GetNextMonthPaymentSeq(QStringLiteral("202403")), QString());
    QCOMPARE(TdmDBFunction::GetPaymentAmount(QStringLiteral("1")), QString()); // no payment of 0
    QString month = QStringLiteral("x"), seq = QStringLiteral("x"), payDay = QStringLiteral("x");
    QVERIFY(!TdmDBFunction::GetLastMonthPayment(QStringLiteral("1"), month, seq, payDay));
    QVERIFY(month.isEmpty() && seq.isEmpty() && payDay.isEmpty());
    QCOMPARE(noticesShown(), QStringList(6, lostConnection));
    QCOMPARE(w.logLines().size(), logLinesBefore);
}

QTEST_MAIN(TestTuitionData)
#include "tst_tuitiondata.moc"
