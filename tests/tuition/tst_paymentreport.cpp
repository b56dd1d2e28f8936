/*
 * Qt Test cases for the payment report form TfmPaymentReport. Each test builds a TestWorld with an
 * open database and seeds students into TB_PaymentSet and payments into TB_MonthPaymentList with
 * raw SQL. It then constructs the form and checks the grid, the statements the form sent, the
 * message boxes it showed and the database rows left afterwards. The form searches when it is
 * built, on each key typed in the name field and on a day chosen in the calendar, so tests drain
 * w.takeStatements() just before the action they measure. Answers to questions and save file names
 * are queued before the click, and shown boxes are collected after it.
 */
#include "TestSupport.h"

#include "data/uDBFunction.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/SaveDialog.h"
#include "grid/CountedListPanel.h"
#include "grid/TAdvStringGrid.h"
#include "tuition/uPaymentReport.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

namespace {

// Grid column indexes. Column 0 holds the check box, so the enum starts at 1. ColStudent and
// ColPayment are the zero-width key columns holding PS_SEQ and MP_SEQ, as the listed rows show.
enum { ColMonth = 1, ColName, ColPayDay, ColAmount, ColPhone1, ColPhone2, ColStudent, ColPayment };

// Expected header row of ExportTable. Cell 0 gives the header check state, "N" until the header
// box is clicked and "Y" after it; the two key columns have no caption.
const QStringList header = {"N", "수납월", "이름", "수납일", "수납금액", "전화번호1", "전화번호2", "", ""};
// Nine empty cells: the single row a month without payments shows, with no check box and no total
// row.
const QStringList emptyRow(9);
const QString NothingChecked = QStringLiteral("수납취소 할 학생이 선택되지 않았습니다.");

void addStudent(TestWorld& w, int seq, const QString& name, int state = 1, const QString& phone1 = QString(),
                const QString& phone2 = QString()) {
    // Last pay month and day are fixed to 202403 and 20240305 so a cancel test can check that
    // deleting payments leaves them as they were.
    w.exec(QStringLiteral("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_PHONENUM1, PS_PHONENUM2, PS_DAY, "
                          "PS_AMT, PS_LASTPAYMONTH, PS_LASTPAYDAY, PS_STATE) "
                          "values (%1, '%2', '%3', '%4', 5, 100000, '202403', '20240305', %5)")
               .arg(seq)
               .arg(QString(name).replace("'", "''"), phone1, phone2)
               .arg(state));
}

// amount is placed as it is, so "NULL" leaves it empty.
void addPayment(TestWorld& w, const QString& month, int seq, int student, const QString& payDay,
                const QString& amount = QStringLiteral("100000")) {
    // MP_STATE is always 1, and the amount is left unquoted so it can be NULL or a literal such as
    // 1e19 that the database keeps as floating point.
    w.exec(QStringLiteral("insert into TB_MonthPaymentList (MP_MONTH, MP_SEQ, PS_SEQ, MP_PAYDAY, MP_STATE, "
                          "MP_AMT) values ('%1', %2, %3, '%4', 1, %5)")
               .arg(month)
               .arg(seq)
               .arg(student)
               .arg(payDay, amount));
}

// Reads one column from row 1 to the last row, skipping the header. The result therefore ends with
// the total row's cell, or with the cell of the single empty row, which is why expectations end
// with a total or "".
QStringList column(const TfmPaymentReport& form, int col) {
    QStringList cells;
    for (int row = 1; row < form.sg_list->RowCount(); ++row)
        cells << form.sg_list->Cells(col, row);
    return cells;
}

// Finds a row by its hidden payment key and returns -1 if none matches, so tests do not depend on
// the list's ordering by student, then payment.
int rowOfPayment(const TfmPaymentReport& form, const QString& seq) {
    for (int row = 1; row < form.sg_list->RowCount(); ++row)
        if (form.sg_list->Cells(ColPayment, row) == seq) return row;
    return -1;
}

void showAndWait(QWidget& form) {
    // Waits until the window is exposed so that clicks and geometry checks act on a visible,
    // laid-out form.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

// The calendar takes a day by Enter (or a double-click) on it.
void chooseDay(TfmPaymentReport& form, const QDate& day) {
    // Selecting the date alone only moves the selection. The Enter key on Qt's internal calendar
    // view activates the day, which is what the form reacts to.
    form.MonthCalendar1->setSelectedDate(day);
    auto* view = form.MonthCalendar1->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(view);
    QTest::keyClick(view, Qt::Key_Return);
}

// Drains the boxes recorded since the last call. Questions get their caption and a '|' in front,
// so the confirmation question reads "caption|text" while a plain message is its text alone.
QStringList shownTexts() {
    QStringList texts;
    for (const auto& box : MessageBoxes::takeShown())
        texts << (box.isQuestion ? box.caption + QLatin1Char('|') : QString()) + box.text;
    return texts;
}

} // namespace

// Each slot ending in _data feeds rows to the slot of the same name without that suffix.
class TestPaymentReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void componentsAndLayout();
    void executeShowsModallyOverItsOwnerAndDestroys();
    void statementText_data();
    void statementText();
    void monthWithoutPayments();
    void listShowsEveryPaymentOfTheMonth();
    void amountsAndTotal_data();
    void amountsAndTotal();
    void calendarChoosesTheMonth();
    void handTypedMonthIsTakenAsItIs();
    void nameFilterFollowsEachKey_data();
    void nameFilterFollowsEachKey();
    void headerCheckAndCounter();
    void cancelDeletesExactlyTheCheckedPayments();
    void cancelAnsweredNoDeletesNothing();
    void cancelWithdrawsThePaymentsWaitingNotices();
    void searchDuringLoadEndsOnLatestText();
    void destroyedDuringLoadOrQuestion();
    void exportWritesEveryCellAsWhatItHolds();
    void onlyCheckBoxesTakeInput();
};

