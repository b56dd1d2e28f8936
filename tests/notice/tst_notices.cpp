/*
 * Tests the notice pipeline: rows in TB_Notice written in the same transactions as timers,
 * payments and the unpaid rule, and a NoticeSender that delivers waiting rows through a gateway
 * command or a webhook and writes each outcome back. Tests seed students by direct SQL, store
 * events through TdmDBFunction or the Notices statements, start a sender on a new engine of
 * dmDataBase, then poll TB_Notice and the record file where the recording command or the receiver
 * script appends one JSON object per call. Time comes from Clock, moved with setNow or
 * Clock::setSource and followed by Wake so a due retry runs at once. RECORD_* variables steer the
 * recording command into failing, sleeping, locking or exiting; init clears them before each test.
 */
#include "MainWindowWorld.h"
#include "TestSupport.h"

#include "data/Notices.h"
#include "data/StoredForms.h"
#include "data/uDBFunction.h"
#include "data/uDataBase.h"
#include "db/AdoDatabase.h"
#include "db/SqliteEngine.h"
#include "notice/NoticeMessage.h"
#include "notice/NoticeSender.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#endif

// Lets withdrawalsReadOnlyTheirCausesNotices_data keep statements in a QTest column.
Q_DECLARE_METATYPE(SqlText)

namespace {

// The world's starting clock, as the stamp 20240310090000 in the expected event ids shows; tests
// move time relative to it.
const QDateTime Start(QDate(2024, 3, 10), QTime(9, 0, 0));

// Quotes in the name and phones are doubled, so names with quotes and shell text are stored as
// given. Every student pays 150000, the amount the payment and unpaid texts expect, on day 5 by
// default with 202402 as last paid month.
void addStudent(TestWorld& w, int seq, const QString& name, const QString& phone1, const QString& phone2,
                int state = 1, int day = 5, const QString& lastPayMonth = QStringLiteral("202402")) {
    w.exec(QStringLiteral(
               "insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_PHONENUM1, PS_PHONENUM2, PS_DAY, PS_AMT,"
               " PS_LASTPAYMONTH, PS_STATE) values (%1, '%2', '%3', '%4', %5, 150000, '%6', %7)")
               .arg(seq)
               .arg(QString(name).replace("'", "''"), QString(phone1).replace("'", "''"),
                    QString(phone2).replace("'", "''"))
               .arg(day)
               .arg(lastPayMonth)
               .arg(state));
}

// "event id|state|phone|error" of every notice, in event id order.
QStringList notices(TestWorld& w) {
    return w.rows("select NT_EVENTID, NT_STATE, NT_PHONE, NT_ERROR from TB_Notice order by NT_EVENTID");
}

// A timer on 20240310 from 09:00 to 10:00, stored through StoreTimerEvent, which the tests expect
// to write the arrival notices in the same transaction.
bool storeTimer(int no, const QString& name) {
    return TdmDBFunction::StoreTimerEvent("20240310", no, name, "20240310090000", "20240310100000");
}

// The calls the recording command got, one JSON object each.
QList<QJsonObject> recorded(const QString& path) {
    // Empty lines, such as the one after the last newline, are skipped; a line that is no JSON
    // object gives an empty object rather than being dropped.
    QList<QJsonObject> calls;
    for (const QByteArray& line : fileBytes(path).split('\n'))
        if (!line.isEmpty()) calls << QJsonDocument::fromJson(line).object();
    return calls;
}

// The recorder's path and the record file are quoted separately; the recorder appends to the file
// named by its first argument and records the rest as args. unpaidDays 0 keeps the sender from
// making unpaid notices of its own, which the call counts of most tests rely on.
NoticeSettings recordingSettings(const QString& recordFile) {
    NoticeSettings s;
    s.academy = QStringLiteral("해오름학원");
#ifdef Q_OS_WIN
    const QString recorder = QCoreApplication::applicationDirPath() + QStringLiteral("/notice_record.exe");
#else
    const QString recorder = QStringLiteral(SOURCE_DIR "/notice/record.py");
#endif
    s.command = QStringLiteral("\"%1\" \"%2\"").arg(recorder, recordFile);
    s.arrival = QStringLiteral("{학원}: {이름} 학생이 {시각}에 등원했습니다.");
    s.classEnd = QStringLiteral("{학원}: {이름} 학생의 수업이 {시각}에 끝났습니다.");
    s.payment = QStringLiteral("{학원}: {이름} 학생 {월} 수강료 {금액}원이 수납되었습니다.");
    s.unpaid = QStringLiteral("{학원}: {이름} 학생 {월} 수강료 {금액}원이 아직 미납입니다.");
    s.unpaidDays = 0;
    return s;
}

// The test's webhook receiver on 127.0.0.1, answering with the given statuses in turn.
// With a certificate and its key, over HTTPS.
struct Receiver {
    HostProcess process;
    QString url;
    // The script prints its port on its first line and the URL is built from it, so an empty url
    // means it did not start. Statuses are a comma list, answered one per request in turn.
    Receiver(const QString& aRecord, const QString& aStatuses, const QStringList& aTls = {})
        : process(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral(SOURCE_DIR "/notice/receiver.py"), aRecord, aStatuses} + aTls)
        , url(QStringLiteral("%1://127.0.0.1:%2/academy/hook")
                  .arg(aTls.isEmpty() ? "http" : "https", process.firstLine())) {}
};

// The X-Academy-Signature value expected: "sha256=" then the hex HMAC-SHA256 of the UTF-8 body
// under the key.
QByteArray signature(const QString& aBody, const QByteArray& aKey) {
    return "sha256=" +
           QMessageAuthenticationCode::hash(aBody.toUtf8(), aKey, QCryptographicHash::Sha256).toHex();
}

// What the window does as a timer's alarm window opens.
void raiseAlarm(int aNo) {
    // The batch writes the notices in the caller's thread before the sender is woken, so they are
    // in the table even while the sender is busy.
    dmDataBase->ProcessBatch(TdmDBFunction::ClassEndNotices("20240310", aNo).work);
    if (NoticeSender* sender = NoticeSender::instance()) sender->Wake();
}

#ifndef Q_OS_WIN
// A gateway command of the test's own, as a shell script in the world's folder.
QString script(const TestWorld& aWorld, const QString& aName, const QByteArray& aBody) {
    // Owner-only read, write and execute, enough for the sender to run it.
    const QString path = aWorld.path(aName);
    putFile(path, "#!/bin/sh\n" + aBody);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}
#endif

// An environment variable set for one test and put back as it was afterwards.
struct EnvironmentValue {
    // Only the pointer is kept, for the destructor; callers pass string literals.
    const char* name;
    const bool had;
    const QByteArray before;
    EnvironmentValue(const char* aName, const QByteArray& aValue)
        : name(aName)
        , had(qEnvironmentVariableIsSet(aName))
        , before(qgetenv(aName)) {
        qputenv(name, aValue);
    }
    // A variable set before gets its old value back; one unset before is removed again.
    ~EnvironmentValue() { had ? qputenv(name, before) : qunsetenv(name); }
};

std::unique_ptr<NoticeSender> startSender(const NoticeSettings& aSettings) {
    // Each sender gets a fresh engine of dmDataBase, so two senders in one test act as two desks
    // with their own connections.
    return std::make_unique<NoticeSender>(dmDataBase->NewEngine(), aSettings);
}

} // namespace

class TestNotices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        // Tests that set these with qputenv rely on this to start clean; EnvironmentValue restores
        // its own.
        for (const char* name : {"RECORD_FAIL_FIRST", "RECORD_SLEEP", "RECORD_LOCK", "RECORD_EXIT",
                                 "RECORD_RAISE", "ACADEMY_WEBHOOK_KEY"})
            qunsetenv(name);
    }
    void schemaHasTheNoticeTable();
    void arrivalRecordedWithTheTimer_data();
    void arrivalRecordedWithTheTimer();
    void noNoticeWithoutItsTimer();
    void classEndOncePerPhoneAndNotForACancelledTimer();
    void paymentRecordedAndWithdrawnByItsCancel();
    void unpaidAfterTheSetDaysOncePerMonth();
    void unpaidReachesTheMonthsEnd_data();
    void unpaidReachesTheMonthsEnd();
    void withdrawalsReadOnlyTheirCausesNotices_data();
    void withdrawalsReadOnlyTheirCausesNotices();
    void placeholders_data();
    void placeholders();
    void phones_data();
    void phones();
    void commandLines_data();
    void commandLines();
    void settingsDefaults();
    void commandGetsTextJsonAndEnvironmentOncePerPhone();
    void hostileNamesAndPhonesReachTheCommandAsData();
    void failuresAreRetriedWithGrowingPausesThenFail();
    void hangingCommandIsKilledAndTriedAgainLater();
    void hangingCommandIsKilledWithWhatItStarted();
    void floodingCommandKeepsOnlyTheStartOfItsErrors();
    void commandSeesNoneOfTheProgramsSecrets();
    void relativeCommandLiesInTheDataFolder();
    void withoutAGatewayNoticesWaitThenExpire();
    void shortNumbersAreNotSent();
    void webhookSignedAndRetriedUntilSentOnce();
    void commandOutcomes_data();
    void commandOutcomes();
    void webhookAnswers_data();
    void webhookAnswers();
    void plainHttpOnlyToThisMachine();
    void emptyKeyKeepsNoticesWaiting_data();
    void emptyKeyKeepsNoticesWaiting();
    void privateAuthorityTrustedThroughCAFile_data();
    void privateAuthorityTrustedThroughCAFile();
    void webhookKeyFileOnlyItsOwnerReads();
    void webhookKeyFileThatIsAFifoIsRefusedAtOnce();
    void twoDesksSendEachNoticeOnce();
    void unpaidNoticesFromTheSender();
    void causesGoneWhileTheGatewayFailsAreNeverSent();
    void classEndStoredAsItsAlarmOpensWhileTheGatewayHangs();
    void eachGatewayRecordsItsOwnDelivery();
    void outcomeKeptWhileTheFileIsLockedNotSentAgain();
    void senderWokenByTheDesksNoticesNotEverySecond();
    void senderWokenByAnotherDesksNotification();
    void deskWithoutAGatewayStartsNoSender();
    void noticeWhoseCauseWentIsWithdrawnNotSent_data();
    void noticeWhoseCauseWentIsWithdrawnNotSent();
};

