#include "ScriptedPlayer.h"
#include "TestSupport.h"
#include "TrayWindows.h"

#include "app/uMain.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/SaveDialog.h"
#include "grid/TAdvStringGrid.h"
#include "report/uNoticeReport.h"
#include "report/uReport.h"
#include "statistics/uStatistics.h"
#include "tuition/uPaymentProcess.h"
#include "tuition/uPaymentReport.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>

// Keys never act alone: Enter and Space in an edit, a date picker or a list press no button of the
// window, so nothing is asked, saved or stored that the operator did not choose. And a name pasted
// from elsewhere is kept as one line, whole.

namespace {

// Pastes a name where a name is typed and stores it; gives what was stored.
using NamePaste = std::function<QString(TestWorld& world, ScriptedPlayer& player, const QString& text)>;

void pasteInto(QLineEdit* edit, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    edit->selectAll();
    edit->paste();
}

QString pasteTimerName(TestWorld& world, ScriptedPlayer& player, const QString& text) {
    TForm1 form(&player);
    pasteInto(form.ed_name, text);
    form.ed_mm->setText(QStringLiteral("30"));
    form.btn_SettingClick();
    return world.rows("select TE_NAME from TB_TimerEvent order by TE_Seq desc").value(0);
}

QString pasteNewStudent(TestWorld& world, ScriptedPlayer&, const QString& text) {
    TfmPaymentProcess form;
    pasteInto(form.ed_Addname, text);
    form.ed_PayAmt->setText(QStringLiteral("1000"));
    form.btn_Setting->click();
    return world.rows("select PS_NAME from TB_PaymentSet order by PS_SEQ desc").value(0);
}

// A correction typed into the list's name cell, committed with Enter; the cell shows what is stored.
QString pasteIntoListName(TestWorld& world, ScriptedPlayer&, const QString& text) {
    TfmPaymentProcess form;
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) return QStringLiteral("<window not active>");
    const int nameCol = 1;
    form.sg_list->setCurrentCell(0, nameCol);
    form.sg_list->edit(form.sg_list->model()->index(0, nameCol));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!editor || !form.sg_list->isAncestorOf(editor)) return QStringLiteral("<no editor>");
    pasteInto(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the list commits after the key
    const QString stored = world.rows("select PS_NAME from TB_PaymentSet where PS_SEQ = 1").value(0);
    return form.sg_list->Cells(nameCol, 1) == stored ? stored : QStringLiteral("<shown otherwise>");
}

struct WindowKind {
    const char* title;
    WindowMaker make;
    QStringList fields;
};

// Every row of the list checked, so that any button acting on checked rows would act.
void checkEveryRow(QWidget* window) {
    for (auto* grid : window->findChildren<TAdvStringGrid*>())
        if (grid->HasCheckBox(0, 0)) clickHeaderCheckBox(grid);
}

// Puts the focus where the operator would: a calendar is opened first, a list stands on a text
// cell of its first row.
QWidget* focusOn(QWidget* window, QWidget* field) {
    if (auto* report = qobject_cast<TfmPaymentReport*>(window); report && field == report->MonthCalendar1)
        report->ed_PayMonthBtn->trigger();
    if (auto* grid = qobject_cast<TAdvStringGrid*>(field)) grid->setCurrentCell(0, 1);
    field->setFocus();
    return QApplication::focusWidget();
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void everyTrayWindowIsHere();
    void noDefaultButtons_data();
    void noDefaultButtons();
    void keysPressNoButton_data();
    void keysPressNoButton();
    void enterSearchesAttendanceByName();
    void tabLeavesTheList_data();
    void tabFollowsTheScreen_data();
    void tabFollowsTheScreen();
    void tabLeavesTheList();
    void pastedNamesAreOneLine_data();
    void pastedNamesAreOneLine();

private:
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<ScriptedSaveDialog> m_saveDialog;
    ScriptedPlayer m_player;

    QStringList storedData();
    QList<std::pair<const char*, WindowMaker>> windows();
};