void TestPaymentReport::componentsAndLayout() {
    // Besides widget names and sizes, this checks the starting values: the calendar selects
    // 2024-03-10, the month field shows March 2024, and fmPaymentReport points at the live form.
    TestWorld w;
    w.openDatabase();
    TfmPaymentReport form;
    showAndWait(form);
    QCOMPARE(form.windowTitle(), QStringLiteral("수납현황보고서"));
    QCOMPARE(form.size(), QSize(803, 578));
    QCOMPARE(fmPaymentReport, &form);

    // Each entry is the edit's name, its label's name and the text both share, as label text and
    // as the edit's accessible name.
    const QList<QStringList> fields = {{"ed_PayMonth", "Label2", "수납월"}, {"ed_name", "Label1", "이름"}};
    for (const QStringList& field : fields) {
        auto* edit = form.findChild<QLineEdit*>(field[0]);
        QVERIFY2(edit, qPrintable(field[0]));
        QCOMPARE(edit->accessibleName(), field[2]);
        auto* label = form.findChild<QLabel*>(field[1]);
        QVERIFY2(label, qPrintable(field[1]));
        QCOMPARE(label->text(), field[2]);
        QCOMPARE(label->buddy(), edit);
    }
    QCOMPARE(form.ed_PayMonth->width(), 169);
    QCOMPARE(form.ed_name->width(), 177);
    QVERIFY(!form.ed_PayMonth->isReadOnly());
    QCOMPARE(form.ed_PayMonth->text(), QStringLiteral("2024년 03월"));
    QCOMPARE(form.findChild<QFrame*>("Panel1")->height(), 65);
    const QList<QPair<QString, QString>> buttons = {
        {"btn_paycancel", "수납취소"}, {"btn_Excel", "엑셀"}, {"AdvGlowButton1", "닫기"}};
    for (const auto& [name, caption] : buttons) {
        auto* button = form.findChild<QPushButton*>(name);
        QVERIFY2(button, qPrintable(name));
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->size(), QSize(70, 20));
    }

    TAdvStringGrid* grid = form.findChild<TAdvStringGrid*>("sg_list");
    QVERIFY(grid);
    QCOMPARE(grid->ColCount(), 9);
    QCOMPARE(grid->ColWidths(0), 29);
    for (int col = 1; col < 7; ++col)
        QCOMPARE(grid->ColWidths(col), 100);
    QCOMPARE(grid->ColWidths(ColStudent), 0);
    QCOMPARE(grid->ColWidths(ColPayment), 0);
    // Only the header row is compared here: the form has already searched, and the database is
    // empty.
    QCOMPARE(grid->ExportTable().value(0), header);

    QCalendarWidget* calendar = form.findChild<QCalendarWidget*>("MonthCalendar1");
    QVERIFY(calendar);
    QCOMPARE(calendar->parentWidget(), &form);
    QCOMPARE(calendar->size(), QSize(218, 160));
    QVERIFY(calendar->isHidden());
    QCOMPARE(calendar->selectedDate(), QDate(2024, 3, 10));

    QWidget* panel = form.findChild<QWidget*>("pan_EmployeeList");
    QVERIFY(panel);
    QCOMPARE(grid->parentWidget(), panel);
    const QList<QPair<QString, QString>> counts = {
        {"lb_SearchCount1", "조회건수"}, {"lb_SearchCount", "0"}, {"lb_Count1", "건"}};
    for (const auto& [name, text] : counts) {
        auto* label = panel->findChild<QLabel*>(name);
        QVERIFY2(label, qPrintable(name));
        QCOMPARE(label->text(), text);
    }
    // The count figure is right-aligned and blue, between its two fixed labels.
    QVERIFY(form.lb_SearchCount->alignment() & Qt::AlignRight);
    QCOMPARE(form.lb_SearchCount->palette().color(QPalette::WindowText), QColor(Qt::blue));
    // The panel fills the height below the 65-pixel Panel1, and the grid keeps margins of 10 left,
    // 17 top, 20 right and 50 bottom. For example, at 1100x800 the panel is 735 high and the grid
    // 735 - 67 = 668. QTRY_COMPARE waits because the layout follows the resize through events.
    for (const QSize size : {QSize(803, 578), QSize(1100, 800), QSize(640, 420)}) {
        form.resize(size);
        QTRY_COMPARE(panel->height(), size.height() - 65);
        QCOMPARE(grid->geometry(), QRect(10, 17, panel->width() - 10 - 20, panel->height() - 17 - 50));
        // The count line keeps its distance to the bottom-left corner, under the list.
        QCOMPARE(form.lb_SearchCount1->x(), 10);
        QVERIFY(form.lb_SearchCount1->y() > grid->geometry().bottom());
        QVERIFY(form.lb_SearchCount1->geometry().bottom() < panel->height());
        // Equal distances to the panel bottom mean both labels sit at the same y.
        QCOMPARE(panel->height() - form.lb_SearchCount1->y(), panel->height() - form.lb_Count1->y());
        QVERIFY(form.lb_SearchCount->x() > form.lb_SearchCount1->geometry().right());
        QVERIFY(form.lb_Count1->x() > form.lb_SearchCount->geometry().right());
    }
}

