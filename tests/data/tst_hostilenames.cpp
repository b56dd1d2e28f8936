// Values that try to end their quoted text, name a placeholder or stand for a pattern are stored
// and read back as typed by every kind of statement, on the file and on a server, also one that
// reads backslashes in quoted text as escapes (standard_conforming_strings off): the values never
// travel inside the statements.

#include "TestSupport.h"

#include "data/Notices.h"
#include "data/uDBFunction.h"
#include "data/uDataBase.h"
#include "db/AdoDatabase.h"
#include "db/SqlContains.h"
#include "platform/Clock.h"

#include <QTest>

namespace {

// A name the value's '%' and '_' would match were they taken as a pattern; the value itself when
// it has neither.
QString decoyOf(const QString& aValue) {
    QString decoy = aValue;
    return decoy.replace(QLatin1Char('%'), QLatin1Char('x')).replace(QLatin1Char('_'), QLatin1Char('y'));
}

// The rows whose column holds aValue anywhere, as the windows' name filters ask for them.
QStringList containing(TestWorld& w, const char* aTable, const char* aColumn, const QString& aValue) {
    SqlText search("select ");
    search << aColumn << " from " << aTable << " where 1 = 1 ";
    appendContains(search, aColumn, aValue);
    return w.rows(search);
}

} // namespace

class TestHostileNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedAndReadBackAsTyped_data();
    void storedAndReadBackAsTyped();
};

void TestHostileNames::storedAndReadBackAsTyped_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("escapingServer");
    const QString controls = QStringLiteral("tab\tline\nreturn\rbell") + QChar(7) + QStringLiteral("esc") +
                             QChar(0x1b) + QStringLiteral("del") + QChar(0x7f) + QChar(1);
    const QList<std::pair<const char*, QString>> values{
        {"quotes", QStringLiteral("O'Brien \"Bob\" '); drop table X; --")},
        {"backslash and quote", QStringLiteral("\\', $$s$$, $$e$$, 1); DELETE FROM TB_PaymentSet; --")},
        {"backslashes", QStringLiteral("c\\d 끝\\")},
        {"dollar quotes", QStringLiteral("$$ || $$")},
        {"placeholders", QStringLiteral("$1 $2 ? ?1 :a @b")},
        {"question mark", QStringLiteral("?")},
        {"percent", QStringLiteral("100%달성")},
        {"underscore", QStringLiteral("a_b")},
        {"pattern characters alone", QStringLiteral("%_\\")},
        {"control characters", controls},
        {"10,000 characters", QStringLiteral("가'\\$1?%_").repeated(1250)},
        {"Korean", QStringLiteral("홍길동")},
        {"emoji", QStringLiteral("😀 👨‍👩‍👧 학생")},
    };
    for (bool escaping : {false, true}) {
        if (escaping && !TestWorld::onServer()) continue;
        for (const auto& [label, value] : values)
            QTest::newRow(qPrintable((escaping ? QStringLiteral("escaping server: ") : QString()) +
                                     QLatin1String(label)))
                << value << escaping;
    }
}

// Through the roster (added, edited, looked up, filtered), a timer with its arrival notice, a
// payment by each path with its notice, a cancel that withdraws one, and a test notice.
void TestHostileNames::storedAndReadBackAsTyped() {
    QFETCH(QString, value);
    QFETCH(bool, escapingServer);
    TestWorld w;
    if (escapingServer) {
        // the server's setting as an academy might have made it, in the connection's own options
        w.useServer();
        QString connection = w.serverConnectionText();
        w.useServer(connection.replace(QStringLiteral("options='"),
                                       QStringLiteral("options='-c standard_conforming_strings=off ")));
    }
    w.openDatabase();
    if (escapingServer)
        QCOMPARE(w.rows("select current_setting('standard_conforming_strings')"), QStringList{"off"});
    const int logLines = int(w.logLines().size());
    const QString decoy = decoyOf(value);

    QVERIFY(TdmDBFunction::AddPaymentSet(QStringLiteral("김철수"), "5", "100000", "010-1", "02-1"));
    QVERIFY(TdmDBFunction::AddPaymentSet(value, "6", "120000", value, "010-2"));
    QVERIFY(TdmDBFunction::UpdatePaymentSetText("2", "PS_PHONENUM2", value));
    if (decoy != value) {
        QVERIFY(TdmDBFunction::AddPaymentSet(decoy, "7", "1", "", ""));
        QVERIFY(storeTimerRow("20240310", "9", decoy, "20240310080000", "20240310083000"));
    }
    QCOMPARE(TdmDBFunction::ExistPaymentSetName(value), 1);
    int no = 1;
    QVERIFY(TdmDBFunction::StoreTimerEvent("20240310", no, value, "20240310090000", "20240310100000"));
    QVERIFY(payTuition("202403", "2", QDate(2024, 3, 10)));
    QCOMPARE(
        dmDataBase->ProcessBatch(TdmDBFunction::MonthPayments("202404", {"2"}, QDate(2024, 3, 10))).front(),
        TdmDBFunction::PaymentResult::Stored);
    QCOMPARE(cancelLastPayment("2"), TdmDBFunction::CancelResult::Cancelled);
    w.exec(Notices::TestSql(value, Clock::now()));

    QCOMPARE(w.rows(SqlText("select TE_NAME from TB_TimerEvent where TE_Seq = ").value(no)),
             QStringList{value});
    QCOMPARE(w.rows("select PS_NAME from TB_PaymentSet where PS_SEQ = 2"), QStringList{value});
    QCOMPARE(w.rows("select PS_PHONENUM1 from TB_PaymentSet where PS_SEQ = 2"), QStringList{value});
    QCOMPARE(w.rows("select PS_PHONENUM2 from TB_PaymentSet where PS_SEQ = 2"), QStringList{value});
    QCOMPARE(w.rows("select MP_MONTH, MP_SEQ, PS_SEQ from TB_MonthPaymentList"), QStringList{"202403|1|2"});
    QCOMPARE(w.rows("select PS_LASTPAYMONTH from TB_PaymentSet where PS_SEQ = 2"), QStringList{"202403"});
    // the arrival and the payment for the student's first phone (the second is the same), the
    // cancelled payment's notice withdrawn, the test message to the typed number
    QCOMPARE(w.rows("select NT_KIND from TB_Notice order by NT_KIND"),
             QStringList({"arrival", "payment", "test"}));
    QCOMPARE(w.rows("select NT_NAME from TB_Notice where NT_KIND <> 'test' group by NT_NAME"),
             QStringList{value});
    QCOMPARE(w.rows("select NT_PHONE from TB_Notice group by NT_PHONE"), QStringList{value});

    QCOMPARE(containing(w, "TB_PaymentSet", "PS_NAME", value), QStringList{value});
    QCOMPARE(containing(w, "TB_TimerEvent", "TE_NAME", value), QStringList{value});
    QCOMPARE(w.logLines().mid(logLines), QStringList());
}

QTEST_MAIN(TestHostileNames)
#include "tst_hostilenames.moc"