void TestNotices::schemaHasTheNoticeTable() {
    TestWorld world;
    world.openDatabase();
    // Fails if either column is missing; a fresh table has no rows, so the count is 0.
    QCOMPARE(world.rows("select count(*) from TB_Notice where NT_DELIVERED is null or NT_CAUSE is null"),
             QStringList{"0"});
}

void TestNotices::arrivalRecordedWithTheTimer_data() {
    QTest::addColumn<QString>("timerName");
    QTest::addColumn<QStringList>("expected");
    const QString waiting = Notices::Waiting;
    // Event ids read arrival:day:timer:phone index, one per distinct phone; index 0 with 실패 and a
    // reason records that nothing was sent. Phones count as one when their digits agree, and the
    // first form written is kept, as the rows for 정다운 and 한결 show.
    QTest::newRow("two phones") << "홍길동"
                                << QStringList{"arrival:20240310:1:1|대기|010-1234-5678|",
                                               "arrival:20240310:1:2|대기|01098765432|"};
    QTest::newRow("name trimmed") << "  홍길동 "
                                  << QStringList{"arrival:20240310:1:1|대기|010-1234-5678|",
                                                 "arrival:20240310:1:2|대기|01098765432|"};
    // 김철수's second phone differs only by spaces.
    QTest::newRow("same phone twice") << "김철수" << QStringList{"arrival:20240310:1:1|대기|01011112222|"};
    QTest::newRow("same phone written two ways")
        << "정다운" << QStringList{"arrival:20240310:1:1|대기|010-6666-7777|"};
    QTest::newRow("same phone with other separators")
        << "한결" << QStringList{"arrival:20240310:1:1|대기|(010) 6666.7777|"};
    // 홍길 matches no whole name and 이영희 has left, so neither finds a student.
    QTest::newRow("no such student")
        << "홍길" << QStringList{"arrival:20240310:1:0|실패||이름이 같은 재원생이 없어 보내지 않았습니다"};
    QTest::newRow("left the academy")
        << "이영희" << QStringList{"arrival:20240310:1:0|실패||이름이 같은 재원생이 없어 보내지 않았습니다"};
    QTest::newRow("two of that name")
        << "박민수"
        << QStringList{"arrival:20240310:1:0|실패||이름이 같은 재원생이 둘 이상이라 보내지 않았습니다"};
    QTest::newRow("no phone") << "최지우"
                              << QStringList{"arrival:20240310:1:0|실패||전화번호가 없어 보내지 않았습니다"};
}

void TestNotices::arrivalRecordedWithTheTimer() {
    QFETCH(QString, timerName);
    QFETCH(QStringList, expected);
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "010-1234-5678", "01098765432");
    addStudent(world, 2, "김철수", "01011112222", " 01011112222 ");
    addStudent(world, 3, "이영희", "01033334444", "", 0);
    addStudent(world, 4, "박민수", "01055556666", "");
    addStudent(world, 5, "박민수", "01077778888", "");
    addStudent(world, 6, "최지우", "", "");
    addStudent(world, 7, "정다운", "010-6666-7777", "01066667777");
    addStudent(world, 8, "한결", "(010) 6666.7777", "010/6666-7777");
    QVERIFY(storeTimer(1, timerName));
    QCOMPARE(notices(world), expected);
    QCOMPARE(world.rows("select count(*) from TB_TimerEvent"), QStringList{"1"});
    // the same timer's arrival again (a retried transaction) adds nothing
    QVERIFY(dmDataBase->ProcessTransaction([] {
        // The arrival statement runs again inside a transaction; the rows must stay as they were,
        // so it adds only event ids not yet there.
        dmDataBase->ADOConnection->Execute(Notices::TimerSql(Notices::Arrival, "20240310", "1", Clock::now()),
                                           10);
    }));
    QCOMPARE(notices(world), expected);
}

// The timer and its notices are one transaction: when the timer cannot be stored, no notice is.
void TestNotices::noNoticeWithoutItsTimer() {
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    QVERIFY(storeTimer(1, "홍길동"));
    // Emptied so any row seen below comes from the failing attempts.
    world.exec("delete from TB_Notice");
    // Timer number 1 is taken, so another timer with that number cannot be stored.
    QVERIFY(!storeTimerRow("20240310", "1", "x", "20240310090000", "20240310100000"));
    if (!TestWorld::onServer()) QVERIFY(!storeTimer(1, "홍길동")); // the number is taken on the file
    QCOMPARE(notices(world), QStringList());
    // and a notice whose statement fails takes the timer with it
    world.exec("drop table TB_Notice");
    int no = 2;
    // With TB_Notice dropped the notice statement fails and timer 2 is rolled back with it: still
    // one timer.
    QVERIFY(!TdmDBFunction::StoreTimerEvent("20240310", no, "홍길동", "20240310090000", "20240310100000"));
    QCOMPARE(world.rows("select count(*) from TB_TimerEvent"), QStringList{"1"});
}

void TestNotices::classEndOncePerPhoneAndNotForACancelledTimer() {
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "01087654321");
    QVERIFY(storeTimer(1, "홍길동"));
    QVERIFY(storeTimer(2, "홍길동"));
    // Timer 2 is cancelled before the alarms, so its class-end statement notifies nobody.
    QVERIFY(TdmDBFunction::CancelTimerEvent("20240310", "2"));
    world.exec("delete from TB_Notice");
    for (const char* no : {"1", "1", "2"}) // the alarm raised twice (two desks), and a cancelled one
        world.exec(Notices::TimerSql(Notices::ClassEnd, "20240310", no, Clock::now()));
    // Timer 1's alarm run twice still gives one row per phone.
    QCOMPARE(notices(world), (QStringList{"class_end:20240310:1:1|대기|01012345678|",
                                          "class_end:20240310:1:2|대기|01087654321|"}));
}

void TestNotices::paymentRecordedAndWithdrawnByItsCancel() {
    TestWorld world;
    world.openDatabase();
    addStudent(world, 7, "홍길동", "01012345678", "");
    // The event id reads payment:month:payment number:stamp of the payment time:phone index;
    // PS_SEQ ties it to student 7.
    QVERIFY(payTuition("202403", "7", Start.date()));
    QCOMPARE(world.rows("select NT_EVENTID, NT_KIND, NT_NAME, NT_MONTH, NT_AMOUNT, PS_SEQ from TB_Notice"),
             QStringList{"payment:202403:1:20240310090000:1|payment|홍길동|202403|150000|7"});
    // one already sent stays; the one waiting is withdrawn with its payment
    world.exec("update TB_Notice set NT_STATE = '발송'");
    // A minute later the second payment takes number 2, and its notice waits.
    world.setNow(Start.addSecs(60));
    QVERIFY(payTuition("202403", "7", Start.date()));
    QCOMPARE(world.rows("select count(*) from TB_Notice where NT_STATE = '대기'"), QStringList{"1"});
    // The cancel removes payment 2 with its waiting notice; payment 1's sent notice stays.
    QCOMPARE(cancelLastPayment("7"), TdmDBFunction::CancelResult::Cancelled);
    QCOMPARE(world.rows("select NT_EVENTID, NT_STATE from TB_Notice"),
             QStringList{"payment:202403:1:20240310090000:1|발송"});
    // paid again under the freed number: a new event, not the one sent before
    world.setNow(Start.addSecs(120));
    // Number 2 is free again and reused, but its stamp 20240310090200 makes a new event id,
    // distinct from the withdrawn one.
    QVERIFY(payTuition("202403", "7", Start.date()));
    QCOMPARE(world.rows("select NT_EVENTID from TB_Notice where NT_STATE = '대기'"),
             QStringList{"payment:202403:2:20240310090200:1"});
}

void TestNotices::unpaidAfterTheSetDaysOncePerMonth() {
    TestWorld world;
    world.openDatabase();
    // payment day the 5th: unpaid on the 8th with 3 days, not on the 7th
    addStudent(world, 1, "홍길동", "01012345678", "", 1, 5, "202402");
    addStudent(world, 2, "김철수", "01022223333", "", 1, 5, "202403"); // paid
    addStudent(world, 3, "이영희", "01044445555", "", 1, 9, "202402"); // payment day ahead
    addStudent(world, 4, "박민수", "01066667777", "", 0, 1, "202401"); // left
    const QDateTime seventh(QDate(2024, 3, 7), QTime(10, 0));
    // UnpaidSql(3, now): due three days after the payment day. On the 7th, day 5 plus 3 is not
    // reached.
    world.exec(Notices::UnpaidSql(3, seventh));
    QCOMPARE(notices(world), QStringList());
    // The 8th and 9th both qualify, yet the event id unpaid:student:month:phone exists after the
    // 8th, so the 9th adds nothing; 김철수 paid 202403, 이영희's day 9 plus 3 is not reached, 박민수 has
    // left.
    for (int pass = 0; pass < 2; ++pass)
        world.exec(Notices::UnpaidSql(3, seventh.addDays(1 + pass)));
    QCOMPARE(notices(world), QStringList{"unpaid:1:202403:1|대기|01012345678|"});
    QCOMPARE(world.rows("select NT_NAME, NT_MONTH, NT_AMOUNT from TB_Notice"),
             QStringList{"홍길동|202403|150000"});
}

void TestNotices::unpaidReachesTheMonthsEnd_data() {
    QTest::addColumn<int>("payDay");
    QTest::addColumn<QString>("month"); // of the payment day
    QTest::addColumn<QDate>("due");     // the first day the notice is made, 3 days on
    // The due day is the payment day, cut to the month's last day, plus three days: a 31st in
    // February 2023 counts as the 28th, due March 3; a 29th in March is due April 1.
    QTest::newRow("5th") << 5 << "202403" << QDate(2024, 3, 8);
    QTest::newRow("28th of a 31-day month") << 28 << "202403" << QDate(2024, 3, 31);
    QTest::newRow("29th of a 31-day month") << 29 << "202403" << QDate(2024, 4, 1);
    QTest::newRow("30th of a 31-day month") << 30 << "202403" << QDate(2024, 4, 2);
    QTest::newRow("31st of a 31-day month") << 31 << "202403" << QDate(2024, 4, 3);
    QTest::newRow("29th of a 30-day month") << 29 << "202404" << QDate(2024, 5, 2);
    QTest::newRow("31st of a 30-day month") << 31 << "202404" << QDate(2024, 5, 3);
    QTest::newRow("31st of December") << 31 << "202312" << QDate(2024, 1, 3);
    QTest::newRow("25th of February") << 25 << "202302" << QDate(2023, 2, 28);
    QTest::newRow("26th of February") << 26 << "202302" << QDate(2023, 3, 1);
    QTest::newRow("28th of February") << 28 << "202302" << QDate(2023, 3, 3);
    QTest::newRow("30th of February") << 30 << "202302" << QDate(2023, 3, 3);
    QTest::newRow("31st of February") << 31 << "202302" << QDate(2023, 3, 3);
    QTest::newRow("28th of a leap February") << 28 << "202402" << QDate(2024, 3, 2);
    QTest::newRow("29th of a leap February") << 29 << "202402" << QDate(2024, 3, 3);
    QTest::newRow("31st of a leap February") << 31 << "202402" << QDate(2024, 3, 3);
}

