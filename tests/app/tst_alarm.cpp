#include "MainWindowWorld.h"

#include "app/uMain.h"
#include "app/uMessage.h"
#include "data/uDataBase.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/SaveDialog.h"
#include "grid/TAdvStringGrid.h"
#include "report/uReport.h"
#include "tuition/uPaymentProcess.h"
#include "tuition/uPaymentReport.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// The main window with its ticks driven by the test and, unless told otherwise, a sound file.
struct AlarmWorld : MainWindowWorld {
    explicit AlarmWorld(bool withSound = true, const QStringList& setup = {})
        : MainWindowWorld(setup) {
        if (withSound) putSoundFile();
        stopTicks();
    }
    ~AlarmWorld() {
        for (TfmMessage* window : openAlarms())
            delete window;
    }
    static QList<TfmMessage*> openAlarms() {
        QList<TfmMessage*> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* alarm = qobject_cast<TfmMessage*>(w); alarm && alarm->isVisible()) windows << alarm;
        return windows;
    }
    int plays() { return player.takeCalls().count(QStringLiteral("play")); }
};

// Opens one of the program's modal windows over the main window and waits for its answer.
void openModalWindow(const QString& window, QWidget* owner) {
    if (window == "question")
        MessageBoxes::question(QStringLiteral("Delete"), QStringLiteral("취소하시겠습니까?"), owner);
    else if (window == "notice")
        MessageBoxes::notice(QStringLiteral("이름을 입력 하셔야 합니다."), owner);
    else if (window == "collection")
        TfmPaymentProcess::Execute(owner);
    else if (window == "payment report")
        TfmPaymentReport::Execute(owner);
    else if (window == "attendance report")
        TfmReport::Execute(owner);
    else if (window == "save dialog")
        SaveDialog::askSaveFileName(owner, QStringLiteral("a.xlsx"), {QStringLiteral("EXCEL Files (*.xlsx)")},
                                    QStringLiteral("xlsx"));
}

// Through the window system, which drops input to a window blocked by a modal one.
void confirmAsOperator(TfmMessage* alarm, bool byKey) {
    if (byKey) {
        QTest::keyClick(alarm->windowHandle(), Qt::Key_Return);
    } else {
        const QPoint centre = alarm->btn_Confirm->geometry().center();
        QTest::mouseClick(alarm->windowHandle(), Qt::LeftButton, {}, centre);
    }
}

} // namespace

class TestAlarm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dueTimerRaisesWindowAndPlaysThreeTimes();
    void confirmDuringFirstPlaySilences();
    void threeDueTimersShareOneCycle();
    void timerDueDuringCycleStartsAgain();
    void noSoundFileGivesSilentWindows();
    void failingPlayIsRetriedEachTickUntilConfirmed();
    void silentPlayerIsSaidOnceOnScreen();
    void idleTickOnlyRearms();
    void reminderWithUnpaidTuition();
    void reminderSaysWhoAndLeadsToThem();
    void noReminder_data();
    void noReminder();
    void alarmTickFollowsTheCountdown();
    void alarmDuringModalWindowIsConfirmed_data();
    void alarmDuringModalWindowIsConfirmed();
    void exitDuringSoundCycle();
};

void TestAlarm::dueTimerRaisesWindowAndPlaysThreeTimes() {
    AlarmWorld w;
    w.player.setEndAfterMs(20);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.setTimer("김민수", "0");
    w.form->AlarmTimerTimer();
    QCOMPARE(w.form->sg_list->Cells(3, 1), QStringLiteral("00:00:00"));
    QVERIFY(w.form->soundTimer1->isActive());
    w.form->soundTimer1->stop();

    w.form->soundTimer1Timer();
    QCOMPARE(AlarmWorld::openAlarms().size(), 1);
    TfmMessage* alarm = fmMessage;
    QVERIFY(alarm && alarm->isVisible());
    QCOMPARE(alarm->lb_Name->text(), QStringLiteral("김민수"));
    QCOMPARE(alarm->Label1->text(), QStringLiteral("학생의 수업이 종료 되었습니다."));
    QCOMPARE(alarm->No(), 1);
    QVERIFY(w.form->Timers().empty());
    QCOMPARE(w.form->sg_list->RowCount(), 2);
    QVERIFY(w.form->sg_list->Cells(5, 1).isEmpty());
    for (const QPushButton* button : w.form->sg_list->findChildren<QPushButton*>())
        QVERIFY2(!button->isVisible(), "the cancel button stays on the emptied row");
    QCOMPARE(w.world.rows("select TE_ENABLE from TB_TimerEvent"), QStringList{"1"});

    const QString sound = w.world.path("sound.mp3");
    const QStringList onePlay = {"stop", "setURL " + sound, "play"};
    QCOMPARE(w.player.takeCalls(), onePlay + onePlay + onePlay);
    QVERIFY(!w.form->L_bAlarmSound);
    QVERIFY(w.form->soundTimer1->isActive()); // re-armed
}

