#include "MainWindowWorld.h"

#include "data/uDBFunction.h"
#include "db/SqliteEngine.h"
#include "dialogs/MessageBoxes.h"
#include "grid/TAdvStringGrid.h"
#include "tuition/uPaymentProcess.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Another program holding Timer.mdb: the desk waits for it while the countdown goes on, and
// nothing is lost, given out twice or stored by halves.
namespace {

constexpr int LockMs = 15000;
const QString LostConnection = QStringLiteral("데이터 베이스 연결이 끊어 졌습니다");
constexpr int ColLeft = 3;

// Two unpaid students of the same payment day, one earlier payment this month, and a timer of
// the day running until 10:00.
const QStringList Setup{
    "insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_STATE) values (1, '가', 5, 100000, 1)",
    "insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_STATE) values (2, '나', 5, 200000, 1)",
    "insert into TB_MonthPaymentList values ('202403', 1, 9, '20240301', 1, 50000)",
    "insert into TB_TimerEvent values ('20240310', 1, '수업중', '20240310085000', '20240310100000', 1)",
};

// Watches the countdown cell of the first timer row: the longest time it went without changing.
class CountdownWatch {
public:
    explicit CountdownWatch(TForm1& form)
        : m_form(form) {
        m_last = cell();
        m_clock.start();
        m_poll.setInterval(50);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longestGap = qMax(m_longestGap, now - m_changedAt);
            if (cell() == m_last) return;
            m_last = cell();
            m_changedAt = now;
            ++m_changes;
        });
        m_poll.start();
    }
    qint64 longestGapMs() const { return m_longestGap; }
    int changes() const { return m_changes; }

private:
    QString cell() const { return m_form.sg_list->Cells(ColLeft, 1); }
    TForm1& m_form;
    QTimer m_poll;
    QElapsedTimer m_clock;
    QString m_last;
    qint64 m_changedAt = 0;
    qint64 m_longestGap = 0;
    int m_changes = 0;
};

QStringList shownTexts() {
    QStringList texts;
    for (const auto& box : MessageBoxes::takeShown())
        texts << box.text;
    return texts;
}

bool anyLostConnection(const QStringList& texts) {
    return std::any_of(texts.begin(), texts.end(),
                       [](const QString& t) { return t.contains(LostConnection); });
}

// The countdown kept going through a wait of about the lock's length.
void checkCountdownWent(const CountdownWatch& watch, qint64 waitedMs) {
    QVERIFY2(waitedMs >= LockMs - 3000, qPrintable(QString::number(waitedMs)));
    QVERIFY2(watch.longestGapMs() < 2000, qPrintable(QString::number(watch.longestGapMs())));
    QVERIFY(watch.changes() >= waitedMs / 1000 - 2);
}

} // namespace

class TestDatabaseLock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void lockAtStartUpIsWaitedFor();
    void payingUnderALockBeforeTheFirstWrite();
    void addingUnderALockAfterTheFirstWrite();
    void lockHeldLongerThanTheWaitFailsAsAFailedStatement();
};

void TestDatabaseLock::init() {
    SqliteEngine::setBusyWaitMs(SqliteEngine::DefaultBusyWaitMs);
}

void TestDatabaseLock::lockAtStartUpIsWaitedFor() {
    MainWindowWorld w(Setup);
    const int logLines = w.world.logLines().size(); // the first start's failed column addition
    w.world.setNow(QDateTime(QDate(2024, 3, 10), QTime(9, 0, 0)), true);
    LockHolder lock(w.world.path("Timer.mdb"), LockMs);
    QVERIFY(lock.holding());
    QElapsedTimer waited;
    waited.start();
    w.start(); // a restart: DBCreate, the day's numbers, the running timers, the unpaid check
    QVERIFY2(waited.elapsed() >= LockMs - 3000, qPrintable(QString::number(waited.elapsed())));
    QVERIFY(!anyLostConnection(shownTexts()));
    QCOMPARE(w.form->sg_list->Cells(0, 1), QStringLiteral("수업중"));
    w.setTimer("다", "60");
    QCOMPARE(w.world.rows("select TE_Seq, TE_NAME from TB_TimerEvent order by TE_Seq"),
             QStringList({"1|수업중", "2|다"}));
    QCOMPARE(w.world.logLines().size(), logLines);
}