// The notice of the month of the payment day, first made on its due day, once; never the day
// before; none for a student who paid meanwhile.
void TestNotices::unpaidReachesTheMonthsEnd() {
    QFETCH(int, payDay);
    QFETCH(QString, month);
    QFETCH(QDate, due);
    TestWorld world;
    world.openDatabase();
    // Student 1 last paid the month before, so the payment day's month is unpaid; student 2 paid
    // that month and must never appear.
    const QString monthBefore = MonthText(QDate::fromString(month + "01", "yyyyMMdd").addMonths(-1));
    addStudent(world, 1, "홍길동", "01012345678", "", 1, payDay, monthBefore);
    addStudent(world, 2, "김철수", "01022223333", "", 1, payDay, month);
    const auto unpaidOn = [&world](const QDate& aDay) {
        world.exec(Notices::UnpaidSql(3, QDateTime(aDay, QTime(10, 0))));
        return world.rows("select NT_EVENTID from TB_Notice");
    };
    // The day before due makes nothing, the due day the one notice, and the day after finds it
    // already there.
    QCOMPARE(unpaidOn(due.addDays(-1)), QStringList());
    const QStringList expected{"unpaid:1:" + month + ":1"};
    QCOMPARE(unpaidOn(due), expected);
    QCOMPARE(unpaidOn(due.addDays(1)), expected);
}

void TestNotices::withdrawalsReadOnlyTheirCausesNotices_data() {
    QTest::addColumn<SqlText>("statement");
    QTest::addColumn<bool>("serverOnly");
    QTest::addColumn<QStringList>("left"); // the notices still waiting
    // Student 1's two payments below are a minute apart, so their stamps differ; student 2 is
    // unpaid by Start, day 5 plus three falling on the 8th.
    const QString first = "payment:202403:1:20240310090000:1";
    const QString second = "payment:202403:2:20240310090100:1";
    const QString unpaid = "unpaid:2:202403:1";
    // Withdrawing payment 2 of 202403, or student 1's newest, leaves the first payment's notice
    // and the unpaid one; withdrawing student 2's unpaid notice after a payment leaves both
    // payment notices.
    QTest::newRow("수납취소") << Notices::WithdrawPaymentSql("202403", "2", false) << false
                              << QStringList{first, unpaid};
    QTest::newRow("수납취소 on a server")
        << Notices::WithdrawPaymentSql("202403", "2", true) << true << QStringList{first, unpaid};
    QTest::newRow("the newest payment's, on a server")
        << Notices::WithdrawStudentsNewestPaymentSql("1") << true << QStringList{first, unpaid};
    QTest::newRow("수납") << Notices::WithdrawUnpaidSql("2", "202403", Start.date()) << false
                          << QStringList{first, second};
}

// Each withdrawal finds its notices through an index, whatever the number of notices: no scan of
// the table.
void TestNotices::withdrawalsReadOnlyTheirCausesNotices() {
    QFETCH(SqlText, statement);
    QFETCH(bool, serverOnly);
    QFETCH(QStringList, left);
    if (serverOnly && !TestWorld::onServer()) QSKIP("a server's statement");
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    addStudent(world, 2, "김철수", "01022223333", "");
    for (int minute = 0; minute < 2; ++minute) {
        world.setNow(Start.addSecs(60 * minute));
        QVERIFY(payTuition("202403", "1", Start.date()));
    }
    // Student 1 has paid 202403, so only student 2 gets an unpaid notice.
    world.exec(Notices::UnpaidSql(3, Start));
    QStringList plan;
    // On a server sequential scans are off while the plan is read, so the planner takes an index
    // when one fits; the file database shows its plan with explain query plan.
    if (TestWorld::onServer()) {
        world.exec("set enable_seqscan = off");
        plan = world.rows(SqlText("explain ") << statement);
        world.exec("set enable_seqscan = on");
    } else {
        plan = world.rows(SqlText("explain query plan ") << statement);
    }
    const QString shown = plan.join('\n');
    // The plan must show no full scan of TB_Notice, in the file's or the server's wording, and
    // must name ix_notice_cause.
    QVERIFY2(!shown.contains(QRegularExpression("(SCAN|Seq Scan on) (TB_Notice|tb_notice)\\b")),
             qPrintable(shown));
    QVERIFY2(shown.contains(QRegularExpression("ix_notice_cause", QRegularExpression::CaseInsensitiveOption)),
             qPrintable(shown));
    // and they withdraw what they should
    world.exec(statement);
    QCOMPARE(world.rows("select NT_EVENTID from TB_Notice where NT_STATE = '대기' order by NT_EVENTID"),
             left);
}

void TestNotices::placeholders_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    // {월} becomes 2024년 3월 and {금액} gets thousands commas.
    QTest::newRow("payment") << "payment"
                             << "{학원}: {이름} 학생 {월} 수강료 {금액}원이 수납되었습니다."
                             << "해오름학원: 홍길동 학생 2024년 3월 수강료 1,250,000원이 수납되었습니다.";
    QTest::newRow("date and time") << "payment"
                                   << "{날짜} {시각}"
                                   << "2024-03-10 14:05";
    // Unknown names and a brace that does not close a known name stay as written.
    QTest::newRow("unknown stays") << "payment"
                                   << "{없음} {이름}{ {이름}}"
                                   << "{없음} 홍길동{ 홍길동}";
    // An arrival carries no amount, so {금액} stays; {월} comes from the time it occurred.
    QTest::newRow("no amount for arrival") << "arrival"
                                           << "{금액}/{월}"
                                           << "{금액}/2024년 3월";
    QTest::newRow("unclosed") << "payment"
                              << "{이름"
                              << "{이름";
}

void TestNotices::placeholders() {
    QFETCH(QString, kind);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    NoticeSettings settings;
    settings.academy = QStringLiteral("해오름학원");
    settings.arrival = settings.payment = pattern;
    NoticeMessage notice;
    notice.kind = kind;
    notice.name = QStringLiteral("홍길동");
    notice.occurred = QStringLiteral("2024-03-10T14:05:00+09:00");
    // Only a payment gets a month and an amount here.
    if (kind == "payment") {
        notice.month = "202403";
        notice.amount = "1250000";
    }
    QCOMPARE(notice.text(settings), expected);
}

void TestNotices::phones_data() {
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("expected");
    // Only ASCII digits and a leading plus are kept; fewer than nine digits give an empty number.
    QTest::newRow("dashes") << "010-1234-5678"
                            << "01012345678";
    QTest::newRow("plus kept") << " +82 10 1234 5678"
                               << "+821012345678";
    QTest::newRow("plus only leading") << "010+1234+5678"
                                       << "01012345678";
    QTest::newRow("nine digits") << "02-123-4567"
                                 << "021234567";
    QTest::newRow("eight digits") << "1234-5678"
                                  << "";
    // Shell text and the line break go with every other non-digit.
    QTest::newRow("hostile") << "010$(rm -rf ~);1234\n5678"
                             << "01012345678";
    // Full-width digits do not count, leaving nothing.
    QTest::newRow("other digits ignored") << "０１０１２３４５６７８"
                                          << "";
}

void TestNotices::phones() {
    QFETCH(QString, phone);
    QFETCH(QString, expected);
    QCOMPARE(NoticeText::normalisedPhone(phone), expected);
}

void TestNotices::commandLines_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("expected");
    // Words split on runs of spaces; nothing is handed to a shell.
    QTest::newRow("words") << "/usr/local/bin/send-sms --account  front-desk"
                           << QStringList{"/usr/local/bin/send-sms", "--account", "front-desk"};
    // Quotes group a word and are removed, even within one.
    QTest::newRow("quotes") << "\"/opt/my gateway/send\" --to=\"a b\" x\"y\""
                            << QStringList{"/opt/my gateway/send", "--to=a b", "xy"};
#ifdef Q_OS_WIN
    // On Windows a backslash stays, except before a quote.
    QTest::newRow("Windows paths") << R"("C:\Program Files\SMS\send.exe" "\\server\share\x" "a\"b" \$HOME)"
                                   << QStringList{"C:\\Program Files\\SMS\\send.exe", "\\\\server\\share\\x",
                                                  "a\"b", "\\$HOME"};
#else
    // Elsewhere, inside double quotes a backslash escapes only a quote, a backslash, $ and `, and
    // stays before anything else.
    QTest::newRow("escapes in quotes")
        << R"("a\"b" "c\\d" "\$HOME" "e\`f" "g\h")" << QStringList{"a\"b", "c\\d", "$HOME", "e`f", "g\\h"};
#endif
    // ;, |, and $( ) are plain words.
    QTest::newRow("no shell") << "send ; rm -rf / $(id) | cat"
                              << QStringList{"send", ";", "rm", "-rf", "/", "$(id)", "|", "cat"};
    QTest::newRow("empty quotes") << "send \"\"" << QStringList{"send", ""};
    // An unclosed quote gives no words and sets the error.
    QTest::newRow("open quote") << "send \"oops" << QStringList();
}

void TestNotices::commandLines() {
    QFETCH(QString, command);
    QFETCH(QStringList, expected);
    QString error;
    QCOMPARE(NoticeText::splitCommand(command, &error), expected);
    // An error is reported exactly when no words come back; the empty-quotes row returns one word,
    // the empty one.
    QCOMPARE(error.isEmpty(), !expected.isEmpty());
}