void TestPaymentReport::executeShowsModallyOverItsOwnerAndDestroys() {
    TestWorld w;
    w.openDatabase();
    QWidget owner;
    owner.setGeometry(200, 150, 1200, 900);
    owner.show();
    QPointer<TfmPaymentReport> seen;
    bool modal = false;
    bool overOwner = false;
    // Execute runs a modal loop and does not return until the form closes. The checks therefore
    // run from a zero timer inside that loop, which then clicks AdvGlowButton1 to close it.
    QTimer::singleShot(0, this, [&] {
        seen = fmPaymentReport;
        modal = fmPaymentReport && fmPaymentReport->isModal() && fmPaymentReport->isVisible();
        overOwner = fmPaymentReport && fmPaymentReport->parentWidget() == &owner &&
                    fmPaymentReport->windowHandle()->transientParent() == owner.windowHandle();
        if (fmPaymentReport) QTest::mouseClick(fmPaymentReport->AdvGlowButton1, Qt::LeftButton);
    });
    TfmPaymentReport::Execute(&owner);
    QVERIFY(modal);
    // Qt centres a dialog over its parent (the small offscreen screen then clamps it).
    QVERIFY(overOwner);
    // The QPointer turns null once the form is deleted, so Execute destroys the form itself and
    // clears fmPaymentReport.
    QVERIFY(seen.isNull());
    QCOMPARE(fmPaymentReport, nullptr);
}

void TestPaymentReport::statementText_data() {
    // Expected statements, spaces included. A name adds a LIKE clause with single quotes doubled
    // and % escaped by a backslash under ESCAPE '\'; for example "5%" becomes '%5\%%'.
    const QString select = QStringLiteral(
        "select a.MP_MONTH,b.PS_NAME,a.MP_PAYDAY,a.MP_AMT,b.PS_PHONENUM1,b.PS_PHONENUM2,a.PS_SEQ,a.MP_SEQ "
        "from TB_MonthPaymentList a");
    const QString head = select + " Left Join TB_PaymentSet b " + " On(a.PS_SEQ = b.PS_SEQ) " +
                         " where a.MP_MONTH = '202403' ";
    const QString tail = QStringLiteral(" order by a.PS_SEQ,a.MP_SEQ");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("statement");
    QTest::newRow("whole month") << "" << head + tail;
    QTest::newRow("name") << "김" << head + " AND b.PS_NAME Like '%김%' ESCAPE '\\' " + tail;
    QTest::newRow("quote doubled") << "O'N" << head + " AND b.PS_NAME Like '%O''N%' ESCAPE '\\' " + tail;
    QTest::newRow("wildcard stands for itself")
        << "5%" << head + " AND b.PS_NAME Like '%5\\%%' ESCAPE '\\' " + tail;
}

void TestPaymentReport::statementText() {
    QFETCH(QString, name);
    QFETCH(QString, statement);
    TestWorld w;
    w.openDatabase();
    // Drains what opening the database sent, so for the whole month only the search made at
    // construction remains.
    w.takeStatements();
    TfmPaymentReport form;
    if (!name.isEmpty()) {
        // With a name, the construction search is drained as well. All but the last character are
        // set directly, and the test expects only the typed last character to search.
        w.takeStatements();
        form.ed_name->setText(name.chopped(1));
        typeAsOperator(form.ed_name, name.right(1));
    }
    QCOMPARE(w.takeStatements(), QStringList{statement});
}

// A February payment is not listed in March: there is one empty row, no check box on it, only the
// header box, and a count of 0.
void TestPaymentReport::monthWithoutPayments() {
    TestWorld w;
    w.openDatabase();
    addStudent(w, 1, "김철수");
    addPayment(w, "202402", 1, 1, "20240205");
    TfmPaymentReport form;
    QCOMPARE(form.sg_list->ExportTable(), Table({header, emptyRow}));
    QVERIFY(!form.sg_list->HasCheckBox(0, 1));
    QVERIFY(form.sg_list->HasCheckBox(0, 0));
    QCOMPARE(form.lb_SearchCount->text(), QStringLiteral("0"));
}

