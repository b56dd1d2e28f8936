/*
 * Drives the notice-record window against a test database. Rows go into TB_Notice directly or
 * through the timer, payment and sender code, and the window's grid is then read back as text,
 * per-row colour counts and checkbox states. The window lists one day's notices and reads them
 * again on its own, which the tests wait for for up to three RefreshMs periods.
 * MessageBoxes::takeShown is called once before an action to drop earlier boxes, so the next call
 * counts only what that action showed.
 */
#include "TestSupport.h"

#include "data/uDBFunction.h"
#include "data/uDataBase.h"
#include "dialogs/MessageBoxes.h"
#include "grid/TAdvStringGrid.h"
#include "notice/NoticeSender.h"
#include "platform/Clock.h"
#include "report/uNoticeReport.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// 09:00 on 2024-03-10, the moment the tests date their notices from and return the clock to.
const QDateTime Start(QDate(2024, 3, 10), QTime(9, 0, 0));

// Grid row 0 is the header and column 0 the checkbox, so each notice becomes columns 1 to 8 joined
// by '|': time, kind, name, phone, state, sent time, attempts and error.
QStringList rowTexts(const TfmNoticeReport& form) {
    QStringList rows;
    for (int row = 1; row < form.sg_NoticeList->RowCount(); ++row) {
        QStringList cells;
        for (int col = 1; col <= 8; ++col)
            cells << form.sg_NoticeList->Cells(col, row);
        rows << cells.join('|');
    }
    return rows;
}

// Adds one student with sequence 1. The name is the one given to StoreTimerEvent, so that
// student's notices find a phone. An empty second phone gives one row, and two phones give two
// rows.
void addStudent(TestWorld& w, const QString& phone1, const QString& phone2) {
    w.exec("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_PHONENUM1, PS_PHONENUM2, PS_DAY, PS_AMT, PS_STATE)"
           " values (1, '홍길동', '" +
           phone1 + "', '" + phone2 + "', 5, 150000, 1)");
}

// A notice of the day as the sender left it, at 09:00 plus aNo seconds, sent at aSentAt.
void addNotice(TestWorld& w, const QString& aEventId, const QString& aState, const QString& aSentAt = {}) {
    // The third field of the event id is the notice number, and it sets the seconds of
    // NT_OCCURRED, modulo 60 and zero-padded. For example, "arrival:20240310:40:1" occurs at
    // 09:00:40, so notices list in number order.
    const int no = aEventId.section(':', 2, 2).toInt();
    w.exec(
        QStringLiteral("insert into TB_Notice (NT_EVENTID, NT_KIND, NT_DATE, NT_OCCURRED, NT_NAME, NT_PHONE,"
                       " NT_STATE, NT_ATTEMPTS, NT_QUEUED, NT_NEXTTRY, NT_ERROR, NT_SENTAT) values ('%1',"
                       " 'arrival', '20240310', '2024-03-10T09:00:%2+09:00', '학생', '01012345678', '%3', 1,"
                       " '20240310090000', '20240310090000', '', '%4')")
            .arg(aEventId)
            .arg(no % 60, 2, 10, QLatin1Char('0'))
            .arg(aState, aSentAt));
}

// How many of each row's shown cells (the time to the error) have a colour of their own.
QList<int> colouredCells(const TfmNoticeReport& form) {
    QList<int> rows;
    // The model has no header row: its row 0 is the grid's row 1, so the list holds one entry per
    // notice.
    const QAbstractItemModel* cells = form.sg_NoticeList->model();
    for (int row = 0; row < cells->rowCount(); ++row) {
        int coloured = 0;
        for (int col = 1; col <= 8; ++col)
            coloured += cells->index(row, col).data(Qt::BackgroundRole).isValid();
        rows << coloured;
    }
    return rows;
}

// Builds settings for a sender that runs aCommand. The tests pass /bin/true to succeed and
// /bin/false, which exits with 1, to fail.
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
    void readingAgainKeepsChecksAndScroll();
    void readingAgainReadsOnlyWhatChanged();
    void resendWithNothingResendableCheckedSaysSo();
    void failedStandOutAndSentTimesShown();
};