void TestNotices::settingsDefaults() {
    TestWorld world;
    IniFile ini(world.path("Timer.ini"));
    // An empty Arrival falls back to the default text; the set Payment and UnpaidDays 0 are kept.
    ini.writeString("Notice", "Academy", "해오름학원");
    ini.writeString("Notice", "Arrival", "");
    ini.writeString("Notice", "Payment", "{이름} 납부");
    ini.writeString("Notice", "UnpaidDays", "0");
    const NoticeSettings s = NoticeSettings::read(world.path("Timer.ini"));
    QCOMPARE(s.academy, QStringLiteral("해오름학원"));
    QCOMPARE(s.arrival, QStringLiteral("{학원}: {이름} 학생이 {시각}에 등원했습니다."));
    QCOMPARE(s.payment, QStringLiteral("{이름} 납부"));
    QCOMPARE(s.unpaidDays, 0);
    // Neither Command nor Webhook is set.
    QVERIFY(!s.hasSink());
    // A missing file gives 3 unpaid days.
    QCOMPARE(NoticeSettings::read(world.path("none.ini")).unpaidDays, 3);
    QCOMPARE(s.sendTimeoutMs, 30000);
}

void TestNotices::commandGetsTextJsonAndEnvironmentOncePerPhone() {
    TestWorld world;
    world.setNow(QDateTime(QDate(2024, 3, 10), QTime(14, 5, 0)));
    world.openDatabase();
    addStudent(world, 12, "홍길동", "010-1234-5678", "+82 10 9876 5432");
    const QString record = world.path("calls.jsonl");
    const auto sender = startSender(recordingSettings(record));
    QElapsedTimer elapsed;
    elapsed.start();
    // The store wakes the sender, so both calls must come within two seconds rather than at its
    // next regular look.
    QVERIFY(storeTimer(1, "홍길동"));
    QTRY_COMPARE_WITH_TIMEOUT(recorded(record).size(), 2, 5000);
    QVERIFY2(elapsed.elapsed() < 2000, qPrintable(QString::number(elapsed.elapsed())));
    QTRY_COMPARE(world.rows("select NT_STATE, NT_ATTEMPTS from TB_Notice order by NT_EVENTID"),
                 (QStringList{"발송|1", "발송|1"}));
    const QList<QJsonObject> calls = recorded(record);
    const QString text = QStringLiteral("해오름학원: 홍길동 학생이 14:05에 등원했습니다.");
    // Normalised: dashes dropped, the leading plus kept.
    const QStringList phones{"01012345678", "+821098765432"};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject call = calls.at(i);
        // The command gets the text as its only argument, ACADEMY_ variables in its environment
        // and the JSON on standard input.
        QCOMPARE(call["args"].toArray(), QJsonArray{text});
        const QJsonObject env = call["env"].toObject();
        QCOMPARE(env["ACADEMY_EVENT"].toString(), QStringLiteral("arrival"));
        QCOMPARE(env["ACADEMY_EVENT_ID"].toString(), QStringLiteral("arrival:20240310:1:%1").arg(i + 1));
        QCOMPARE(env["ACADEMY_NAME"].toString(), QStringLiteral("홍길동"));
        QCOMPARE(env["ACADEMY_PHONE"].toString(), phones.at(i));
        QCOMPARE(env["ACADEMY_TEXT"].toString(), text);
        QJsonParseError error;
        const QJsonObject json = QJsonDocument::fromJson(call["stdin"].toString().toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // {월} is filled for an arrival too, from the time it occurred.
        const QJsonObject expected{
            {"version", 1},
            {"event", "arrival"},
            {"event_id", QStringLiteral("arrival:20240310:1:%1").arg(i + 1)},
            {"occurred_at", Notices::OccurredText(QDateTime(QDate(2024, 3, 10), QTime(14, 5, 0)))},
            {"academy", "해오름학원"},
            {"student", QJsonObject{{"seq", 12}, {"name", "홍길동"}}},
            {"phone", phones.at(i)},
            {"text", text},
            {"vars", QJsonObject{{"학원", "해오름학원"},
                                 {"이름", "홍길동"},
                                 {"시각", "14:05"},
                                 {"날짜", "2024-03-10"},
                                 {"월", "2024년 3월"}}}};
        QCOMPARE(json, expected);
    }
    // the alarm: the class-end notice, once per phone even when raised twice
    raiseAlarm(1);
    // Raised twice, the alarm still makes one class-end notice per phone: two more calls and none
    // after a further wait.
    raiseAlarm(1);
    QTRY_COMPARE_WITH_TIMEOUT(recorded(record).size(), 4, 5000);
    QTest::qWait(1500);
    QCOMPARE(recorded(record).size(), 4);
    QCOMPARE(recorded(record).at(2)["env"].toObject()["ACADEMY_TEXT"].toString(),
             QStringLiteral("해오름학원: 홍길동 학생의 수업이 14:05에 끝났습니다."));
}

void TestNotices::hostileNamesAndPhonesReachTheCommandAsData() {
    // A name with quotes, shell syntax and a format sequence; one with line breaks, a tab and an
    // emoji; one of ten thousand characters.
    const QStringList names{
        QStringLiteral("O'Brien \"$(touch pwned)\"; rm -rf / `id` \\ %s"),
        QStringLiteral("줄\n바꿈\r\t이름 😀"),
        QStringLiteral("가").repeated(10000),
    };
    TestWorld world;
    world.openDatabase();
    // Each phone mixes shell text with digits; normalised it becomes 010, the index, then
    // 12345678.
    for (int i = 0; i < names.size(); ++i)
        addStudent(world, i + 1, names.at(i),
                   QStringLiteral("010'$(touch pwned_phone)';%1 1234\n5678").arg(i), "");
    const QString record = world.path("calls.jsonl");
    const auto sender = startSender(recordingSettings(record));
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(storeTimer(i + 1, names.at(i)));
    QTRY_COMPARE_WITH_TIMEOUT(recorded(record).size(), names.size(), 10000);
    for (int i = 0; i < names.size(); ++i) {
        const QJsonObject call = recorded(record).at(i);
        const QString text = QStringLiteral("해오름학원: %1 학생이 09:00에 등원했습니다.").arg(names.at(i));
        QCOMPARE(call["args"].toArray(), QJsonArray{text});
        QCOMPARE(call["env"].toObject()["ACADEMY_NAME"].toString(), names.at(i));
        const QJsonObject json = QJsonDocument::fromJson(call["stdin"].toString().toUtf8()).object();
        QCOMPARE(json["student"].toObject()["name"].toString(), names.at(i));
        QCOMPARE(json["text"].toString(), text);
        QCOMPARE(json["phone"].toString(),
                 QStringLiteral("010") + QString::number(i) + QStringLiteral("12345678"));
    }
    // No shell ran the text: neither marker file exists, in the world's folder or the current one.
    QVERIFY(!QFile::exists(world.path("pwned")));
    QVERIFY(!QFile::exists("pwned") && !QFile::exists("pwned_phone"));
}

void TestNotices::failuresAreRetriedWithGrowingPausesThenFail() {
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    // Every call then fails with "gateway busy n" on standard error, n being the calls recorded so
    // far.
    qputenv("RECORD_FAIL_FIRST", "1000");
    const QString record = world.path("calls.jsonl");
    QVERIFY(storeTimer(1, "홍길동"));
    const auto sender = startSender(recordingSettings(record));
    // The first try fails at once; the next is set a minute after Start, with the first error line
    // as reason.
    QTRY_COMPARE(world.rows("select NT_STATE, NT_ATTEMPTS, NT_NEXTTRY, NT_ERROR from TB_Notice"),
                 QStringList{"대기|1|20240310090100|gateway busy 1"});
    // each pause over: tried again; 1, 5, 15, then every 60 minutes
    QDateTime now = Start;
    const int pauses[] = {1, 5, 15, 60, 60};
    // Each pass moves the clock by the next pause and wakes the sender for one more try; after the
    // fifth there have been six, the next an hour on.
    for (int i = 0; i < 5; ++i) {
        now = now.addSecs(pauses[i] * 60);
        Clock::setSource([now] { return now; });
        sender->Wake();
        QTRY_COMPARE(world.rows("select NT_ATTEMPTS from TB_Notice"), QStringList{QString::number(i + 2)});
    }
    QCOMPARE(world.rows("select NT_NEXTTRY from TB_Notice"), QStringList{StampText(now.addSecs(3600))});
    // a day after it was recorded it fails for good, with the last reason
    while (now.addSecs(2 * 3600) <= Start.addSecs(Notices::TryingSeconds)) {
        // Hourly tries go on while two more hours still fit within Notices::TryingSeconds of
        // Start; the hour after the loop passes the limit.
        now = now.addSecs(3600);
        Clock::setSource([now] { return now; });
        sender->Wake();
        QTRY_COMPARE(world.rows("select NT_NEXTTRY from TB_Notice where NT_STATE = '대기'"),
                     QStringList{StampText(now.addSecs(3600))});
    }
    now = now.addSecs(3600);
    Clock::setSource([now] { return now; });
    sender->Wake();
    // Past the limit the notice fails for good with the last error, whose count equals the calls
    // made.
    QTRY_COMPARE(world.rows("select NT_STATE, NT_ERROR from TB_Notice"),
                 QStringList{QStringLiteral("실패|하루 동안 보내지 못했습니다: gateway busy %1")
                                 .arg(recorded(record).size())});
    const int calls = recorded(record).size();
    QCOMPARE(calls, world.rows("select NT_ATTEMPTS from TB_Notice").first().toInt());
    // failed for good: no more tries, until the operator asks
    sender->Wake();
    QTest::qWait(1500);
    QCOMPARE(recorded(record).size(), calls);
    qputenv("RECORD_FAIL_FIRST", "0");
    // The id with index 0 matches no row. The failed notice is sent again and its count starts
    // afresh, giving 발송|1.
    QVERIFY(TdmDBFunction::ResendNotices({"arrival:20240310:1:1", "arrival:20240310:1:0"}));
    QTRY_COMPARE(world.rows("select NT_STATE, NT_ATTEMPTS from TB_Notice"), QStringList{"발송|1"});
}