// The join is a left join, so a payment of a student number with no TB_PaymentSet row is listed
// with empty name and phones, and a student off the roster is still listed. Ordering by PS_SEQ
// puts student 1's payment 2 first. The amount 0 shows empty, and the total is 150,000 + 30,000 +
// 0 = 180,000.
void TestPaymentReport::listShowsEveryPaymentOfTheMonth() {
    TestWorld w;
    w.openDatabase();
    addStudent(w, 1, "김철수", 1, "010-1111-2222", "02-333-4444");
    addStudent(w, 2, "홍길동", 0, "010-5555-6666"); // removed from the roster
    addPayment(w, "202403", 1, 2, "20240305", "150000");
    addPayment(w, "202403", 2, 1, "20240306", "30000");
    addPayment(w, "202403", 3, 9, "20240307", "0"); // no such student
    addPayment(w, "202402", 1, 1, "20240205", "99999");
    TfmPaymentReport form;
    QCOMPARE(
        form.sg_list->ExportTable(),
        Table({header,
               {"N", "202403", "김철수", "2024-03-06", "30,000", "010-1111-2222", "02-333-4444", "1", "2"},
               {"N", "202403", "홍길동", "2024-03-05", "150,000", "010-5555-6666", "", "2", "1"},
               {"N", "202403", "", "2024-03-07", "", "", "", "9", "3"},
               {"", "합계", "", "", "180,000", "", "", "", ""}}));
    // The count of 3 leaves out the total row.
    QCOMPARE(form.lb_SearchCount->text(), QStringLiteral("3"));
}

// Rows give stored amounts, their shown text and the shown total. Zero and NULL show nothing and
// add nothing. The total in the 64-bit row is 2,147,483,648 + 2 x 9,223,372,036,854,775,807 =
// 18,446,744,075,857,035,262. A floating-point 1e19 shows as stored and stays out of the total,
// leaving 5.
void TestPaymentReport::amountsAndTotal_data() {
    QTest::addColumn<QStringList>("amounts");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("total");
    QTest::newRow("digit groups") << QStringList{"150000", "30000"} << QStringList{"150,000", "30,000"}
                                  << "180,000";
    QTest::newRow("zero shows nothing") << QStringList{"0"} << QStringList{""} << "";
    QTest::newRow("no amount counts as zero")
        << QStringList{"NULL", "1000"} << QStringList{"", "1,000"} << "1,000";
    QTest::newRow("below a thousand") << QStringList{"999"} << QStringList{"999"} << "999";
    QTest::newRow("total beyond 32 bits")
        << QStringList{"2000000000", "2000000000", "1"} << QStringList{"2,000,000,000", "2,000,000,000", "1"}
        << "4,000,000,001";
    // Amounts another program stored; the program itself stores none above 2,147,483,647.
    QTest::newRow("total beyond 64 bits")
        << QStringList{"2147483648", "9223372036854775807", "9223372036854775807"}
        << QStringList{"2,147,483,648", "9,223,372,036,854,775,807", "9,223,372,036,854,775,807"}
        << "18,446,744,075,857,035,262";
    QTest::newRow("negative amounts")
        << QStringList{"-9223372036854775807", "-9223372036854775807"}
        << QStringList{"-9,223,372,036,854,775,807", "-9,223,372,036,854,775,807"}
        << "-18,446,744,073,709,551,614";
    QTest::newRow("floating-point amount shows as stored")
        << QStringList{"1e19", "5"} << QStringList{"1.0e+19", "5"} << "5";
}

void TestPaymentReport::amountsAndTotal() {
    QFETCH(QStringList, amounts);
    QFETCH(QStringList, shown);
    QFETCH(QString, total);
    // Marks a row as beyond 32 bits when an amount's magnitude exceeds 2,147,483,647 or when it is
    // not a whole number other than NULL. For example, "1e19" fails toLongLong, so whole stays
    // false.
    const bool beyond32Bits = std::any_of(amounts.cbegin(), amounts.cend(), [](const QString& amount) {
        bool whole = false;
        return qAbs(amount.toLongLong(&whole)) > 2147483647 || (!whole && amount != "NULL");
    });
    // Such rows are skipped on the server, whose integer columns cannot hold the values.
    if (TestWorld::onServer() && beyond32Bits) QSKIP("the server's integer columns hold 32 bits");
    TestWorld w;
    w.openDatabase();
    addStudent(w, 1, "김철수");
    for (int i = 0; i < amounts.size(); ++i)
        addPayment(w, "202403", i + 1, 1, "20240305", amounts[i]);
    TfmPaymentReport form;
    // The last cell is the total row's amount.
    QCOMPARE(column(form, ColAmount), shown + QStringList{total});
    // The total label sits in the month column of the row right after the last payment, row
    // amounts.size() + 1.
    QCOMPARE(form.sg_list->Cells(ColMonth, amounts.size() + 1), QStringLiteral("합계"));
    QCOMPARE(form.lb_SearchCount->text(), QString::number(amounts.size()));
}

