/*
 * Opens each tray window over a database holding one row per list and checks what the Qt
 * accessibility layer reports. A window's accessible name must equal its title, every control a
 * user can reach must have a non-empty accessible name, and every label with text must read
 * exactly that text. The timer list must give its headers and cells through its table interface,
 * and the alarm window must expose its name, message and button. The helpers sort widgets into
 * reachable controls, leaving out parts Qt draws inside composites and views. windows() is the one
 * list the data-driven tests and the tray check share.
 */
#include "ScriptedPlayer.h"
#include "TestSupport.h"
#include "TrayWindows.h"

#include "app/uMain.h"
#include "app/uMessage.h"
#include "report/uNoticeReport.h"
#include "report/uReport.h"
#include "statistics/uStatistics.h"
#include "tuition/uPaymentProcess.h"
#include "tuition/uPaymentReport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>

// What a screen reader or an automation tool gets: names through the accessibility interface only
// (it never sees objectName), the timer list's rows through its table interface.

namespace {

// Inside these Qt draws its own parts; the widget itself carries the name.
bool insideComposite(const QWidget* w) {
    // Walks every ancestor, not only the direct parent, so a part nested at any depth is excluded,
    // such as the line edit inside a calendar's year spin box.
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QCalendarWidget*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QComboBox*>(p))
            return true;
    return false;
}

// A view's own parts (headers, scroll bars, the corner button), not the widgets in its cells.
bool partOfView(const QWidget* w) {
    // Walks up while keeping the child on the path. At the nearest item view, the widget is one of
    // the view's own parts unless the path enters through the viewport, where cell widgets live. A
    // check box in a cell counts as a control; a scroll bar does not.
    for (const QWidget *child = w, *p = w->parentWidget(); p; child = p, p = p->parentWidget())
        if (const auto* view = qobject_cast<const QAbstractItemView*>(p)) return child != view->viewport();
    return false;
}

// What a user can reach: anything taking focus, buttons (the grids' cell buttons and the edits'
// trailing buttons too), lists and the calendar.
bool isControl(const QWidget* w) {
    // The exclusions run first, so a combo box's inner line edit is not counted even though it
    // takes tab focus.
    if (insideComposite(w) || partOfView(w)) return false;
    // Bit test: StrongFocus and TabFocus include the TabFocus bit, while ClickFocus and NoFocus do
    // not. Buttons, views and calendars count even without any focus policy.
    return (w->focusPolicy() & Qt::TabFocus) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QCalendarWidget*>(w);
}

QString described(const QWidget* w) {
    // Falls back to the class name so a failure message still names something when the widget has
    // no objectName.
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

QString accessibleName(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    // A missing interface gives an empty string, which the callers report as unnamed or misread.
    return face ? face->text(QAccessible::Name) : QString();
}

// The interface of the given role and name under a window, found as a tool walks the tree.
QAccessibleInterface* findAccessible(QAccessibleInterface* from, QAccessible::Role role,
                                     const QString& name) {
    // Depth-first: the node itself is checked before its children, and the first match found is
    // returned.
    if (from->role() == role && from->text(QAccessible::Name) == name) return from;
    for (int i = 0; i < from->childCount(); ++i)
        if (QAccessibleInterface* found = findAccessible(from->child(i), role, name)) return found;
    return nullptr;
}

QStringList rowTexts(QAccessibleTableInterface* table, int row) {
    QStringList texts;
    // Reads every column. The caller keeps only the first five, so extra columns do not fail the
    // comparison.
    for (int col = 0; col < table->columnCount(); ++col)
        texts << table->cellAt(row, col)->text(QAccessible::Name);
    return texts;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void everyTrayWindowIsHere();
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void labelsReadWhatTheyShow_data();
    void labelsReadWhatTheyShow();
    void timerListRowsReadable();
    void alarmWindowReadable();

private:
    // Rebuilt by init before each test function and dropped by cleanup, so each test sees only the
    // rows init inserts.
    std::unique_ptr<TestWorld> m_world;
    // Handed to TForm1 through a lambda capturing this, so it must outlive every main window made
    // here.
    ScriptedPlayer m_player;

    // One entry per window: the data-row tag, the factory, and the title expected as the window's
    // accessible name.
    struct Window {
        const char* row;
        WindowMaker make;
        QString title;
    };
    QList<Window> windows();
};

void TestAccessibility::init() {
    m_world = std::make_unique<TestWorld>();
    m_world->openDatabase();
    // One row in every list, so the lists show their check boxes and buttons.
    m_world->exec("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_STATE) "
                  "values (1, '김민수', 10, 150000, 1)");
    m_world->exec("insert into TB_MonthPaymentList values ('202403', 1, 1, '20240305', 1, 150000)");
    m_world->exec("insert into TB_TimerEvent values ('20240310', 1, '김민수', '20240310080000', "
                  "'20240310083000', 1)");
    m_world->exec(
        "insert into TB_Notice (NT_EVENTID, NT_KIND, NT_DATE, NT_OCCURRED, NT_NAME, NT_PHONE, NT_STATE, "
        "NT_ATTEMPTS, NT_QUEUED, NT_NEXTTRY, NT_ERROR) values ('arrival:20240310:1:1', 'arrival', "
        "'20240310', '2024-03-10T09:00:00+09:00', '김민수', '01012345678', '실패', 1, "
        "'20240310090000', '20240310090000', 'gateway down')");
}

void TestAccessibility::cleanup() {
    m_world.reset();
}

QList<TestAccessibility::Window> TestAccessibility::windows() {
    return {{"main window", [this] { return new TForm1(&m_player); }, "타이머"},
            {"alarm window", [] { return new TfmMessage; }, "알람 메시지"},
            {"collection", [] { return new TfmPaymentProcess; }, "수납처리"},
            {"payment report", [] { return new TfmPaymentReport; }, "수납현황보고서"},
            {"attendance report", [] { return new TfmReport; }, "보고서"},
            {"statistics", [] { return new TfmStatistics; }, "통계"},
            {"notice log", [] { return new TfmNoticeReport; }, "알림기록"}};
}

void TestAccessibility::everyTrayWindowIsHere() {
    QList<WindowMaker> tested;
    for (const Window& window : windows())
        tested << window.make;
    // The test passes only when trayWindowsMissing returns an empty list for these factories.
    TForm1 form(&m_player);
    const QStringList missing = trayWindowsMissing(form, tested);
    QVERIFY2(missing.isEmpty(), qPrintable("not looked at: " + missing.join(", ")));
}

void TestAccessibility::everyControlIsNamed_data() {
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<QString>("title");
    for (const Window& window : windows())
        QTest::newRow(window.row) << window.make << window.title;
}

void TestAccessibility::everyControlIsNamed() {
    QFETCH(WindowMaker, make);
    QFETCH(QString, title);
    // Owning the window means it is deleted even when a QVERIFY fails and returns early.
    std::unique_ptr<QWidget> window(make());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(accessibleName(window.get()), title);

    QStringList unnamed;
    int controls = 0;
    // findChildren is recursive, so controls nested in frames and tabs are checked too.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!isControl(w)) continue;
        ++controls;
        if (accessibleName(w).trimmed().isEmpty()) unnamed << described(w);
    }
    // Stops a vacuous pass if the filters were to drop every widget.
    QVERIFY(controls > 0);
    QVERIFY2(unnamed.isEmpty(), qPrintable("without an accessible name: " + unnamed.join(", ")));
}