// Failed notices stand out in a colour of their own, every cell of their row; the time each notice went
// out is shown, with its day when that is not the day listed.
void TestNoticeReport::failedStandOutAndSentTimesShown() {
    TestWorld world;
    world.openDatabase();
    addNotice(world, "arrival:20240310:1:1", "발송", "20240310090012");
    addNotice(world, "arrival:20240310:2:1", "실패");
    addNotice(world, "arrival:20240310:3:1", "대기");
    addNotice(world, "arrival:20240310:4:1", "발송", "20240311001005"); // tried again after midnight
    addNotice(world, "arrival:20240310:5:0", "실패");
    addNotice(world, "arrival:20240310:6:1", "취소");
    TfmNoticeReport form;
    QCOMPARE(form.sg_NoticeList->Cells(6, 0), QStringLiteral("발송시각"));
    QStringList sent;
    for (int row = 1; row < form.sg_NoticeList->RowCount(); ++row)
        sent << form.sg_NoticeList->Cells(5, row) + ' ' + form.sg_NoticeList->Cells(6, row);
    QCOMPARE(sent,
             (QStringList{"발송 09:00:12", "실패 ", "대기 ", "발송 2024-03-11 00:10:05", "실패 ", "취소 "}));
    // Rows 2 and 5, both failed, have all eight shown cells coloured whatever the last field of
    // their event id; the sent, waiting and cancelled rows have none.
    QCOMPARE(colouredCells(form), QList<int>({0, 8, 0, 0, 8, 0}));

    // Sent again meanwhile: read again, the row loses its colour.
    world.exec("update TB_Notice set NT_STATE = '발송', NT_SENTAT = '20240310093000'"
               " where NT_EVENTID = 'arrival:20240310:2:1'");
    // Nothing here asks the window to read again; it is given up to three refresh periods to do so
    // by itself.
    QTRY_COMPARE_WITH_TIMEOUT(form.sg_NoticeList->Cells(6, 2), QStringLiteral("09:30:00"),
                              3 * TfmNoticeReport::RefreshMs);
    QCOMPARE(colouredCells(form), QList<int>({0, 0, 0, 0, 8, 0}));
}

void TestNoticeReport::listsTheChosenDay() {
    TestWorld world;
    world.openDatabase();
    addStudent(world, "010-1234-5678", "");
    int no = 1;
    QVERIFY(TdmDBFunction::StoreTimerEvent("20240310", no, "홍길동", "20240310090000", "20240310100000"));
    // The second notice falls 65 seconds later, at 09:01:05. No student has its name, so it is
    // stored failed, with the reason in the error column.
    world.setNow(Start.addSecs(65));
    no = 2;
    QVERIFY(TdmDBFunction::StoreTimerEvent("20240310", no, "없는학생", "20240310090105", "20240310100105"));
    // Paying on the next day puts a payment notice on 2024-03-11, which the first listing must not
    // show.
    world.setNow(Start.addDays(1));
    QVERIFY(payTuition("202403", "1", Clock::today()));
    // The clock goes back to Start so that the window opens on 2024-03-10.
    world.setNow(Start);
    TfmNoticeReport form;
    QCOMPARE(form.windowTitle(), QStringLiteral("알림기록"));
    QCOMPARE(form.dt_Date->date(), Start.date());
    QCOMPARE(rowTexts(form),
             (QStringList{"09:00:00|등원|홍길동|010-1234-5678|대기||0|",
                          "09:01:05|등원|없는학생||실패||0|이름이 같은 재원생이 없어 보내지 않았습니다"}));
    // Changing the date lists that day at once, with no other call needed.
    form.dt_Date->setDate(Start.date().addDays(1));
    QCOMPARE(rowTexts(form), QStringList{"09:00:00|수납|홍길동|010-1234-5678|대기||0|"});
}

