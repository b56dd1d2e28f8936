// Names that try to end their quoted value and run statements of their own are stored and found as
// typed, on the file and on a server, also one that reads backslashes in quoted values as escapes.

#include "TestSupport.h"

#include "data/uDBFunction.h"
#include "data/uDataBase.h"
#include "db/AdoDatabase.h"
#include "db/SqlContains.h"

#include <QTest>

class TestHostileNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedAndFoundAsTyped_data();
    void storedAndFoundAsTyped();
};

void TestHostileNames::storedAndFoundAsTyped_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("escapingServer");
    const QStringList names{
        QStringLiteral("\\', $$s$$, $$e$$, 1); DELETE FROM TB_PaymentSet; --"),
        QStringLiteral("O'Brien '); drop table X; --"),
        QStringLiteral("O'Neil"),
        QStringLiteral("c\\d"),
        QStringLiteral("끝\\"),
        QStringLiteral("\\'); DELETE FROM TB_TimerEvent; --"),
        QStringLiteral("100%달성"),
        QStringLiteral("a_b"),
        QStringLiteral("$$ || $$"),
    };
    for (bool escaping : {false, true}) {
        if (escaping && !TestWorld::onServer()) continue;
        for (const QString& name : names)
            QTest::newRow(qPrintable((escaping ? QStringLiteral("escaping server: ") : QString()) + name))
                << name << escaping;
    }
}

void TestHostileNames::storedAndFoundAsTyped() {
    QFETCH(QString, name);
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
    const int logLines = w.logLines().size();
    QVERIFY(TdmDBFunction::AddPaymentSet(QStringLiteral("김철수"), "5", "100000", "010-1", "02-1"));
    QVERIFY(TdmDBFunction::InsertTimerEvent("20240310", "1", name, "20240310090000", "20240310100000"));
    QVERIFY(TdmDBFunction::AddPaymentSet(name, "6", "120000", name, name));
    QVERIFY(TdmDBFunction::UpdatePaymentSetText("2", "PS_PHONENUM2", name));

    QCOMPARE(w.rows("select TE_NAME from TB_TimerEvent"), QStringList{name});
    QCOMPARE(w.rows("select PS_NAME, PS_PHONENUM1, PS_PHONENUM2 from TB_PaymentSet order by PS_SEQ"),
             QStringList({QStringLiteral("김철수|010-1|02-1"), QStringList{name, name, name}.join('|')}));
    QCOMPARE(TdmDBFunction::ExistPaymentSetName(name), 1);
    // the Like pattern of the name fields, with its ESCAPE clause
    SqlText search("select PS_NAME from TB_PaymentSet where PS_STATE = 1 ");
    appendContains(search, "PS_NAME", name);
    TADOQuery query(dmDataBase->ADOConnection);
    QVERIFY(dmDataBase->OpenQuery(query, search, {QStringLiteral("PS_NAME")}));
    QCOMPARE(query.RecordCount(), 1);
    QCOMPARE(query.FieldByName(QStringLiteral("PS_NAME")).AsString(), name);
    QCOMPARE(w.logLines().mid(logLines), QStringList());
}

QTEST_MAIN(TestHostileNames)
#include "tst_hostilenames.moc"