void TestKeyboard::init() {
    m_world = std::make_unique<TestWorld>(); // 10 March 2024
    m_world->openDatabase();
    m_world->exec("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_STATE, PS_LASTPAYMONTH, "
                  "PS_LASTPAYDAY) values (1, '김민수', 5, 150000, 1, '202403', '20240305')");
    m_world->exec("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_STATE) "
                  "values (2, '이영희', 8, 30000, 1)");
    m_world->exec("insert into TB_MonthPaymentList values ('202403', 1, 1, '20240305', 1, 150000)");
    m_world->exec("insert into TB_TimerEvent values ('20240310', 1, '김민수', '20240310080000', "
                  "'20240310083000', 1)");
    m_world->exec("insert into TB_TimerEvent values ('20240310', 2, '이영희', '20240310081000', "
                  "'20240310090000', 1)");
    m_world->exec(
        "insert into TB_Notice (NT_EVENTID, NT_KIND, NT_DATE, NT_OCCURRED, NT_NAME, NT_PHONE, NT_STATE, "
        "NT_ATTEMPTS, NT_QUEUED, NT_NEXTTRY, NT_ERROR) values ('arrival:20240310:1:1', 'arrival', "
        "'20240310', '2024-03-10T09:00:00+09:00', '김민수', '01012345678', '실패', 1, "
        "'20240310090000', '20240310090000', 'gateway down')");
    m_saveDialog = std::make_unique<ScriptedSaveDialog>();
    SaveDialog::queueFileName(m_world->path("pressed.xlsx"));
    for (int i = 0; i < 3; ++i)
        MessageBoxes::queueAnswer(true);
}

void TestKeyboard::cleanup() {
    m_saveDialog.reset();
    m_world.reset();
}

QStringList TestKeyboard::storedData() {
    return m_world->rows("select * from TB_PaymentSet order by PS_SEQ") +
           m_world->rows("select * from TB_MonthPaymentList order by MP_MONTH, MP_SEQ") +
           m_world->rows("select * from TB_TimerEvent order by TE_DATE, TE_Seq") +
           m_world->rows("select * from TB_Notice order by NT_EVENTID");
}

QList<std::pair<const char*, WindowMaker>> TestKeyboard::windows() {
    return {{"main window", [this] { return new TForm1(&m_player); }},
            {"collection", [] { return new TfmPaymentProcess; }},
            {"payment report", [] { return new TfmPaymentReport; }},
            {"attendance report", [] { return new TfmReport; }},
            {"statistics", [] { return new TfmStatistics; }},
            {"notice log", [] { return new TfmNoticeReport; }}};
}

void TestKeyboard::everyTrayWindowIsHere() {
    QList<WindowMaker> tested;
    for (const auto& window : windows())
        tested << window.second;
    TForm1 form(&m_player);
    const QStringList missing = trayWindowsMissing(form, tested);
    QVERIFY2(missing.isEmpty(), qPrintable("not pressed keys on: " + missing.join(", ")));
}

void TestKeyboard::noDefaultButtons_data() {
    QTest::addColumn<WindowMaker>("make");
    for (const auto& [row, make] : windows())
        QTest::newRow(row) << make;
}

// Qt picks a default among auto-default buttons when a dialog shows and whenever one gets the
// focus; with none of them auto-default there is nothing to pick.
void TestKeyboard::noDefaultButtons() {
    QFETCH(WindowMaker, make);
    std::unique_ptr<QWidget> window(make());
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const auto buttons = window->findChildren<QPushButton*>();
    QVERIFY(!buttons.isEmpty());
    for (QPushButton* button : buttons) {
        button->setFocus(); // an auto-default button becomes the default when focused
        QVERIFY2(!button->autoDefault() && !button->isDefault(), qPrintable(button->objectName()));
    }
}