void TestNoticeReport::resendsCheckedFailedOnes() {
    TestWorld world;
    world.openDatabase();
    addStudent(world, "01012345678", "01087654321");
    int no = 1;
    QVERIFY(TdmDBFunction::StoreTimerEvent("20240310", no, "홍길동", "20240310090000", "20240310100000"));
    world.exec("update TB_Notice set NT_STATE = '실패', NT_ATTEMPTS = 9, NT_ERROR = 'gateway down'");
    // The sender stays alive for the whole test. With /bin/true as its command, the resend
    // succeeds.
    NoticeSender sender(dmDataBase->NewEngine(), commandSettings("/bin/true"));
    TfmNoticeReport form;
    QCOMPARE(rowTexts(form), (QStringList{"09:00:00|등원|홍길동|01012345678|실패||9|gateway down",
                                          "09:00:00|등원|홍길동|01087654321|실패||9|gateway down"}));
    MessageBoxes::takeShown();
    form.btn_Resend->click();
    QCOMPARE(MessageBoxes::takeShown().size(), 1); // nothing checked
    // Checks grid row 2, the second phone's notice. Only that notice is resent; the first keeps
    // its failure, nine attempts and error.
    clickCheckBox(form.sg_NoticeList, 2);
    form.btn_Resend->click();
    // The resent row shows as sent at 09:00:00, with its attempts starting again at 1 and its
    // error cleared.
    QTRY_COMPARE(rowTexts(form), (QStringList{"09:00:00|등원|홍길동|01012345678|실패||9|gateway down",
                                              "09:00:00|등원|홍길동|01087654321|발송|09:00:00|1|"}));
    QCOMPARE(colouredCells(form), QList<int>({8, 0})); // the colour goes with the failure
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void TestNoticeReport::testMessageToATypedNumber() {
    TestWorld world;
    world.openDatabase();
    NoticeSender sender(dmDataBase->NewEngine(), commandSettings("/bin/false"));
    TfmNoticeReport form;
    MessageBoxes::takeShown();
    // "1234" is refused: one box is shown and nothing is listed.
    form.ed_TestPhone->setText("1234");
    form.btn_TestSend->click();
    QCOMPARE(MessageBoxes::takeShown().size(), 1);
    form.ed_TestPhone->setText("010-1234-5678");
    form.btn_TestSend->click();
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    // The test notice is listed with kind 시험 and no name. /bin/false exits with 1, which the error
    // reports, while the state stays waiting after one attempt.
    QTRY_COMPARE(rowTexts(form),
                 QStringList{"09:00:00|시험||010-1234-5678|대기||1|명령이 1번으로 끝났습니다"});
}

// The list read again as the sender goes on shows the new states, and keeps what the operator
// checked and where the list was scrolled to.
void TestNoticeReport::readingAgainKeepsChecksAndScroll() {
    TestWorld world;
    world.openDatabase();
    // Adds fifty failed notices numbered 10 to 59, so notice n sits in grid row n - 9. Notice 40
    // is row 31, and the checked row 25 is notice 34.
    for (int no = 10; no < 60; ++no)
        addNotice(world, QStringLiteral("arrival:20240310:%1:1").arg(no), "실패");
    TfmNoticeReport form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Scrolled away from the top so the re-read can be seen to keep the position.
    form.sg_NoticeList->SetTopRow(20);
    clickCheckBox(form.sg_NoticeList, 25);
    QVERIFY(form.sg_NoticeList->GetCheckBoxState(0, 25));
    world.exec("update TB_Notice set NT_STATE = '발송' where NT_EVENTID = 'arrival:20240310:40:1'");
    QTRY_COMPARE_WITH_TIMEOUT(form.sg_NoticeList->Cells(5, 31), QStringLiteral("발송"),
                              3 * TfmNoticeReport::RefreshMs);
    QCOMPARE(form.sg_NoticeList->TopRow(), 20);
    for (int row = 1; row < form.sg_NoticeList->RowCount(); ++row)
        QCOMPARE(form.sg_NoticeList->GetCheckBoxState(0, row), row == 25);
    // another day starts at the top, nothing checked
    form.dt_Date->setDate(Start.date().addDays(-1));
    form.dt_Date->setDate(Start.date());
    QCOMPARE(form.sg_NoticeList->TopRow(), 1);
    QVERIFY(!form.sg_NoticeList->GetCheckBoxState(0, 25));
}

// Once the day is read whole, a reading again reads only the notices that may have changed (waiting
// ones, ones queued since) with the day's count, and puts them in place; a notice gone (cancelled
// with its payment) has the day read whole again.
void TestNoticeReport::readingAgainReadsOnlyWhatChanged() {
    TestWorld world;
    world.openDatabase();
    addNotice(world, "arrival:20240310:1:1", "발송");
    addNotice(world, "arrival:20240310:2:1", "대기");
    addNotice(world, "arrival:20240310:3:1", "실패");
    // The clock is set to 09:10:00. The partial read's queued bound below, 09:09:00, lies one
    // minute before it.
    world.setNow(Start.addSecs(600));
    TfmNoticeReport form;
    QCOMPARE(rowTexts(form).size(), 3);
    // Checks the failed notice 3 so it can be followed through both kinds of re-read.
    clickCheckBox(form.sg_NoticeList, 3);
    // Discards the statements of the first, whole read so only the re-reads are examined.
    world.takeStatements();
    world.exec(
        "update TB_Notice set NT_STATE = '발송', NT_ATTEMPTS = 2 where NT_EVENTID = 'arrival:20240310:2:1'");
    addNotice(world, "arrival:20240310:4:1", "대기");
    // Queued at 09:10:00, after the bound, and still waiting, so a partial read can find this
    // notice it has never listed.
    world.exec("update TB_Notice set NT_QUEUED = '20240310091000' where NT_EVENTID = 'arrival:20240310:4:1'");
    const QStringList changed{
        "09:00:01|등원|학생|01012345678|발송||1|", "09:00:02|등원|학생|01012345678|발송||2|",
        "09:00:03|등원|학생|01012345678|실패||1|", "09:00:04|등원|학생|01012345678|대기||1|"};
    // Notice 2 shows its new state and two attempts, and notice 4 is added in its time order.
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(form), changed, 3 * TfmNoticeReport::RefreshMs);
    QVERIFY(form.sg_NoticeList->GetCheckBoxState(0, 3));
    const QStringList read = world.takeStatements();
    QVERIFY(!read.isEmpty());
    // Each statement is a partial read whose id list holds notices shown waiting before it: notice
    // 2 after the whole read, and notice 4 once it had been listed.
    for (const QString& statement : read)
        QVERIFY2(statement.contains(
                     "left join TB_Notice n on n.NT_DATE = '20240310' and (n.NT_STATE = '대기' or "
                     "n.NT_QUEUED >= '20240310090900' or n.NT_EVENTID in ('arrival:20240310:2:1'))") ||
                     statement.contains("n.NT_EVENTID in ('arrival:20240310:4:1')"),
                 qPrintable(statement));

    // A deleted notice cannot be caught by a partial read, so the whole day is read again. The
    // checked notice 3 moves up to row 2 and stays checked.
    world.exec("delete from TB_Notice where NT_EVENTID = 'arrival:20240310:1:1'");
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(form), changed.mid(1), 3 * TfmNoticeReport::RefreshMs);
    QVERIFY(form.sg_NoticeList->GetCheckBoxState(0, 2));
}

// Checked rows none of which can be sent again (sent already, or without a phone): the operator is
// told so and nothing changes.
void TestNoticeReport::resendWithNothingResendableCheckedSaysSo() {
    TestWorld world;
    world.openDatabase();
    addNotice(world, "arrival:20240310:1:1", "발송");
    addNotice(world, "arrival:20240310:2:0", "실패");
    TfmNoticeReport form;
    clickCheckBox(form.sg_NoticeList, 1);
    clickCheckBox(form.sg_NoticeList, 2);
    // Drops earlier boxes so that only the resend's message is counted.
    MessageBoxes::takeShown();
    form.btn_Resend->click();
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().text.startsWith(
                 QStringLiteral("선택한 알림 중 다시 보낼 수 있는 실패 알림이 없습니다.")),
             qPrintable(shown.first().text));
    // Neither notice changed state.
    QCOMPARE(world.rows("select NT_STATE from TB_Notice order by NT_EVENTID"), (QStringList{"발송", "실패"}));
}

QTEST_MAIN(TestNoticeReport)
#include "tst_noticereport.moc"