void TestAccessibility::labelsReadWhatTheyShow_data() {
    // Reuses the same rows. The title column is added but never fetched by labelsReadWhatTheyShow.
    everyControlIsNamed_data();
}

// A label showing a value (the number of rows found, a student's name) is read as that value,
// not as the caption beside it. The lists hold one row each, so the counts read "1".
void TestAccessibility::labelsReadWhatTheyShow() {
    QFETCH(WindowMaker, make);
    std::unique_ptr<QWidget> window(make());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QStringList misread;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        if (accessibleName(label) != label->text())
            misread << QStringLiteral("%1 shows \"%2\", reads \"%3\"")
                           .arg(described(label), label->text(), accessibleName(label));
    }
    QVERIFY2(misread.isEmpty(), qPrintable(misread.join("; ")));
    // Applies only to windows that have this label. With one row per list, the count reads "1".
    if (auto* count = window->findChild<QLabel*>("lb_SearchCount")) QCOMPARE(accessibleName(count), "1");
}

void TestAccessibility::timerListRowsReadable() {
    TForm1 form(&m_player);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Sets two timers: 60 minutes, expected as end 10:00 and remaining 01:00:00, and 90 minutes,
    // expected as end 10:30 and remaining 01:30:00.
    for (const auto& [name, minutes] : {std::pair{"김민수", "60"}, std::pair{"이영희", "90"}}) {
        form.ed_name->setText(name);
        form.ed_mm->setText(minutes);
        form.btn_SettingClick();
    }

    // Found by role and name from the window's interface, as a tool would find it, not through the
    // widget pointer.
    QAccessibleInterface* list =
        findAccessible(QAccessible::queryAccessibleInterface(&form), QAccessible::Table, "알람 목록");
    QVERIFY(list);
    QAccessibleTableInterface* table = list->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QStringList headers;
    // Only the first five columns are compared; any later column is not checked.
    for (int col = 0; col < 5; ++col)
        headers << table->columnDescription(col);
    QCOMPARE(headers, QStringList({"이름", "시작시간", "종료시간", "알람남은시간", "알람취소"}));
    QCOMPARE(rowTexts(table, 0).mid(0, 5), QStringList({"김민수", "09:00", "10:00", "01:00:00", "취소"}));
    QCOMPARE(rowTexts(table, 1).mid(0, 5), QStringList({"이영희", "09:00", "10:30", "01:30:00", "취소"}));
}

void TestAccessibility::alarmWindowReadable() {
    TfmMessage window;
    window.SetName(QStringLiteral("김민수"));
    window.SetAlarmMessage(QStringLiteral("수업 끝"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&window);
    // The name and the message must each appear as static text under the window.
    QVERIFY(findAccessible(face, QAccessible::StaticText, "김민수"));
    QVERIFY(findAccessible(face, QAccessible::StaticText, "수업 끝"));
    QVERIFY(findAccessible(face, QAccessible::Button, "확인"));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