void TestKeyboard::keysPressNoButton_data() {
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    const WindowKind kinds[] = {
        {"collection",
         [] { return new TfmPaymentProcess; },
         {"ed_Addname", "ed_PayDay", "ed_PayAmt", "ed_Phone1", "ed_Phone2", "ed_name", "cmb_State",
          "sg_list"}},
        {"payment report",
         [] { return new TfmPaymentReport; },
         {"ed_PayMonth", "ed_name", "MonthCalendar1", "sg_list"}},
        {"attendance report",
         [] { return new TfmReport; },
         {"dt_FromDate", "dt_ToDate", "ed_SearchName", "sg_EmployeeList"}},
        {"statistics", [] { return new TfmStatistics; }, {"ed_Year", "tab_Charts"}},
        // The period's fields show on the attendance tab only.
        {"statistics, attendance",
         [] {
             auto* window = new TfmStatistics;
             window->tab_Charts->setCurrentIndex(1);
             return window;
         },
         {"dt_FromDate", "dt_ToDate"}},
        // (Enter in its test number's field sends the test message, as its button does.)
        {"notice log", [] { return new TfmNoticeReport; }, {"dt_Date", "sg_NoticeList"}},
    };
    const std::pair<const char*, int> keys[] = {
        {"Return", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}};
    for (const WindowKind& kind : kinds)
        for (const QString& field : kind.fields)
            for (const auto& [keyName, key] : keys)
                QTest::addRow("%s, %s, %s", kind.title, qPrintable(field), keyName)
                    << kind.make << field << key;
}

void TestKeyboard::keysPressNoButton() {
    QFETCH(WindowMaker, make);
    QFETCH(QString, field);
    QFETCH(int, key);
    std::unique_ptr<QWidget> window(make());
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    checkEveryRow(window.get());
    QStringList pressed;
    for (QPushButton* button : window->findChildren<QPushButton*>())
        connect(button, &QPushButton::clicked, this, [&pressed, button] { pressed << button->objectName(); });
    QWidget* target = window->findChild<QWidget*>(field);
    QVERIFY(target);
    QWidget* focused = focusOn(window.get(), target);
    QVERIFY(focused == target || target->isAncestorOf(focused));
    const QStringList before = storedData();

    QTest::keyClick(focused, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCoreApplication::processEvents();

    QVERIFY2(pressed.isEmpty(), qPrintable("pressed: " + pressed.join(", ")));
    QCOMPARE(MessageBoxes::takeShown().size(), 0);
    QCOMPARE(SaveDialog::takeRequests().size(), 0);
    QVERIFY(window->isVisible());
    QCOMPARE(storedData(), before);
}

void TestKeyboard::tabLeavesTheList_data() {
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<QString>("list");
    QTest::newRow("main window") << WindowMaker([this] { return new TForm1(&m_player); }) << "sg_list";
    QTest::newRow("collection") << WindowMaker([] { return new TfmPaymentProcess; }) << "sg_list";
    QTest::newRow("payment report") << WindowMaker([] { return new TfmPaymentReport; }) << "sg_list";
    QTest::newRow("attendance report") << WindowMaker([] { return new TfmReport; }) << "sg_EmployeeList";
    QTest::newRow("notice log") << WindowMaker([] { return new TfmNoticeReport; }) << "sg_NoticeList";
}

// Tab in a list with rows goes on to the window's next control, Shift+Tab back to the one before,
// rather than walking the list's cells.
void TestKeyboard::tabLeavesTheList() {
    QFETCH(WindowMaker, make);
    QFETCH(QString, list);
    std::unique_ptr<QWidget> window(make());
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto* grid = window->findChild<TAdvStringGrid*>(list);
    QVERIFY(grid);
    QVERIFY(grid->RowCount() > 1);
    for (const auto modifier : {Qt::NoModifier, Qt::ShiftModifier}) {
        QCOMPARE(focusOn(window.get(), grid), grid);
        const int column = grid->CurrentCol();
        QTest::keyClick(grid, Qt::Key_Tab, modifier);
        QWidget* next = QApplication::focusWidget();
        QVERIFY2(next && next != grid && !grid->isAncestorOf(next),
                 qPrintable(next ? next->objectName() : QStringLiteral("nothing")));
        QCOMPARE(grid->CurrentCol(), column);
    }
}

void TestKeyboard::tabFollowsTheScreen_data() {
    tabLeavesTheList_data();
    QTest::newRow("statistics") << WindowMaker([] { return new TfmStatistics; }) << QString();
}

// Tab walks a window's controls as they are read, from the top left control the window opens on:
// row by row from the top, each row from the left; a control below the one before starts a new row.
void TestKeyboard::tabFollowsTheScreen() {
    QFETCH(WindowMaker, make);
    std::unique_ptr<QWidget> window(make());
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QWidget* opened = QApplication::focusWidget();
    QWidget* first = window->nextInFocusChain();
    while (first != window.get() && !(first->isVisible() && first->focusPolicy() & Qt::TabFocus))
        first = first->nextInFocusChain();
    first->setFocus();
    QList<QWidget*> walked{QApplication::focusWidget()};
    for (int step = 0; step < 40; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == walked.first()) break;
        walked << QApplication::focusWidget();
    }
    const auto place = [&window](QWidget* widget) {
        return QRect(widget->mapTo(window.get(), QPoint()), widget->size());
    };
    // The round read from the control at the top left.
    const auto topLeft = std::min_element(walked.begin(), walked.end(), [&place](QWidget* a, QWidget* b) {
        return std::make_pair(place(a).top(), place(a).left()) <
               std::make_pair(place(b).top(), place(b).left());
    });
    std::rotate(walked.begin(), topLeft, walked.end());
    QCOMPARE(opened, walked.first()); // where the window starts
    QStringList order;
    for (QWidget* widget : walked)
        order << widget->objectName();
    for (int i = 1; i < walked.size(); ++i) {
        const QRect before = place(walked[i - 1]), now = place(walked[i]);
        const bool sameRow = now.top() < before.bottom() && before.top() < now.bottom();
        const bool readOn = sameRow ? now.left() > before.left() : now.top() >= before.center().y();
        QVERIFY2(readOn, qPrintable(order.join(" → ")));
    }
}

