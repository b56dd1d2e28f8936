// Names, alarm texts and other stored or typed values are shown as typed, never read as markup.
// A name like <img src="/dev/zero"> read as markup makes Qt read /dev/zero until memory runs out;
// under the address-space limit set here that ends the test at once instead of the machine.

#include "MainWindowWorld.h"
#include "TrayWindows.h"

#include "app/uMessage.h"
#include "dialogs/MessageBoxes.h"
#include "grid/TAdvStringGrid.h"
#include "report/uNoticeReport.h"
#include "report/uReport.h"
#include "tuition/uPaymentProcess.h"
#include "tuition/uPaymentReport.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <sys/resource.h>

namespace {

// A label left to guess reads text as markup whenever it looks like some.
bool readsAsMarkup(const QLabel* label) {
    return label->textFormat() == Qt::RichText ||
           (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// Text drawn as typed is as wide as the typed characters (on one line); markup drops its tags or
// entities.
void checkShownAsTyped(QLabel* label, const QString& typed) {
    QVERIFY(label);
    QCOMPARE(label->text(), typed);
    QVERIFY2(!readsAsMarkup(label), qPrintable(label->objectName()));
    if (!label->wordWrap())
        QVERIFY2(label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(typed),
                 qPrintable(QStringLiteral("%1 is drawn narrower than typed").arg(label->objectName())));
    QVERIFY(!label->grab().isNull());
}

QString quoted(const QString& value) {
    return QString(value).replace(QLatin1Char('\''), QStringLiteral("''"));
}

// The windows besides the main one whose lists show a name.
const QList<WindowMaker> listWindows = {[] { return new TfmPaymentProcess; },
                                        [] { return new TfmPaymentReport; }, [] { return new TfmReport; },
                                        [] { return new TfmNoticeReport; }};

} // namespace

class TestNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void alarmWindow_data();
    void alarmWindow();
    void cancelQuestion_data();
    void cancelQuestion();
    void everyTrayWindowWithAListIsHere();
    void listsAndReports_data();
    void listsAndReports();

private:
    static void names();
};

void TestNames::initTestCase() {
    const rlimit limit{rlim_t(4) << 30, rlim_t(4) << 30};
    QCOMPARE(setrlimit(RLIMIT_AS, &limit), 0);
}

void TestNames::names() {
    QTest::addColumn<QString>("name");
    QTest::newRow("bold") << "<b>굵게</b>";
    QTest::newRow("image of an endless file") << "<img src=\"/dev/zero\">";
    QTest::newRow("link") << "<a href='https://example.com'>링크</a>";
    QTest::newRow("entity") << "&lt;김&gt; &amp;";
    QTest::newRow("coloured") << "<font color=red>빨강</font>";
    QTest::newRow("heading") << "<h1>제목</h1>";
}

void TestNames::alarmWindow_data() {
    names();
}

// The name in the alarm window and the alarm text of Timer.ini, as they are stored.
void TestNames::alarmWindow() {
    QFETCH(QString, name);
    MainWindowWorld w;
    QFile ini(w.world.path("Timer.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[Message]\nAlarmMessage=%1 수업 끝\n").arg(name).toUtf8());
    ini.close();
    w.start();
    w.stopTicks();
    w.setTimer(name, "0");
    w.form->AlarmTimerTimer();
    w.form->soundTimer1Timer();
    TfmMessage* alarm = fmMessage;
    QVERIFY(alarm && alarm->isVisible());
    checkShownAsTyped(alarm->lb_Name, name);
    checkShownAsTyped(alarm->Label1, w.form->AlarmMessageText());
    QVERIFY(!alarm->grab().isNull());
    alarm->btn_ConfirmClick();
}

void TestNames::cancelQuestion_data() {
    names();
}

// The real question box, not the scripted one.
void TestNames::cancelQuestion() {
    QFETCH(QString, name);
    MainWindowWorld w;
    w.stopTicks();
    w.setTimer(name, "30");
    MessageBoxes::stopScript();
    bool asked = false;
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        asked = true;
        checkShownAsTyped(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")),
                          name + QStringLiteral("학생의 알람을 취소하시겠습니까?"));
        QVERIFY(!box->grab().isNull());
        box->reject();
    });
    w.form->sg_listButtonClick(4, 1);
    MessageBoxes::startScript();
    QVERIFY(asked);
    QCOMPARE(w.form->Timers().size(), size_t(1));
}

void TestNames::everyTrayWindowWithAListIsHere() {
    MainWindowWorld w;
    const QStringList missing = trayWindowsMissing(
        *w.form, listWindows + QList<WindowMaker>{[&w] { return new TForm1(&w.player); }}, hasList);
    QVERIFY2(missing.isEmpty(), qPrintable("lists not looked at: " + missing.join(", ")));
}

void TestNames::listsAndReports_data() {
    names();
}

// Every list that shows the name draws it without reading it (the timer list, the roster, both
// reports, the notice log).
void TestNames::listsAndReports() {
    QFETCH(QString, name);
    MainWindowWorld w(
        {QStringLiteral("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_PHONENUM1, PS_DAY, PS_AMT, "
                        "PS_LASTPAYMONTH, PS_LASTPAYDAY, PS_STATE) values (1, '%1', '%1', 5, "
                        "100000, '202403', '20240305', 1)")
             .arg(quoted(name)),
         QStringLiteral("insert into TB_MonthPaymentList (MP_MONTH, MP_SEQ, PS_SEQ, MP_PAYDAY, "
                        "MP_STATE, MP_AMT) values ('202403', 1, 1, '20240305', 1, 100000)"),
         QStringLiteral("insert into TB_TimerEvent values ('20240310', 1, '%1', '20240310080000', "
                        "'20240310090000', 1)")
             .arg(quoted(name)),
         QStringLiteral(
             "insert into TB_Notice (NT_EVENTID, NT_KIND, NT_DATE, NT_OCCURRED, NT_NAME, NT_PHONE, "
             "NT_STATE, NT_ATTEMPTS, NT_QUEUED, NT_NEXTTRY, NT_ERROR) values ('arrival:20240310:1:1', "
             "'arrival', '20240310', '2024-03-10T09:00:00+09:00', '%1', '01012345678', '발송', 1, "
             "'20240310090000', '20240310090000', '')")
             .arg(quoted(name))});
    w.stopTicks();
    w.setTimer(name, "30");
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QVERIFY(!w.form->grab().isNull());
    QCOMPARE(w.form->sg_list->Cells(0, 1), name);

    for (const WindowMaker& make : listWindows) {
        const std::unique_ptr<QWidget> window(make());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        bool listed = false;
        for (const TAdvStringGrid* grid : window->findChildren<TAdvStringGrid*>())
            for (int row = 1; row < grid->RowCount(); ++row)
                for (int col = 0; col < grid->ColCount(); ++col)
                    listed = listed || grid->Cells(col, row) == name;
        QVERIFY2(listed, qPrintable(window->objectName()));
        QVERIFY(!window->grab().isNull());
        window->hide();
    }
}

QTEST_MAIN(TestNames)
#include "tst_names.moc"