void TestDatabaseLock::payingUnderALockBeforeTheFirstWrite() {
    MainWindowWorld w(Setup);
    const int logLines = w.world.logLines().size(); // the first start's failed column addition
    w.world.setNow(QDateTime(QDate(2024, 3, 10), QTime(9, 0, 0)), true);
    TfmPaymentProcess form;
    form.show();
    clickHeaderCheckBox(form.sg_list);
    LockHolder lock(w.world.path("Timer.mdb"), LockMs);
    QVERIFY(lock.holding());
    CountdownWatch watch(*w.form);
    // A handler run during the wait sends a statement of its own.
    QTimer::singleShot(2000, [&] { w.setTimer("다", "60"); });
    MessageBoxes::queueAnswer(true);
    QElapsedTimer waited;
    waited.start();
    QTest::mouseClick(form.btn_Pay, Qt::LeftButton);
    checkCountdownWent(watch, waited.elapsed());
    QVERIFY(!anyLostConnection(shownTexts()));
    QCOMPARE(w.world.rows("select MP_SEQ, PS_SEQ, MP_AMT from TB_MonthPaymentList order by MP_SEQ"),
             QStringList({"1|9|50000", "2|1|100000", "3|2|200000"}));
    QCOMPARE(w.world.rows("select PS_LASTPAYMONTH, PS_LASTPAYDAY from TB_PaymentSet order by PS_SEQ"),
             QStringList({"202403|20240310", "202403|20240310"}));
    QCOMPARE(w.world.rows("select TE_Seq, TE_NAME from TB_TimerEvent order by TE_Seq"),
             QStringList({"1|수업중", "2|다"}));
    QCOMPARE(w.world.logLines().size(), logLines);
}

void TestDatabaseLock::addingUnderALockAfterTheFirstWrite() {
    MainWindowWorld w(Setup);
    const int logLines = w.world.logLines().size(); // the first start's failed column addition
    w.world.setNow(QDateTime(QDate(2024, 3, 10), QTime(9, 0, 0)), true);
    w.setTimer("다", "60");
    TfmPaymentProcess form;
    form.show();
    LockHolder lock(w.world.path("Timer.mdb"), LockMs);
    QVERIFY(lock.holding());
    CountdownWatch watch(*w.form);
    QTimer::singleShot(2000, [&] { w.setTimer("라", "30"); });
    form.ed_Addname->setText(QStringLiteral("마"));
    form.ed_PayAmt->setText(QStringLiteral("300000"));
    QElapsedTimer waited;
    waited.start();
    QTest::mouseClick(form.btn_Setting, Qt::LeftButton);
    checkCountdownWent(watch, waited.elapsed());
    QVERIFY(!anyLostConnection(shownTexts()));
    QCOMPARE(w.world.rows("select PS_SEQ, PS_NAME, PS_AMT from TB_PaymentSet order by PS_SEQ"),
             QStringList({"1|가|100000", "2|나|200000", "3|마|300000"}));
    QCOMPARE(w.world.rows("select TE_Seq, TE_NAME from TB_TimerEvent order by TE_Seq"),
             QStringList({"1|수업중", "2|다", "3|라"}));
    QCOMPARE(w.world.logLines().size(), logLines);
}

// A statement that cannot run within the wait fails as any failed statement does: logged, not
// taken for a lost connection, nothing stored; a next number is not given out.
void TestDatabaseLock::lockHeldLongerThanTheWaitFailsAsAFailedStatement() {
    MainWindowWorld w(Setup);
    const int logLines = w.world.logLines().size(); // the first start's failed column addition
    SqliteEngine::setBusyWaitMs(300);
    w.start(); // opens the file with the short wait
    LockHolder lock(w.world.path("Timer.mdb"), 4000);
    QVERIFY(lock.holding());
    QCOMPARE(TdmDBFunction::ExistNonPayment(), -1);
    QVERIFY(!payTuition("202403", "1", QDate(2024, 3, 10)));
    QCOMPARE(cancelLastPayment("9"), TdmDBFunction::CancelResult::Failed);
    QVERIFY(!TdmDBFunction::AddPaymentSet("마", "5", "1", "", ""));
    QVERIFY(!storeTimerRow("20240310", "2", "다", "20240310090000", "20240310100000"));
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    const QStringList log = w.world.logLines().mid(logLines);
    QCOMPARE(log.size(), 5);
    for (const QString& line : log)
        QVERIFY2(line.contains("> DBError(database is locked)"), qPrintable(line));
    QVERIFY2(log[0].contains(")select * from TB_PaymentSet  where PS_STATE = 1"), qPrintable(log[0]));
    // The payment's read of the tuition fails, so nothing is paid from it.
    QVERIFY2(log[1].endsWith(")select * from TB_PaymentSet  Where PS_SEQ = 1 "), qPrintable(log[1]));
    QVERIFY2(log[2].endsWith(")BEGIN IMMEDIATE"), qPrintable(log[2]));
    lock.waitForRelease();
    QCOMPARE(w.world.rows("select count(*) from TB_MonthPaymentList"), QStringList{"1"});
    QCOMPARE(w.world.rows("select count(*) from TB_PaymentSet where PS_LASTPAYMONTH is not null"),
             QStringList{"0"});
    QCOMPARE(w.world.rows("select count(*) from TB_TimerEvent"), QStringList{"1"});
}

QTEST_MAIN(TestDatabaseLock)
#include "tst_dblock.moc"