void TestNotices::hangingCommandIsKilledAndTriedAgainLater() {
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    qputenv("RECORD_SLEEP", "60");
    NoticeSettings settings = recordingSettings(world.path("calls.jsonl"));
    // The recorder sleeps 60 seconds before recording, past the two-second limit, so it is killed,
    // nothing is recorded and the next try is set a minute on.
    settings.sendTimeoutMs = 2000;
    const auto sender = startSender(settings);
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(storeTimer(1, "홍길동"));
    QTRY_COMPARE_WITH_TIMEOUT(world.rows("select NT_STATE, NT_ATTEMPTS, NT_NEXTTRY, NT_ERROR from TB_Notice"),
                              QStringList{"대기|1|20240310090100|2초 안에 끝나지 않아 중지했습니다"}, 8000);
    // Killed after the two seconds and well before the sleep ends.
    QVERIFY2(elapsed.elapsed() >= 2000 && elapsed.elapsed() < 6000,
             qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(recorded(world.path("calls.jsonl")).size(), 0);
}

// A child left running by a killed command would pile up, one more with each try.
void TestNotices::hangingCommandIsKilledWithWhatItStarted() {
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    const QString pidFile = world.path("child.pid");
    NoticeSettings settings = recordingSettings(QString());
#ifdef Q_OS_WIN
    // On Windows the recorder starts a sleeping copy of itself, writes its process id to the file,
    // then hangs.
    const EnvironmentValue startsChild("RECORD_CHILD", pidFile.toUtf8());
    const EnvironmentValue hangs("RECORD_SLEEP", "300");
    settings.command = QStringLiteral("\"%1\" \"%2\"")
                           .arg(QCoreApplication::applicationDirPath() + QStringLiteral("/notice_record.exe"),
                                world.path("calls.jsonl"));
    const auto gone = [](qint64 aPid) {
        const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(aPid));
        const bool ended = !process || WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        if (process) CloseHandle(process);
        return ended;
    };
#else
    // Elsewhere the script starts a background sleep, writes its id to the file given as first
    // argument, then hangs.
    settings.command =
        QStringLiteral("\"%1\" \"%2\"")
            .arg(script(world, "hang.sh", "sleep 300 &\necho $! > \"$1\"\nsleep 300\n"), pidFile);
    const auto gone = [](qint64 aPid) {
        const QByteArray stat = fileBytes(QStringLiteral("/proc/%1/stat").arg(aPid));
        // Gone when the /proc entry is missing or the state field, after the closing parenthesis
        // of the name, is Z.
        return stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
    };
#endif
    settings.sendTimeoutMs = 1000;
    const auto sender = startSender(settings);
    QVERIFY(storeTimer(1, "홍길동"));
    QTRY_COMPARE(world.rows("select NT_STATE, NT_ERROR from TB_Notice"),
                 QStringList{"대기|1초 안에 끝나지 않아 중지했습니다"});
    // The id was written before the command hung, so it is in the file once the kill is recorded.
    const qint64 child = fileBytes(pidFile).trimmed().toLongLong();
    QVERIFY(child > 0);
    QTRY_VERIFY(gone(child));
}

// The reason kept is the start of the error output, and the output is not held in memory meanwhile.
void TestNotices::floodingCommandKeepsOnlyTheStartOfItsErrors() {
#ifdef Q_OS_WIN
    QSKIP("the flooding command is a shell script");
#else
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    NoticeSettings settings = recordingSettings(QString());
    // Writes 200 million x bytes to standard error, then exits with status 3.
    settings.command =
        '"' + script(world, "flood.sh", "head -c 200000000 /dev/zero | tr '\\0' x >&2\nexit 3\n") + '"';
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto sender = startSender(settings);
    QVERIFY(storeTimer(1, "홍길동"));
    // the record keeps the error's first 400 characters
    QTRY_COMPARE_WITH_TIMEOUT(world.rows("select NT_STATE, NT_ERROR from TB_Notice"),
                              QStringList{"대기|" + QString(400, QLatin1Char('x'))}, 20000);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    // This process's peak memory may grow by less than 50 MB (ru_maxrss counts kilobytes on Linux)
    // while the output streams past.
    QVERIFY2(after.ru_maxrss - before.ru_maxrss < 50 * 1024, qPrintable(QString::number(after.ru_maxrss)));
#endif
}

void TestNotices::commandSeesNoneOfTheProgramsSecrets() {
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    // Set in this process; the recorder records every ACADEMY_ and PGPASS variable it sees, so a
    // passed-on one would show in env.
    const EnvironmentValue password("PGPASSWORD", "server-password");
    const EnvironmentValue passFile("PGPASSFILE", world.path("pgpass").toUtf8());
    const EnvironmentValue key("ACADEMY_WEBHOOK_KEY", "hook-key");
    const auto sender = startSender(recordingSettings(world.path("calls.jsonl")));
    QVERIFY(storeTimer(1, "홍길동"));
    QTRY_COMPARE(world.rows("select NT_STATE, NT_ERROR from TB_Notice"), QStringList{"발송|"});
    const QJsonObject env = recorded(world.path("calls.jsonl")).first()["env"].toObject();
    QCOMPARE(env["ACADEMY_NAME"].toString(), QStringLiteral("홍길동"));
    for (const char* secret : {"PGPASSWORD", "PGPASSFILE", "ACADEMY_WEBHOOK_KEY"})
        QVERIFY2(!env.contains(QLatin1String(secret)), secret);
}

// The folder the program was started from is nobody's choice: a relative program is the data
// folder's, a bare name PATH's.
void TestNotices::relativeCommandLiesInTheDataFolder() {
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    const QString record = world.path("calls.jsonl");
    QVERIFY(QDir(world.dir()).mkpath(QStringLiteral("gateway")));
#ifdef Q_OS_WIN
    const QString recorder = QCoreApplication::applicationDirPath() + QStringLiteral("/notice_record.exe");
    const QString name = QStringLiteral("gateway/notice_record.exe");
    // the copy finds its libraries, which stay beside the test program, through PATH
    const EnvironmentValue path("PATH", (QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) +
                                         QLatin1Char(';') + qEnvironmentVariable("PATH"))
                                            .toLocal8Bit());
#else
    const QString recorder = QStringLiteral(SOURCE_DIR "/notice/record.py");
    const QString name = QStringLiteral("gateway/record.py");
#endif
    // A copy of the recorder under the world's folder, named in the ini by its relative path.
    QVERIFY(QFile::copy(recorder, world.path(name)));
    QFile::setPermissions(world.path(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    IniFile ini(world.path("Timer.ini"));
    ini.writeString("Notice", "Command", QStringLiteral("%1 \"%2\"").arg(name, record));
    ini.writeString("Notice", "UnpaidDays", "0");
    const NoticeSettings settings = NoticeSettings::read(world.path("Timer.ini"));
    QTemporaryDir elsewhere;
    const QString current = QDir::currentPath();
    // With the current folder elsewhere, finding the command shows it was resolved against the
    // data folder.
    QDir::setCurrent(elsewhere.path());
    {
        const auto sender = startSender(settings);
        QVERIFY(storeTimer(1, "홍길동"));
        QTRY_COMPARE(world.rows("select NT_STATE, NT_ERROR from TB_Notice"), QStringList{"발송|"});
    }
    QDir::setCurrent(current);
    QCOMPARE(recorded(record).size(), 1);

    NoticeSettings unknown = settings;
    // A bare name is looked up in PATH; not found there, the notice waits with the name in its
    // reason.
    unknown.command = QStringLiteral("academy-no-such-gateway --now");
    Clock::setSource([] { return Start.addSecs(60); });
    addStudent(world, 2, "김철수", "01022223333", "");
    const auto sender = startSender(unknown);
    QVERIFY(storeTimer(2, "김철수"));
    QTRY_COMPARE(world.rows("select NT_STATE, NT_ERROR from TB_Notice where NT_NAME = '김철수'"),
                 QStringList{"대기|명령을 PATH에서 찾을 수 없습니다: academy-no-such-gateway"});
}

void TestNotices::withoutAGatewayNoticesWaitThenExpire() {
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    QVERIFY(storeTimer(1, "홍길동"));
    NoticeSettings withoutGateway;
    withoutGateway.unpaidDays = 0;
    {
        // A sender without a gateway leaves the notice waiting, untouched.
        const auto sender = startSender(withoutGateway);
        QTest::qWait(500);
    }
    QCOMPARE(notices(world), QStringList{"arrival:20240310:1:1|대기|01012345678|"});
    // Past TryingSeconds a sender with a gateway marks it failed without calling the command.
    world.setNow(Start.addSecs(Notices::TryingSeconds + 1));
    const QString record = world.path("calls.jsonl");
    const auto sender = startSender(recordingSettings(record));
    QTRY_COMPARE(notices(world),
                 QStringList{"arrival:20240310:1:1|실패|01012345678|하루가 지나 보내지 않았습니다"});
    QTest::qWait(1500);
    QCOMPARE(recorded(record).size(), 0);
}

void TestNotices::shortNumbersAreNotSent() {
    TestWorld world;
    world.openDatabase();
    // Eight digits normalise to nothing: the arrival fails with 번호 오류, while the test notice to a
    // full number is sent.
    addStudent(world, 1, "홍길동", "1234-5678", "");
    const QString record = world.path("calls.jsonl");
    const auto sender = startSender(recordingSettings(record));
    QVERIFY(storeTimer(1, "홍길동"));
    QVERIFY(TdmDBFunction::StoreTestNotice("010 1234 5678"));
    QTRY_COMPARE(world.rows("select NT_KIND, NT_STATE, NT_ERROR from TB_Notice order by NT_KIND"),
                 (QStringList{"arrival|실패|번호 오류", "test|발송|"}));
    QCOMPARE(recorded(record).size(), 1);
    QCOMPARE(recorded(record).first()["env"].toObject()["ACADEMY_EVENT"].toString(), QStringLiteral("test"));
}

void TestNotices::webhookSignedAndRetriedUntilSentOnce() {
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    const QString record = world.path("hook.jsonl");
    // Answers 500, 500, then 200.
    Receiver receiver(record, "500,500,200");
    QVERIFY(!receiver.url.isEmpty());
    NoticeSettings settings = recordingSettings(QString());
    settings.command.clear();
    settings.webhook = receiver.url;
    // A key in the environment makes the sender sign each request.
    qputenv("ACADEMY_WEBHOOK_KEY", "s3cret");
    const auto sender = startSender(settings);
    QVERIFY(storeTimer(1, "홍길동"));
    QTRY_COMPARE(world.rows("select NT_STATE, NT_ATTEMPTS, NT_ERROR from TB_Notice"),
                 QStringList{"대기|1|HTTP 500"});
    // The first retry is due a minute on, the second five minutes after that; each Wake after
    // moving the clock makes one more POST.
    QDateTime now = Start.addSecs(60);
    Clock::setSource([now] { return now; });
    sender->Wake();
    QTRY_COMPARE(world.rows("select NT_STATE, NT_ATTEMPTS, NT_ERROR from TB_Notice"),
                 QStringList{"대기|2|HTTP 500"});
    now = now.addSecs(5 * 60);
    Clock::setSource([now] { return now; });
    sender->Wake();
    QTRY_COMPARE(world.rows("select NT_STATE, NT_ATTEMPTS, NT_ERROR from TB_Notice"), QStringList{"발송|3|"});
    // Once sent, waking again posts nothing: three requests in all.
    sender->Wake();
    QTest::qWait(1500);
    const QList<QJsonObject> calls = recorded(record);
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls.last()["status"].toInt(), 200);
    for (const QJsonObject& call : calls) {
        QCOMPARE(call["path"].toString(), QStringLiteral("/academy/hook"));
        const QJsonObject headers = call["headers"].toObject();
        QCOMPARE(headers["Content-Type"].toString(), QStringLiteral("application/json"));
        QCOMPARE(headers["X-Academy-Signature"].toString().toLatin1(),
                 signature(call["body"].toString(), "s3cret"));
        const QJsonObject json = QJsonDocument::fromJson(call["body"].toString().toUtf8()).object();
        QCOMPARE(json["event_id"].toString(), QStringLiteral("arrival:20240310:1:1"));
        QCOMPARE(json["text"].toString(), QStringLiteral("해오름학원: 홍길동 학생이 09:00에 등원했습니다."));
        // Every try sends the same body, so the signature and event id stay the same between
        // tries.
        QCOMPARE(call["body"].toString(), calls.first()["body"].toString());
    }
}