void TestAlarm::confirmDuringFirstPlaySilences() {
    AlarmWorld w;
    w.setTimer("a", "0");
    w.form->AlarmTimerTimer();
    QTimer::singleShot(50, [] { fmMessage->btn_Confirm->click(); });
    w.form->soundTimer1Timer();
    QCOMPARE(w.plays(), 1);
    QVERIFY(!w.player.playing());
    QVERIFY(AlarmWorld::openAlarms().isEmpty());
}

void TestAlarm::threeDueTimersShareOneCycle() {
    AlarmWorld w;
    w.player.setEndAfterMs(20);
    for (const QString name : {"one", "two", "three"})
        w.setTimer(name, "0");
    w.form->AlarmTimerTimer();
    // "확인" on one window as soon as the first play runs
    QTimer::singleShot(0, [] { fmMessage->btn_ConfirmClick(); });
    w.player.setEndAfterMs(-1);
    QTimer::singleShot(100, [&] { w.player.endPlay(); });
    w.form->soundTimer1Timer();
    QCOMPARE(w.plays(), 1);
    const auto alarms = AlarmWorld::openAlarms();
    QCOMPARE(alarms.size(), 2);
    QStringList names;
    for (TfmMessage* alarm : alarms)
        names << alarm->Name();
    names.sort();
    QCOMPARE(names, QStringList({"three", "two"})); // the window made last (the oldest timer) was confirmed
    for (TfmMessage* alarm : alarms)
        QVERIFY(alarm->messageTimer->isActive());
    QVERIFY(w.form->Timers().empty());
}

void TestAlarm::timerDueDuringCycleStartsAgain() {
    AlarmWorld w;
    w.player.setEndAfterMs(20);
    w.setTimer("first", "0");
    w.form->AlarmTimerTimer();
    // While the first cycle pauses, a second timer runs out and the real timers take over.
    QTimer::singleShot(100, [&] {
        w.form->AlarmTimer->start();
        w.setTimer("second", "0");
    });
    w.form->soundTimer1Timer();
    QCOMPARE(AlarmWorld::openAlarms().size(), 2);
    QVERIFY(w.plays() >= 4); // the fresh cycle plays three times after the first play
}

void TestAlarm::noSoundFileGivesSilentWindows() {
    AlarmWorld w(false);
    w.setTimer("a", "0");
    w.form->AlarmTimerTimer();
    w.form->soundTimer1Timer();
    QCOMPARE(AlarmWorld::openAlarms().size(), 1);
    QVERIFY(w.player.takeCalls().isEmpty());
    QVERIFY(!w.form->L_bAlarmSound);
}

void TestAlarm::failingPlayIsRetriedEachTickUntilConfirmed() {
    AlarmWorld w;
    w.player.setFailPlay(true);
    w.setTimer("a", "0");
    w.form->AlarmTimerTimer();
    w.form->soundTimer1Timer();
    QVERIFY(w.form->L_bAlarmSound);
    QVERIFY(w.form->soundTimer1->isActive());
    w.form->soundTimer1Timer();
    QCOMPARE(w.plays(), 2);
    fmMessage->btn_ConfirmClick();
    w.form->soundTimer1Timer();
    QCOMPARE(w.plays(), 0);
}

// A player that cannot sound at all (its module refused) is said on screen, once however many
// alarms follow; the alarms still open.
void TestAlarm::silentPlayerIsSaidOnceOnScreen() {
    AlarmWorld w;
    w.player.setFailPlay(true);
    w.player.setUnavailable(
        QStringLiteral("알람 소리를 낼 수 없습니다: 모듈 폴더: 다른 사용자도 쓸 수 있습니다"));
    for (const char* name : {"a", "b"}) {
        w.setTimer(name, "0");
        w.form->AlarmTimerTimer();
        w.form->soundTimer1Timer();
        w.form->soundTimer1Timer();
    }
    QTest::qWait(50);
    QCOMPARE(AlarmWorld::openAlarms().size(), 2);
    QCOMPARE(MessageBoxes::takeShown().size(), 1);
}

void TestAlarm::idleTickOnlyRearms() {
    AlarmWorld w;
    w.form->soundTimer1Timer();
    QVERIFY(w.player.takeCalls().isEmpty());
    QVERIFY(AlarmWorld::openAlarms().isEmpty());
    QVERIFY(w.form->soundTimer1->isActive());
}