void TestPaymentReport::calendarChoosesTheMonth() {
    TestWorld w;
    w.openDatabase();
    addStudent(w, 1, "김철수");
    addPayment(w, "202403", 1, 1, "20240305");
    addPayment(w, "202403", 2, 1, "20240306");
    TfmPaymentReport form;
    showAndWait(form);
    QCOMPARE(form.lb_SearchCount->text(), QStringLiteral("2"));

    // The field's button opens the calendar under the field, right edges aligned, and closes it.
    auto* button = form.ed_PayMonth->findChild<QToolButton*>();
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(form.MonthCalendar1->isVisible());
    const QRect field(form.ed_PayMonth->mapTo(&form, QPoint(0, 0)), form.ed_PayMonth->size());
    QCOMPARE(form.MonthCalendar1->geometry().right(), field.right());
    QCOMPARE(form.MonthCalendar1->y(), field.bottom() + 1);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(form.MonthCalendar1->isHidden());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(form.MonthCalendar1->isVisible());

    // A month without payments after one with, and back.
    chooseDay(form, QDate(2024, 2, 20));
    QCOMPARE(form.ed_PayMonth->text(), QStringLiteral("2024년 02월"));
    QVERIFY(form.MonthCalendar1->isHidden());
    QCOMPARE(form.sg_list->ExportTable(), Table({header, emptyRow}));
    QCOMPARE(form.lb_SearchCount->text(), QStringLiteral("0"));

    chooseDay(form, QDate(2024, 3, 1));
    QCOMPARE(form.ed_PayMonth->text(), QStringLiteral("2024년 03월"));
    // The trailing empty cell belongs to the total row, whose key cells are empty.
    QCOMPARE(column(form, ColPayment), QStringList({"1", "2", ""}));
    QCOMPARE(form.lb_SearchCount->text(), QStringLiteral("2"));
}

// A hand-typed month does not search. The next name key puts the typed text verbatim into the
// WHERE clause, and '2024-04' matches no MP_MONTH of form 202404, so the list is empty.
void TestPaymentReport::handTypedMonthIsTakenAsItIs() {
    TestWorld w;
    w.openDatabase();
    addStudent(w, 1, "김철수");
    addPayment(w, "202404", 1, 1, "20240405");
    TfmPaymentReport form;
    w.takeStatements();
    form.ed_PayMonth->selectAll();
    QTest::keyClicks(form.ed_PayMonth, "2024-04");
    QVERIFY(w.takeStatements().isEmpty()); // typing in the month searches nothing

    typeAsOperator(form.ed_name, "김");
    const QStringList sent = w.takeStatements();
    QCOMPARE(sent.size(), 1);
    QVERIFY2(sent[0].contains(" where a.MP_MONTH = '2024-04' "), qPrintable(sent[0]));
    QCOMPARE(form.sg_list->ExportTable(), Table({header, emptyRow}));
    QCOMPARE(form.lb_SearchCount->text(), QStringLiteral("0"));
}

void TestPaymentReport::nameFilterFollowsEachKey_data() {
    // Six payments of 1,000 each; the sixth belongs to student 9, who has no TB_PaymentSet row, so
    // its name is empty and the filtered rows leave it out. The expected names show that % and _
    // match only themselves.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("nothing: every payment, the unknown student too")
        << "" << QStringList{"김철수", "홍길동", "김영희", "50%할인", "O'Neil", ""};
    QTest::newRow("김, removed students too") << "김" << QStringList{"김철수", "김영희"};
    QTest::newRow("two keys") << "김영" << QStringList{"김영희"};
    QTest::newRow("quote") << "O'N" << QStringList{"O'Neil"};
    QTest::newRow("percent is a character") << "0%" << QStringList{"50%할인"};
    QTest::newRow("underscore is a character") << "_" << QStringList{};
    QTest::newRow("no match") << "박" << QStringList{};
}

void TestPaymentReport::nameFilterFollowsEachKey() {
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    TestWorld w;
    w.openDatabase();
    addStudent(w, 1, "김철수");
    addStudent(w, 2, "홍길동");
    addStudent(w, 3, "김영희", 0);
    addStudent(w, 4, "50%할인");
    addStudent(w, 5, "O'Neil");
    for (int seq = 1; seq <= 6; ++seq)
        addPayment(w, "202403", seq, seq == 6 ? 9 : seq, "20240305", "1000");
    TfmPaymentReport form;
    w.takeStatements();
    // Log lines are captured so that an unchanged log shows that no statement failed while typing.
    const QStringList logged = w.logLines();
    typeAsOperator(form.ed_name, typed);
    QCOMPARE(w.takeStatements().size(), typed.size()); // one search per key
    // Matching names are followed by the total row's empty cell; no match leaves only the empty
    // row.
    QCOMPARE(column(form, ColName), names.isEmpty() ? QStringList{""} : names + QStringList{""});
    QCOMPARE(form.lb_SearchCount->text(), QString::number(names.size()));
    QCOMPARE(w.logLines(), logged); // no statement failed

    // Clearing the field lists the whole month again.
    form.ed_name->selectAll();
    // Erasing the whole name searches once more and brings back all six payments.
    QTest::keyClick(form.ed_name, Qt::Key_Backspace);
    QCOMPARE(form.lb_SearchCount->text(), QStringLiteral("6"));
}