void TestNotices::commandOutcomes_data() {
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    // Exit status 65 fails for good; another status such as 75 leaves the notice to be tried
    // again. A traceback's last line becomes the reason.
    QTest::newRow("refused for good")
        << QByteArray("RECORD_EXIT") << QByteArray("65") << "실패|1|refused by the gateway";
    QTest::newRow("other status") << QByteArray("RECORD_EXIT") << QByteArray("75")
                                  << "대기|1|refused by the gateway";
    QTest::newRow("a traceback") << QByteArray("RECORD_RAISE") << QByteArray("SMS API down")
                                 << "대기|1|RuntimeError: SMS API down";
}

// What the desk worker reads in "알림기록" is the gateway's own error line.
void TestNotices::commandOutcomes() {
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    // init clears it before the next test.
    qputenv(variable.constData(), value);
    const auto sender = startSender(recordingSettings(world.path("calls.jsonl")));
    QVERIFY(storeTimer(1, "홍길동"));
    QTRY_COMPARE(world.rows("select NT_STATE, NT_ATTEMPTS, NT_ERROR from TB_Notice"), QStringList{expected});
}

void TestNotices::webhookAnswers_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("expected");
    // 2xx is sent; 408, 429 and 5xx are tried again; other 4xx fail for good. No answer, or one
    // arriving too slowly, within the limit waits for another try. Redirects are not followed and
    // fail with their target.
    QTest::newRow("created") << "201"
                             << "발송|1|";
    QTest::newRow("timeout") << "408"
                             << "대기|1|HTTP 408";
    QTest::newRow("too many") << "429"
                              << "대기|1|HTTP 429";
    QTest::newRow("unavailable") << "503"
                                 << "대기|1|HTTP 503";
    QTest::newRow("not found") << "404"
                               << "실패|1|HTTP 404";
    QTest::newRow("unauthorised") << "401"
                                  << "실패|1|HTTP 401";
    QTest::newRow("no answer") << "0"
                               << "대기|1|응답 없음(1초)";
    QTest::newRow("an answer trickling in") << "trickle"
                                            << "대기|1|응답 없음(1초)";
    QTest::newRow("moved for good") << "307:/elsewhere,200"
                                    << "실패|1|HTTP 307, 다른 주소로 보내지 않았습니다: /elsewhere";
    QTest::newRow("found elsewhere") << "302:/elsewhere,200"
                                     << "실패|1|HTTP 302, 다른 주소로 보내지 않았습니다: /elsewhere";
}

void TestNotices::webhookAnswers() {
    QFETCH(QString, status);
    QFETCH(QString, expected);
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    Receiver receiver(world.path("hook.jsonl"), status);
    NoticeSettings settings = recordingSettings(QString());
    settings.command.clear();
    settings.webhook = receiver.url;
    // The one-second limit the "no answer" rows are written for.
    settings.sendTimeoutMs = 1000;
    const auto sender = startSender(settings);
    QVERIFY(storeTimer(1, "홍길동"));
    QTRY_COMPARE(world.rows("select NT_STATE, NT_ATTEMPTS, NT_ERROR from TB_Notice"), QStringList{expected});
    const QList<QJsonObject> posts = recorded(world.path("hook.jsonl"));
    QCOMPARE(posts.size(), 1);
    // No key is set, so the request carries no signature.
    QVERIFY(!posts.first()["headers"].toObject().contains("X-Academy-Signature"));
}

// Names and phones cross no network in clear: plain HTTP reaches this machine only.
void TestNotices::plainHttpOnlyToThisMachine() {
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    Receiver receiver(world.path("hook.jsonl"), "200");
    NoticeSettings settings = recordingSettings(QString());
    settings.command.clear();
    // Linux takes 0.0.0.0 for this machine, yet it names no loopback address
    settings.webhook = QString(receiver.url).replace("127.0.0.1", "0.0.0.0");
    const auto sender = startSender(settings);
    QVERIFY(storeTimer(1, "홍길동"));
    // Refused before sending: the notice waits with the reason and the URL, and the receiver gets
    // nothing.
    QTRY_COMPARE(world.rows("select NT_STATE, NT_ERROR from TB_Notice"),
                 QStringList{"대기|Webhook=은 https:// 주소여야 합니다(http://는 이 컴퓨터에만): " +
                             settings.webhook});
    QCOMPARE(recorded(world.path("hook.jsonl")).size(), 0);
}

void TestNotices::emptyKeyKeepsNoticesWaiting_data() {
    QTest::addColumn<bool>("inAFile");
    QTest::addColumn<QString>("expected");
    QTest::newRow("WebhookKeyFile=") << true << "대기|서명 키 파일이 비어 있습니다: ";
    QTest::newRow("ACADEMY_WEBHOOK_KEY") << false << "대기|ACADEMY_WEBHOOK_KEY가 비어 있습니다";
}

// An empty key would send notices unsigned as if the academy had chosen so.
void TestNotices::emptyKeyKeepsNoticesWaiting() {
    QFETCH(bool, inAFile);
    QFETCH(QString, expected);
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    Receiver receiver(world.path("hook.jsonl"), "200");
    NoticeSettings settings = recordingSettings(QString());
    settings.command.clear();
    settings.webhook = receiver.url;
    std::optional<EnvironmentValue> key;
    if (inAFile) {
        settings.webhookKeyFile = world.path("hook.key");
        // A file holding only a line break and readable by its owner alone, so only its emptiness
        // is refused.
        QVERIFY(putFile(settings.webhookKeyFile, "\n"));
        QFile::setPermissions(settings.webhookKeyFile, QFile::ReadOwner | QFile::WriteOwner);
        // The file's reason ends with its path.
        expected += settings.webhookKeyFile;
    } else {
        // A key of one space counts as empty.
        key.emplace("ACADEMY_WEBHOOK_KEY", " ");
    }
    const auto sender = startSender(settings);
    QVERIFY(storeTimer(1, "홍길동"));
    QTRY_COMPARE(world.rows("select NT_STATE, NT_ERROR from TB_Notice"), QStringList{expected});
    QCOMPARE(recorded(world.path("hook.jsonl")).size(), 0);
}

void TestNotices::privateAuthorityTrustedThroughCAFile_data() {
    QTest::addColumn<QString>("trust"); // none, file, loose file, environment
    QTest::addColumn<QString>("expected");
    // Untrusted, the handshake fails and the notice waits; a CA file or SSL_CERT_FILE naming the
    // certificate lets it through; a CA file its group may write is refused.
    QTest::newRow("not trusted") << "none"
                                 << "대기|";
    QTest::newRow("CAFile=") << "file"
                             << "발송|";
    QTest::newRow("SSL_CERT_FILE") << "environment"
                                   << "발송|";
    QTest::newRow("CAFile= others may change")
        << "loose file"
        << "대기|인증서 파일은 주인만 읽을 수 있어야 합니다(chmod 600): ";
}

// An academy's own certificate authority, trusted without root.
void TestNotices::privateAuthorityTrustedThroughCAFile() {
    QFETCH(QString, trust);
    QFETCH(QString, expected);
#ifdef Q_OS_WIN
    if (trust == "loose file")
        QSKIP("Windows keeps a file in the user's profile private by its permissions, not by modes");
#endif
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    const QString certificate = world.path("hook-ca.pem");
    const HostRun made = runOnHost(QStringLiteral("openssl"),
                                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                    world.path("hook-key.pem"), "-out", certificate});
    QVERIFY2(made.ran && made.exitCode == 0, made.standardError.constData());
    QFile::setPermissions(certificate, trust == "loose file" ? QFile::ReadOwner | QFile::WriteOwner |
                                                                   QFile::ReadGroup | QFile::WriteGroup
                                                             : QFile::ReadOwner | QFile::WriteOwner);
    Receiver receiver(world.path("hook.jsonl"), "200", {certificate, world.path("hook-key.pem")});
    NoticeSettings settings = recordingSettings(QString());
    settings.command.clear();
    settings.webhook = receiver.url;
    if (trust.endsWith("file")) settings.caFile = certificate;
    std::optional<EnvironmentValue> certFile;
    if (trust == "environment") certFile.emplace("SSL_CERT_FILE", certificate.toUtf8());
    const auto sender = startSender(settings);
    QVERIFY(storeTimer(1, "홍길동"));
    // the first handshake loads the TLS backend and the system's store: seconds under Wine
    if (trust == "none") {
        // Only the start of the reason is checked: it begins with SSL.
        QTRY_VERIFY_WITH_TIMEOUT(
            world.rows("select NT_STATE, NT_ERROR from TB_Notice").first().startsWith("대기|SSL"),
            settings.sendTimeoutMs);
        QCOMPARE(recorded(world.path("hook.jsonl")).size(), 0);
        return;
    }
    if (trust == "loose file") expected += certificate;
    QTRY_COMPARE_WITH_TIMEOUT(world.rows("select NT_STATE, NT_ERROR from TB_Notice"), QStringList{expected},
                              settings.sendTimeoutMs);
}