void TestAlarm::reminderWithUnpaidTuition() {
    AlarmWorld w(true,
                 {"insert into TB_PaymentSet(PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_STATE) values(1, 'a', 5, "
                  "100, 1)"});
    w.form = std::make_unique<TForm1>(&w.player); // the check runs at start-up
    QVERIFY(w.form->NonPayTimer->isActive());
    w.player.setEndAfterMs(20);
    w.form->NonPayTimerTimer();
    QVERIFY(!w.form->NonPayTimer->isActive());
    QCOMPARE(AlarmWorld::openAlarms().size(), 1);
    QCOMPARE(fmMessage->lb_Name->text(), QStringLiteral("1명"));
    QCOMPARE(fmMessage->Label1->text(), QStringLiteral("미수납 내역이 존재합니다."));
    QCOMPARE(fmMessage->No(), 0);
    QCOMPARE(w.plays(), 1);
    QVERIFY(!w.form->L_bAlarmSound);
}

// The count in the name's place, the first names under the text (as many as fit), and a way to
// the collection window, which opens on the unpaid students.
void TestAlarm::reminderSaysWhoAndLeadsToThem() {
    QStringList setup;
    const QStringList names{"박지호", "김민준", "이서연", "최하늘", "정우진", "한소율", "오지안",
                            "윤도현", "장하은", "임서준", "강예린", "조은우", "신유나", "권태윤"};
    for (int i = 0; i < names.size(); ++i)
        setup << QStringLiteral("insert into TB_PaymentSet(PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_STATE) "
                                "values(%1, '%2', %3, 100000, 1)")
                     .arg(i + 1)
                     .arg(names[i])
                     .arg(i + 1);
    setup << "insert into TB_PaymentSet(PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_LASTPAYMONTH, PS_STATE) "
             "values(99, '남궁민재', 1, 100000, '202403', 1)"; // paid
    AlarmWorld w(false, setup);
    w.form = std::make_unique<TForm1>(&w.player);
    QVERIFY(w.form->NonPayTimer->isActive());
    w.form->NonPayTimerTimer();
    QCOMPARE(AlarmWorld::openAlarms().size(), 1);
    TfmMessage* reminder = fmMessage;
    QCOMPARE(reminder->lb_Name->text(), QStringLiteral("14명"));
    QCOMPARE(reminder->Label1->text(), QStringLiteral("미수납 내역이 존재합니다."));
    auto* detail = reminder->findChild<QLabel*>("lb_Detail");
    QVERIFY(detail && detail->isVisible());
    const QString line = detail->text();
    QVERIFY2(line.startsWith(QStringLiteral("박지호, 김민준, 이서연")), qPrintable(line));
    QVERIFY2(line.endsWith(QStringLiteral(" …")), qPrintable(line));
    QVERIFY(!line.contains(QStringLiteral("남궁민재")));
    QVERIFY(detail->fontMetrics().horizontalAdvance(line) <= detail->width());
    QVERIFY(detail->geometry().top() > reminder->lb_Name->geometry().top());
    QVERIFY(detail->geometry().bottom() < reminder->btn_Confirm->y());
    auto* open = reminder->findChild<QPushButton*>("btn_Detail");
    QVERIFY(open && open->isVisible());
    QCOMPARE(open->text(), QStringLiteral("수납처리"));
    QVERIFY(!open->geometry().intersects(reminder->btn_Confirm->geometry()));
    QVERIFY(reminder->rect().contains(open->geometry()));
    reminder->grab().save(buildFolderFile("unpaid-reminder.png")); // for people to look at

    QString state;
    QStringList listed;
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (!fmPaymentProcess || !fmPaymentProcess->isVisible()) return;
        state = fmPaymentProcess->cmb_State->currentText();
        for (int row = 1; row < fmPaymentProcess->sg_list->RowCount(); ++row)
            listed << fmPaymentProcess->sg_list->Cells(1, row);
        fmPaymentProcess->close();
    });
    watch.start();
    QTest::mouseClick(open, Qt::LeftButton);
    QTRY_VERIFY(!state.isEmpty());
    watch.stop();
    QCOMPARE(state, QStringLiteral("미수납"));
    QCOMPARE(listed, names);
    QVERIFY(AlarmWorld::openAlarms().isEmpty());
    QVERIFY(!w.form->L_bAlarmSound);
}

void TestAlarm::noReminder_data() {
    QTest::addColumn<QStringList>("setup");
    QTest::newRow("all paid") << QStringList{"insert into TB_PaymentSet(PS_SEQ, PS_NAME, PS_DAY, PS_AMT, "
                                             "PS_LASTPAYMONTH, PS_STATE) values(1, 'a', 5, "
                                             "100, '202403', 1)"};
    QTest::newRow("database unreachable") << QStringList{"drop table TB_PaymentSet"};
}

void TestAlarm::noReminder() {
    QFETCH(QStringList, setup);
    AlarmWorld w(true, setup);
    QVERIFY(!w.form->NonPayTimer->isActive());
}