// Enter in the name field searches with what it holds, as every change of its text does.
void TestKeyboard::enterSearchesAttendanceByName() {
    TfmReport form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.sg_EmployeeList->RowCount(), 3);
    form.ed_SearchName->setText(QStringLiteral("영희")); // set, not typed: no search yet
    QCOMPARE(form.sg_EmployeeList->RowCount(), 3);
    QTest::keyClick(form.ed_SearchName, Qt::Key_Return);
    QCOMPARE(form.sg_EmployeeList->RowCount(), 2);
    QCOMPARE(form.sg_EmployeeList->Cells(1, 1), QStringLiteral("이영희"));
    QCOMPARE(form.lb_SearchCount->text(), QStringLiteral("1"));
}

void TestKeyboard::pastedNamesAreOneLine_data() {
    QTest::addColumn<NamePaste>("paste");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    const std::pair<const char*, NamePaste> places[] = {{"timer name", pasteTimerName},
                                                        {"new student", pasteNewStudent},
                                                        {"list name cell", pasteIntoListName}};
    const std::pair<const char*, QString> breaks[] = {
        {"LF", "\n"}, {"CR LF", "\r\n"}, {"CR", "\r"}, {"line separator", QString(QChar(0x2028))}};
    for (const auto& [place, paste] : places)
        for (const auto& [breakName, lineBreak] : breaks)
            QTest::addRow("%s, %s", place, breakName)
                << paste << "김" + lineBreak + "민수" + lineBreak << QStringLiteral("김 민수 ");
    // Longer than an edit takes by default (32767): stored whole rather than cut unsaid.
    const QString longName(40000, QChar(u'가'));
    QTest::newRow("timer name, 40000 characters") << NamePaste(pasteTimerName) << longName << longName;
    QTest::newRow("new student, 40000 characters") << NamePaste(pasteNewStudent) << longName << longName;
}

void TestKeyboard::pastedNamesAreOneLine() {
    QFETCH(NamePaste, paste);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QCOMPARE(paste(*m_world, m_player, text), stored);
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