void TestNotices::webhookKeyFileOnlyItsOwnerReads() {
#ifdef Q_OS_WIN
    QSKIP("Windows keeps a key in the user's profile private by its permissions, not by file modes");
#endif
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    const QString keyFile = world.path("hook.key");
    QVERIFY(putFile(keyFile, "file-key\n"));
    // Readable by group and others, so the key file is refused and nothing is posted.
    QFile::setPermissions(keyFile,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    Receiver receiver(world.path("hook.jsonl"), "200");
    NoticeSettings settings = recordingSettings(QString());
    settings.command.clear();
    settings.webhook = receiver.url;
    settings.webhookKeyFile = keyFile;
    QVERIFY(storeTimer(1, "홍길동"));
    {
        const auto sender = startSender(settings);
        QTRY_COMPARE(world.rows("select NT_STATE, NT_ERROR from TB_Notice"),
                     QStringList{"대기|서명 키 파일은 주인만 읽을 수 있어야 합니다(chmod 600): " + keyFile});
    }
    QCOMPARE(recorded(world.path("hook.jsonl")).size(), 0);
    // Owner-only now, and with the clock a minute on so the retry is due, a new sender signs with
    // the file's key; the trailing line break is not part of it.
    QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner);
    Clock::setSource([] { return Start.addSecs(60); });
    const auto sender = startSender(settings);
    QTRY_COMPARE(world.rows("select NT_STATE, NT_ERROR from TB_Notice"), QStringList{"발송|"});
    const QJsonObject call = recorded(world.path("hook.jsonl")).first();
    QCOMPARE(call["headers"].toObject()["X-Academy-Signature"].toString().toLatin1(),
             signature(call["body"].toString(), "file-key"));
}

// A FIFO at the key's name would hold the sender thread for good, and every notice with it.
void TestNotices::webhookKeyFileThatIsAFifoIsRefusedAtOnce() {
#ifdef Q_OS_WIN
    QSKIP("no FIFOs on Windows");
#else
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    const QString keyFile = world.path("hook.key");
    // A FIFO with owner-only modes passes the mode check, so it must be refused as not a regular
    // file.
    QCOMPARE(::mkfifo(QFile::encodeName(keyFile).constData(), 0600), 0);
    Receiver receiver(world.path("hook.jsonl"), "200");
    NoticeSettings settings = recordingSettings(QString());
    settings.command.clear();
    settings.webhook = receiver.url;
    settings.webhookKeyFile = keyFile;
    QVERIFY(storeTimer(1, "홍길동"));
    const auto sender = startSender(settings);
    QTRY_COMPARE(
        world.rows("select NT_STATE, NT_ERROR from TB_Notice"),
        QStringList{"대기|서명 키 파일이 일반 파일이 아닙니다. 키를 담은 파일을 지정하십시오: " + keyFile});
    QCOMPARE(recorded(world.path("hook.jsonl")).size(), 0);
#endif
}

// Two desks on one server: each notice locked by the one sending it, the other passes it by.
void TestNotices::twoDesksSendEachNoticeOnce() {
    if (!TestWorld::onServer()) QSKIP("one program sends for a file");
    TestWorld world;
    world.openDatabase();
    // Eight students with two phones make 16 arrival notices; timer 1's alarm adds two class-end
    // ones, 18 in all.
    const int students = 8;
    for (int i = 1; i <= students; ++i)
        addStudent(world, i, QStringLiteral("학생%1").arg(i),
                   QStringLiteral("0101234%1").arg(i, 4, 10, QLatin1Char('0')),
                   QStringLiteral("0109876%1").arg(i, 4, 10, QLatin1Char('0')));
    const QString record = world.path("calls.jsonl");
    qputenv("RECORD_SLEEP", "0.2"); // both desks find work at the same time
    const auto desk1 = startSender(recordingSettings(record));
    const auto desk2 = startSender(recordingSettings(record));
    for (int i = 1; i <= students; ++i)
        QVERIFY(storeTimer(i, QStringLiteral("학생%1").arg(i)));
    for (int desk = 0; desk < 2; ++desk) // both raise the alarm of timer 1
        raiseAlarm(1);
    QTRY_COMPARE_WITH_TIMEOUT(world.rows("select count(*) from TB_Notice where NT_STATE = '발송'"),
                              QStringList{QString::number(2 * students + 2)}, 30000);
    QTest::qWait(1000);
    QStringList ids;
    for (const QJsonObject& call : recorded(record))
        ids << call["env"].toObject()["ACADEMY_EVENT_ID"].toString();
    // Every event id reached the gateway exactly once: 18 calls, none repeated, two of them class
    // end.
    QCOMPARE(ids.size(), 2 * students + 2);
    ids.removeDuplicates();
    QCOMPARE(ids.size(), 2 * students + 2);
    QCOMPARE(ids.filter("class_end:").size(), 2);
}

void TestNotices::unpaidNoticesFromTheSender() {
    TestWorld world;
    // March 8 with payment day 5 and three days: the unpaid notice is due as the sender starts.
    world.setNow(QDateTime(QDate(2024, 3, 8), QTime(10, 0)));
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "", 1, 5, "202402");
    const QString record = world.path("calls.jsonl");
    NoticeSettings settings = recordingSettings(record);
    // Here the sender makes unpaid notices itself.
    settings.unpaidDays = 3;
    const auto sender = startSender(settings);
    QTRY_COMPARE(recorded(record).size(), 1);
    QCOMPARE(recorded(record).first()["args"].toArray(),
             QJsonArray{"해오름학원: 홍길동 학생 2024년 3월 수강료 150,000원이 아직 미납입니다."});
}

// "kind" of each call the gateway got, in order.
QStringList calledKinds(const QString& aRecord) {
    QStringList kinds;
    for (const QJsonObject& call : recorded(aRecord))
        kinds << call["env"].toObject()["ACADEMY_EVENT"].toString();
    return kinds;
}

// While the gateway fails, a student pays and another's timer is cancelled: the payment notice goes
// out once the gateway is back, the unpaid and arrival notices never again.
void TestNotices::causesGoneWhileTheGatewayFailsAreNeverSent() {
    TestWorld world;
    world.setNow(QDateTime(QDate(2024, 3, 8), QTime(10, 0)));
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "", 1, 5, "202402");
    addStudent(world, 2, "김철수", "01022223333", "", 1, 5, "202403");
    const QString record = world.path("calls.jsonl");
    qputenv("RECORD_FAIL_FIRST", "1000");
    NoticeSettings settings = recordingSettings(record);
    settings.unpaidDays = 3;
    const auto sender = startSender(settings);
    // 김철수 arrives while the gateway fails; both waiting notices have had one try.
    QVERIFY(storeTimer(1, "김철수"));
    QTRY_COMPARE(world.rows("select NT_KIND, NT_STATE, NT_ATTEMPTS from TB_Notice order by NT_KIND"),
                 (QStringList{"arrival|대기|1", "unpaid|대기|1"}));
    // The payment withdraws the unpaid notice at once.
    QVERIFY(payTuition("202403", "1", QDate(2024, 3, 8)));
    QCOMPARE(world.rows("select NT_STATE, NT_ERROR from TB_Notice where NT_KIND = 'unpaid'"),
             QStringList{"취소|그 달 수강료가 수납되어 보내지 않았습니다"});
    // The timer's arrival notice still waits; the sender, on its next try, finds the timer
    // cancelled.
    QVERIFY(TdmDBFunction::CancelTimerEvent("20240310", "1"));
    qputenv("RECORD_FAIL_FIRST", "0");
    // Two minutes on, past the one-minute pause, and the gateway now accepts.
    world.setNow(QDateTime(QDate(2024, 3, 8), QTime(10, 2)));
    sender->Wake();
    QTRY_COMPARE(world.rows("select NT_KIND, NT_STATE, NT_ERROR from TB_Notice order by NT_KIND"),
                 (QStringList{"arrival|취소|알람이 취소되어 보내지 않았습니다", "payment|발송|",
                              "unpaid|취소|그 달 수강료가 수납되어 보내지 않았습니다"}));
    sender->Wake();
    QTest::qWait(1500);
    const QStringList kinds = calledKinds(record);
    // Unpaid and arrival reached the gateway only on their first, failed try; the last call is the
    // payment's.
    QCOMPARE(kinds.count("unpaid"), 1);
    QCOMPARE(kinds.count("arrival"), 1);
    QCOMPARE(kinds.last(), QStringLiteral("payment"));
}

// The sender busy with a gateway that hangs: the class-end notice is in the table (and so in
// "알림기록") as the alarm opens, not once the sender is free.
void TestNotices::classEndStoredAsItsAlarmOpensWhileTheGatewayHangs() {
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    qputenv("RECORD_SLEEP", "60");
    NoticeSettings settings = recordingSettings(world.path("calls.jsonl"));
    // The two-minute limit keeps the sender stuck on the sleeping recorder for the rest of the
    // test.
    settings.sendTimeoutMs = 120000;
    const auto sender = startSender(settings);
    QVERIFY(storeTimer(1, "홍길동"));
    QTRY_COMPARE(world.rows("select NT_KIND, NT_ATTEMPTS from TB_Notice"), QStringList{"arrival|1"});
    raiseAlarm(1);
    // Read at once, not polled: raiseAlarm writes the row while the sender is still busy.
    QCOMPARE(world.rows("select NT_EVENTID, NT_STATE from TB_Notice where NT_KIND = 'class_end'"),
             QStringList{"class_end:20240310:1:1|대기"});
}