void TestPaymentReport::headerCheckAndCounter() {
    TestWorld w;
    w.openDatabase();
    addStudent(w, 1, "김철수");
    for (int seq = 1; seq <= 3; ++seq)
        addPayment(w, "202403", seq, 1, "20240305");
    TfmPaymentReport form;
    showAndWait(form);
    TAdvStringGrid* grid = form.sg_list;

    // Clicking the header box checks every payment row but not the total row, and its export cell
    // turns to "Y".
    clickHeaderCheckBox(grid);
    QCOMPARE(grid->ExportTable().value(0).value(0), QStringLiteral("Y"));
    for (int row = 1; row <= 3; ++row)
        QVERIFY(grid->GetCheckBoxState(0, row));
    QVERIFY(!grid->HasCheckBox(0, 4)); // the total row
    // Answering No leaves all three payments in place for the following steps.
    MessageBoxes::queueAnswer(false);
    form.btn_paycancel->click();
    QCOMPARE(shownTexts(), QStringList{"수납취소|수납취소하시겠습니까?"});

    // A second header click unchecks all rows, so cancel shows only the message that nothing is
    // checked, with no question.
    clickHeaderCheckBox(grid);
    for (int row = 1; row <= 3; ++row)
        QVERIFY(!grid->GetCheckBoxState(0, row));
    form.btn_paycancel->click();
    QCOMPARE(shownTexts(), QStringList{NothingChecked});

    // One row checked and unchecked again counts back to nothing.
    clickCheckBox(grid, 2);
    clickCheckBox(grid, 2);
    form.btn_paycancel->click();
    QCOMPARE(shownTexts(), QStringList{NothingChecked});

    // In a month without payments the header box checks nothing.
    chooseDay(form, QDate(2024, 1, 1));
    clickHeaderCheckBox(grid);
    QVERIFY(!grid->HasCheckBox(0, 1));
    form.btn_paycancel->click();
    QCOMPARE(shownTexts(), QStringList{NothingChecked});
    QCOMPARE(w.rows("select count(*) from TB_MonthPaymentList"), QStringList{"3"});
    QVERIFY(form.btn_paycancel->isEnabled());
}

// Cancel deletes by MP_MONTH and MP_SEQ, so February's payment 1 survives. It sends two deletes,
// two notice statements and one new search, five in all. Last pay month and day stay as stored,
// and the reloaded list has no checks and a total of 200 + 400 = 600.
void TestPaymentReport::cancelDeletesExactlyTheCheckedPayments() {
    TestWorld w;
    w.openDatabase();
    addStudent(w, 1, "김철수");
    addStudent(w, 2, "홍길동");
    addPayment(w, "202403", 1, 1, "20240301", "100");
    addPayment(w, "202403", 2, 1, "20240302", "200");
    addPayment(w, "202403", 3, 1, "20240303", "300");
    addPayment(w, "202403", 4, 2, "20240304", "400");
    addPayment(w, "202402", 1, 1, "20240201", "500"); // same number, another month
    TfmPaymentReport form;
    showAndWait(form);
    clickCheckBox(form.sg_list, rowOfPayment(form, "1"));
    clickCheckBox(form.sg_list, rowOfPayment(form, "3"));
    w.takeStatements();

    bool disabledWhileAsking = false;
    MessageBoxes::queueAnswer(true);
    // The callback runs while the question is open, which lets the test see that the cancel button
    // is disabled meanwhile and enabled again afterwards.
    MessageBoxes::whileNextQuestion([&] { disabledWhileAsking = !form.btn_paycancel->isEnabled(); });
    QTest::mouseClick(form.btn_paycancel, Qt::LeftButton);

    QCOMPARE(shownTexts(), QStringList{"수납취소|수납취소하시겠습니까?"});
    QVERIFY(disabledWhileAsking);
    QVERIFY(form.btn_paycancel->isEnabled());
    const QStringList sent = w.takeStatements();
    QCOMPARE(sent.filter("Delete From TB_MonthPaymentList"),
             QStringList({"Delete From TB_MonthPaymentList where MP_MONTH = '202403' and MP_SEQ = 1 ",
                          "Delete From TB_MonthPaymentList where MP_MONTH = '202403' and MP_SEQ = 3 "}));
    QCOMPARE(sent.filter("TB_Notice").size(), 2); // their notices withdrawn
    QCOMPARE(sent.size(), 5);                     // and the search again
    QCOMPARE(w.rows("select MP_MONTH, MP_SEQ from TB_MonthPaymentList order by MP_MONTH, MP_SEQ"),
             QStringList({"202402|1", "202403|2", "202403|4"}));
    QCOMPARE(w.rows("select PS_LASTPAYMONTH, PS_LASTPAYDAY from TB_PaymentSet where PS_SEQ = 1"),
             QStringList{"202403|20240305"});
    QCOMPARE(column(form, ColPayment), QStringList({"2", "4", ""}));
    QCOMPARE(column(form, ColAmount), QStringList({"200", "400", "600"}));
    for (int row = 1; row <= 2; ++row)
        QVERIFY(!form.sg_list->GetCheckBoxState(0, row));
}