// Finding a timer due switches the alarm tick on: one already waiting keeps its time (starting it
// again would put the alarm a second later), and after each tick the next one comes just behind
// the countdown's next pass.
void TestAlarm::alarmTickFollowsTheCountdown() {
    AlarmWorld w(false);
    w.setTimer("a", "0");
    w.form->AlarmTimer->start(1000);
    w.form->soundTimer1->start(300);
    QTest::qWait(50);
    w.form->AlarmTimerTimer();
    QVERIFY(w.form->soundTimer1->isActive());
    QVERIFY(w.form->soundTimer1->remainingTime() < 290);

    w.form->soundTimer1->stop();
    w.form->AlarmTimer->start(400); // the next countdown pass, as it stands during this tick
    w.form->soundTimer1Timer();
    QVERIFY(AlarmWorld::openAlarms().size() == 1);
    const int behind = w.form->soundTimer1->remainingTime() - w.form->AlarmTimer->remainingTime();
    QVERIFY2(behind >= 0 && behind <= 5, qPrintable(QString::number(behind)));
}

void TestAlarm::alarmDuringModalWindowIsConfirmed_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("byKey");
    for (const char* window :
         {"question", "notice", "collection", "payment report", "attendance report", "save dialog"}) {
        QTest::addRow("%s, click", window) << QString::fromLatin1(window) << false;
        QTest::addRow("%s, Enter", window) << QString::fromLatin1(window) << true;
    }
}

// An alarm that comes while a modal window waits takes its "확인" at once, stays clear of a small
// waiting window, and leaves the modal window waiting as before.
void TestAlarm::alarmDuringModalWindowIsConfirmed() {
    QFETCH(QString, window);
    QFETCH(bool, byKey);
    AlarmWorld w;
    w.player.setEndAfterMs(1500); // an alarm that cannot be confirmed plays out three times
    MessageBoxes::stopScript();
    w.setTimer("a", "0");
    QPointer<QWidget> modal;
    bool modalOpened = false;
    bool smallModal = false;
    bool confirmed = false;
    bool silencedAtOnce = false;
    bool clearOfModal = false;
    bool stillModal = false;
    // Windows fill their lists before they show, handling events meanwhile: wait for the window.
    QTimer whenOpen;
    whenOpen.setInterval(10);
    // The alarm window takes its confirmation once it is up and has the keyboard, which a busy
    // modal window (the file dialog reads its folder) can hold up for a while.
    QTimer whenAlarm;
    whenAlarm.setInterval(10);
    connect(&whenAlarm, &QTimer::timeout, this, [&] {
        const QPointer<TfmMessage> alarm = fmMessage.data();
        if (!alarm || !alarm->isVisible() || !alarm->isActiveWindow() || !modal) return;
        whenAlarm.stop();
        clearOfModal = !alarm->frameGeometry().intersects(modal->frameGeometry());
        confirmAsOperator(alarm, byKey);
        confirmed = !alarm || !alarm->isVisible();
        silencedAtOnce = !w.player.playing();
    });
    connect(&whenOpen, &QTimer::timeout, this, [&] {
        modal = QApplication::activeModalWidget();
        if (!modal) return;
        whenOpen.stop();
        modalOpened = true;
        smallModal = qobject_cast<QMessageBox*>(modal) != nullptr;
        whenAlarm.start();
        w.form->AlarmTimerTimer();
        w.form->soundTimer1Timer();
        whenAlarm.stop();
        // Checked after the modal window is closed: a failed check must not leave it waiting.
        stillModal = modal && modal->isVisible() && QApplication::activeModalWidget() == modal.data();
        if (modal) modal->close();
    });
    whenOpen.start();
    openModalWindow(window, w.form.get());
    MessageBoxes::startScript();
    QVERIFY(modalOpened);
    QVERIFY(stillModal);
    QVERIFY(confirmed);
    QVERIFY(silencedAtOnce);
    QCOMPARE(w.plays(), 1);
    if (smallModal) QVERIFY(clearOfModal);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(AlarmWorld::openAlarms().isEmpty());
}

// Runs last: the exit command asks the application to quit.
void TestAlarm::exitDuringSoundCycle() {
    AlarmWorld w;
    w.setTimer("a", "0");
    w.setTimer("b", "30");
    w.form->AlarmTimerTimer();
    QTimer::singleShot(50, [&] { w.form->mn_trayCloseClick(); });
    w.form->soundTimer1Timer(); // the play never ends by itself: only the exit ends the wait
    QCOMPARE(w.plays(), 1);
    QVERIFY(w.form->Timers().empty());
    QVERIFY(!w.form->soundTimer1->isActive());
    QCOMPARE(w.world.rows("select TE_NAME, TE_ENABLE from TB_TimerEvent order by TE_Seq"),
             QStringList({"a|1", "b|1"}));
}

QTEST_MAIN(TestAlarm)
#include "tst_alarm.moc"