// Command= and Webhook= both set: the webhook failing twice sends the notice through it three
// times, through the command that took it at once only once.
void TestNotices::eachGatewayRecordsItsOwnDelivery() {
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    Receiver receiver(world.path("hook.jsonl"), "500,500,200");
    QVERIFY(!receiver.url.isEmpty());
    const QString record = world.path("calls.jsonl");
    NoticeSettings settings = recordingSettings(record);
    settings.webhook = receiver.url;
    const auto sender = startSender(settings);
    QVERIFY(storeTimer(1, "홍길동"));
    // NT_DELIVERED lists the gateways that have taken the notice.
    const QString stateSql = "select NT_STATE, NT_ATTEMPTS, NT_ERROR, NT_DELIVERED from TB_Notice";
    // After the first try the command has taken it and the webhook answered 500.
    QTRY_COMPARE(world.rows(stateSql), QStringList{"대기|1|HTTP 500|command"});
    QDateTime now = Start;
    for (const int minutes : {1, 5}) {
        now = now.addSecs(minutes * 60);
        world.setNow(now);
        sender->Wake();
        QTRY_COMPARE(world.rows("select NT_ATTEMPTS from TB_Notice"), QStringList{minutes == 1 ? "2" : "3"});
    }
    // After three webhook tries it is sent through both; the command was not called again.
    QTRY_COMPARE(world.rows(stateSql), QStringList{"발송|3||command,webhook"});
    sender->Wake();
    QTest::qWait(1000);
    QCOMPARE(recorded(record).size(), 1);
    QCOMPARE(recorded(world.path("hook.jsonl")).size(), 3);
}

// Another program takes the file's write lock as the gateway takes a notice, and holds it longer
// than a statement waits: the notice, claimed before it went out, is not sent again, and its
// outcome is stored once the lock is gone.
void TestNotices::outcomeKeptWhileTheFileIsLockedNotSentAgain() {
    if (TestWorld::onServer()) QSKIP("the file's write lock");
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    const QString record = world.path("calls.jsonl");
    struct ShortBusyWait {
        // Statements wait 200 ms for the lock; the destructor restores the default even when a
        // check fails.
        ShortBusyWait() { SqliteEngine::setBusyWaitMs(200); }
        ~ShortBusyWait() { SqliteEngine::setBusyWaitMs(SqliteEngine::DefaultBusyWaitMs); }
    } shortWait;
    // The recorder starts a second process that holds the file's write lock until three seconds
    // after the call ends.
    qputenv("RECORD_LOCK", (world.path("Timer.mdb") + ":3").toUtf8());
    const auto sender = startSender(recordingSettings(record));
    QVERIFY(storeTimer(1, "홍길동"));
    // Claimed before the call, the notice ends 발송 with one try once the lock is gone, and is not
    // called again.
    QTRY_COMPARE_WITH_TIMEOUT(world.rows("select NT_STATE, NT_ATTEMPTS from TB_Notice"),
                              QStringList{"발송|1"}, 15000);
    sender->Wake();
    QTest::qWait(1500);
    QCOMPARE(recorded(record).size(), 1);
    // The log shows the lock was met.
    QVERIFY2(world.logLines().join('\n').contains("database is locked"), "the lock was met");
}

// A notice stored behind the desk's back (no one tells the sender) waits for the minute's look; the
// desk's own notices wake the sender at once.
void TestNotices::senderWokenByTheDesksNoticesNotEverySecond() {
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    addStudent(world, 2, "김철수", "01022223333", "");
    const QString record = world.path("calls.jsonl");
    const auto sender = startSender(recordingSettings(record));
    QTest::qWait(500);
    // Timer and arrival notice written directly, so nothing wakes the sender.
    world.exec(
        "insert into TB_TimerEvent values ('20240310', 1, '홍길동', '20240310090000', '20240310100000', 1)");
    world.exec(Notices::TimerSql(Notices::Arrival, "20240310", "1", Clock::now()));
    // Two and a half seconds pass with no call: the sender does not look every second.
    QTest::qWait(2500);
    QCOMPARE(recorded(record).size(), 0);
    // Storing a timer through TdmDBFunction wakes it, and both arrivals go out.
    QVERIFY(storeTimer(2, "김철수"));
    QTRY_COMPARE(calledKinds(record), (QStringList{"arrival", "arrival"}));
}

// On a server another desk's notice wakes this desk's sender through the server's notification.
void TestNotices::senderWokenByAnotherDesksNotification() {
    if (!TestWorld::onServer()) QSKIP("a server's notifications");
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "");
    // Listens for notifications on the notices channel.
    dmDataBase->ListenForNotices();
    const QString record = world.path("calls.jsonl");
    const auto sender = startSender(recordingSettings(record));
    QTest::qWait(2000); // listening by now
    world.exec(
        "insert into TB_TimerEvent values ('20240310', 1, '홍길동', '20240310090000', '20240310100000', 1)");
    world.exec(Notices::TimerSql(Notices::Arrival, "20240310", "1", Clock::now()));
    QTest::qWait(1500);
    QCOMPARE(recorded(record).size(), 0);
    // A NOTIFY on TdmDBFunction::NoticesChannel, as another desk would send, wakes the sender.
    world.exec(QStringLiteral("NOTIFY %1, 'another desk'").arg(TdmDBFunction::NoticesChannel));
    QTRY_COMPARE(calledKinds(record), QStringList{"arrival"});
}

// Without Command= and Webhook= the desk starts no sender (no thread, no connection): its notices
// are recorded and wait. With one, it does, and the sender makes the day's unpaid notices.
void TestNotices::deskWithoutAGatewayStartsNoSender() {
    MainWindowWorld desk;
    // A student due for an unpaid notice; the first start has no gateway.
    addStudent(desk.world, 1, "홍길동", "01012345678", "", 1, 5, "202402");
    desk.start();
    QTRY_VERIFY(desk.form->Panel1->isEnabled());
    QVERIFY(!NoticeSender::instance());
    desk.setTimer("홍길동", "30");
    QTRY_COMPARE(desk.world.rows("select NT_KIND, NT_STATE from TB_Notice order by NT_KIND"),
                 QStringList{"arrival|대기"});
    // With Command written into the ini, the desk is started again.
    IniFile(desk.world.path("Timer.ini"))
        .writeString("Notice", "Command", recordingSettings(desk.world.path("calls.jsonl")).command);
    desk.start();
    QTRY_VERIFY(desk.form->Panel1->isEnabled());
    QVERIFY(NoticeSender::instance());
    // A sender now exists: the waiting arrival is sent, and the unpaid notice is made and sent.
    QTRY_COMPARE(desk.world.rows("select NT_KIND, NT_STATE from TB_Notice order by NT_KIND"),
                 (QStringList{"arrival|발송", "unpaid|발송"}));
}

// Which event makes the notice; kept as int in the data column.
enum Cause { TimerCause, UnpaidCause, PaymentCause };

void TestNotices::noticeWhoseCauseWentIsWithdrawnNotSent_data() {
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("expected");
    const QString timerGone = "취소|알람이 취소되어 보내지 않았습니다";
    const QString paid = "unpaid|취소|그 달 수강료가 수납되어 보내지 않았습니다";
    // Each change runs after the notice is stored and before a sender exists. A cancelled timer
    // withdraws both its notices; a removed or deleted student, or a paid month, even paid later,
    // withdraws the unpaid one; deleting the payment withdraws its notice. Rows whose cause stands
    // end 발송.
    QTest::newRow("timer cancelled") << int(TimerCause) << "update TB_TimerEvent set TE_ENABLE = 0"
                                     << QStringList{"arrival|" + timerGone, "class_end|" + timerGone};
    QTest::newRow("timer still running") << int(TimerCause) << "update TB_TimerEvent set TE_ENABLE = 1"
                                         << QStringList{"arrival|발송|", "class_end|발송|"};
    QTest::newRow("student removed") << int(UnpaidCause) << "update TB_PaymentSet set PS_STATE = 0"
                                     << QStringList{"unpaid|취소|재원생이 아니어서 보내지 않았습니다"};
    QTest::newRow("student gone") << int(UnpaidCause) << "delete from TB_PaymentSet"
                                  << QStringList{"unpaid|취소|재원생이 아니어서 보내지 않았습니다"};
    QTest::newRow("paid at another desk")
        << int(UnpaidCause) << "update TB_PaymentSet set PS_LASTPAYMONTH = '202403'" << QStringList{paid};
    QTest::newRow("paid late, next month")
        << int(UnpaidCause) << "update TB_PaymentSet set PS_LASTPAYMONTH = '202404'" << QStringList{paid};
    QTest::newRow("still unpaid") << int(UnpaidCause) << "update TB_PaymentSet set PS_LASTPAYMONTH = '202401'"
                                  << QStringList{"unpaid|발송|"};
    QTest::newRow("payment deleted") << int(PaymentCause) << "delete from TB_MonthPaymentList"
                                     << QStringList{"payment|취소|수납이 취소되어 보내지 않았습니다"};
}

// A notice waiting (no gateway yet) whose cause changed before a gateway sends it.
void TestNotices::noticeWhoseCauseWentIsWithdrawnNotSent() {
    QFETCH(int, cause);
    QFETCH(QString, change);
    QFETCH(QStringList, expected);
    TestWorld world;
    world.openDatabase();
    addStudent(world, 1, "홍길동", "01012345678", "", 1, 5, "202402");
    // A timer gives arrival and class-end notices, the unpaid rule at Start one unpaid notice, a
    // payment one payment notice.
    if (cause == TimerCause) {
        QVERIFY(storeTimer(1, "홍길동"));
        world.exec(Notices::TimerSql(Notices::ClassEnd, "20240310", "1", Clock::now()));
    } else if (cause == UnpaidCause) {
        world.exec(Notices::UnpaidSql(3, Start));
    } else {
        QVERIFY(payTuition("202403", "1", Start.date()));
    }
    world.exec(change);
    const QString record = world.path("calls.jsonl");
    const auto sender = startSender(recordingSettings(record));
    QTRY_COMPARE(world.rows("select NT_KIND, NT_STATE, NT_ERROR from TB_Notice order by NT_KIND"), expected);
    sender->Wake();
    QTest::qWait(1000);
    // Only notices still standing reach the gateway, one call each.
    QCOMPARE(recorded(record).size(), int(expected.filter("|발송|").size()));
}

QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