// The payments' notices not sent yet go with them; one already sent stays, as do the notices of
// payments not checked.
void TestPaymentReport::cancelWithdrawsThePaymentsWaitingNotices() {
    // StoreMonthPayment at three different minutes creates payments 1 to 3, each with a notice
    // whose event id carries the payment number and the setNow time, as the expected ids show.
    TestWorld w;
    w.openDatabase();
    addStudent(w, 1, "김철수", 1, "01012345678");
    for (int minute = 0; minute < 3; ++minute) {
        w.setNow(QDateTime(QDate(2024, 3, 10), QTime(9, minute)));
        QVERIFY(TdmDBFunction::StoreMonthPayment("202403", "1", "100", QDate(2024, 3, 10)));
    }
    // Marks payment 3's notice as already sent, so the cancel must keep it while withdrawing
    // payment 1's waiting notice.
    w.exec("update TB_Notice set NT_STATE = '발송' where NT_EVENTID like 'payment:202403:3:%'");
    TfmPaymentReport form;
    showAndWait(form);
    clickCheckBox(form.sg_list, rowOfPayment(form, "1"));
    clickCheckBox(form.sg_list, rowOfPayment(form, "3"));
    MessageBoxes::queueAnswer(true);
    QTest::mouseClick(form.btn_paycancel, Qt::LeftButton);
    // Only payment 2 remains, with its own waiting notice untouched.
    QCOMPARE(w.rows("select MP_SEQ from TB_MonthPaymentList"), QStringList{"2"});
    QCOMPARE(
        w.rows("select NT_EVENTID, NT_STATE from TB_Notice order by NT_EVENTID"),
        QStringList({"payment:202403:2:20240310090100:1|대기", "payment:202403:3:20240310090200:1|발송"}));
}

void TestPaymentReport::cancelAnsweredNoDeletesNothing() {
    TestWorld w;
    w.openDatabase();
    addStudent(w, 1, "김철수");
    addPayment(w, "202403", 1, 1, "20240301");
    TfmPaymentReport form;
    showAndWait(form);
    clickCheckBox(form.sg_list, 1);
    w.takeStatements();
    MessageBoxes::queueAnswer(false);
    form.btn_paycancel->click();
    QCOMPARE(shownTexts(), QStringList{"수납취소|수납취소하시겠습니까?"});
    QVERIFY(w.takeStatements().isEmpty());
    QVERIFY(form.sg_list->GetCheckBoxState(0, 1));
    QVERIFY(form.btn_paycancel->isEnabled());
}

void TestPaymentReport::searchDuringLoadEndsOnLatestText() {
    TestWorld w;
    w.openDatabase();
    for (int seq = 1; seq <= 30; ++seq) {
        addStudent(w, seq, QStringLiteral("학생%1").arg(seq));
        addPayment(w, "202403", seq, seq, "20240305", "1000");
    }
    TfmPaymentReport form;
    // The filter "1" matches several students. The list handles pending events after each row, so
    // the zero timer fires during that load and types "2". The load must then end on the "12"
    // search alone: one row and a total of 1,000.
    showAndWait(form);
    // A key typed while the list fills (it handles pending events after each row).
    int keys = 0;
    QTimer::singleShot(0, this, [&] {
        ++keys;
        QTest::keyClicks(form.ed_name, "2");
    });
    typeAsOperator(form.ed_name, "1");
    // The timer fired exactly once, so a single key arrived mid-load.
    QCOMPARE(keys, 1);
    QCOMPARE(form.ed_name->text(), QStringLiteral("12"));
    QCOMPARE(column(form, ColName), QStringList({"학생12", ""}));
    QCOMPARE(form.sg_list->Cells(ColAmount, 2), QStringLiteral("1,000"));
    QCOMPARE(form.lb_SearchCount->text(), QStringLiteral("1"));
}

void TestPaymentReport::destroyedDuringLoadOrQuestion() {
    TestWorld w;
    w.openDatabase();
    addStudent(w, 1, "김철수");
    for (int seq = 1; seq <= 5; ++seq)
        addPayment(w, "202403", seq, 1, "20240305");

    // Closed for good (the program ending) while the list fills again after a cancel.
    QPointer<TfmPaymentReport> form = new TfmPaymentReport;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    clickCheckBox(form->sg_list, 1);
    MessageBoxes::queueAnswer(true);
    bool midLoad = false;
    MessageBoxes::whileNextQuestion([&] {
        connect(form->sg_list->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            QTimer::singleShot(0, this, [&] {
                midLoad = form->sg_list->Cells(ColMonth, form->sg_list->RowCount() - 1).isEmpty();
                delete form.data();
            });
        });
    });
    form->btn_paycancel->click();
    // The deletion happened mid-load, the form is gone, fmPaymentReport is null and only payment 1
    // was deleted.
    QVERIFY(midLoad);
    QVERIFY(form.isNull());
    QCOMPARE(fmPaymentReport, nullptr);
    QCOMPARE(w.rows("select MP_SEQ from TB_MonthPaymentList"), QStringList({"2", "3", "4", "5"}));

    // ... and while the question before cancelling is open.
    form = new TfmPaymentReport;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    clickHeaderCheckBox(form->sg_list);
    MessageBoxes::queueAnswer(true);
    // Deleting the form while the question is open must delete nothing. Four rows remain because
    // the first part already removed payment 1.
    MessageBoxes::whileNextQuestion([&] { delete form.data(); });
    form->btn_paycancel->click();
    QVERIFY(form.isNull());
    QCOMPARE(w.rows("select count(*) from TB_MonthPaymentList"), QStringList{"4"});
}

// The save dialog proposes the current date as the name. The grid keeps its "Y" check and
// formatted text, with an empty name for student 8, who has no row.
void TestPaymentReport::exportWritesEveryCellAsWhatItHolds() {
    TestWorld w;
    w.openDatabase();
    ScriptedSaveDialog dialog;
    addStudent(w, 7, "김철수", 1, "010-1111-2222", "02-333-4444");
    addPayment(w, "202403", 12, 7, "20240305", "150000");
    addPayment(w, "202403", 13, 8, "20240306", "30000");
    TfmPaymentReport form;
    showAndWait(form);
    clickCheckBox(form.sg_list, 1);
    const QString path = w.path("2024-03-10.xlsx");
    SaveDialog::queueFileName(path);

    QTest::mouseClick(form.btn_Excel, Qt::LeftButton);

    const QList<SaveDialog::Request> requests = SaveDialog::takeRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].proposedName, QStringLiteral("2024-03-10"));
    const Table expected = {
        header,
        {"Y", "202403", "김철수", "2024-03-05", "150,000", "010-1111-2222", "02-333-4444", "7", "12"},
        {"N", "202403", "", "2024-03-06", "30,000", "", "", "8", "13"},
        {"", "합계", "", "", "180,000", "", "", "", ""},
    };
    QCOMPARE(form.sg_list->ExportTable(), expected);
    // The workbook: no check-all state in the header, dates and amounts as such, keys hidden.
    const WorkbookContent content = readWorkbook(path, 9);
    QCOMPARE(content.cells,
             Table({{"", "수납월", "이름", "수납일", "수납금액", "전화번호1", "전화번호2", "", ""},
                    {"Y", "202403", "김철수", "<d>2024-03-05 00:00:00", "<n>150000", "010-1111-2222",
                     "02-333-4444", "7", "12"},
                    {"N", "202403", "", "<d>2024-03-06 00:00:00", "<n>30000", "", "", "8", "13"},
                    {"", "합계", "", "", "<n>180000", "", "", "", ""}}));
    // The number formats of row 1 for the pay day and amount columns.
    QCOMPARE(content.formats.value(1).mid(3, 2), QStringList({"yyyy-mm-dd", "#,##0"}));
    // Both key columns are hidden, and the pane is frozen below the header at A2.
    QCOMPARE(content.hiddenColumns,
             QList<bool>({false, false, false, false, false, false, false, true, true}));
    QCOMPARE(content.frozen, QStringLiteral("A2"));
    // A successful export shows no message and leaves the Excel button enabled.
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    QVERIFY(form.btn_Excel->isEnabled());
}

// Editing serves the check-boxes: no cell takes typing, the check column of the total row and of
// the empty row of a search without payments neither. The active cell is bold.
void TestPaymentReport::onlyCheckBoxesTakeInput() {
    TestWorld w;
    w.openDatabase();
    addStudent(w, 1, "김철수");
    addPayment(w, "202403", 1, 1, "20240305");
    TfmPaymentReport form;
    showAndWait(form);
    TAdvStringGrid* grid = form.sg_list;
    QCOMPARE(grid->RowCount(), 3); // the payment and the total row
    // No visible cell of the payment row or the total row opens an editor when typed into.
    for (int col = 0; col < ColStudent; ++col)
        for (int row : {1, 2})
            QVERIFY2(!typingOpensEditor(grid, col, row),
                     qPrintable(QStringLiteral("%1,%2").arg(col).arg(row)));
    // The total row's check cell is empty, having no box.
    QCOMPARE(grid->Cells(0, 2), QString());

    // A name that matches nothing leaves the header and one empty row, whose check cell also takes
    // no typing.
    typeAsOperator(form.ed_name, QStringLiteral("없"));
    QCOMPARE(grid->RowCount(), 2);
    QVERIFY(!typingOpensEditor(grid, 0, 1));
}

// QTEST_MAIN creates the application and runs every slot. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestPaymentReport)
#include "tst_paymentreport.moc"
