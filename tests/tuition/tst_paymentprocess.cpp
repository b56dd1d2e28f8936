/*
 * Tests of the payment window's student list and its add, pay, cancel, delete, edit and filter
 * actions. Each test opens a fresh TestWorld database and inserts students and payments with add
 * and addPayment before the form is built, because the constructor loads the list at once. The
 * test then drives the form with clicks, keys and typing, and answers its questions through
 * MessageBoxes; a question with no queued answer gets Cancel. Results are checked in the grid
 * cells, in the stored rows from w.rows, in the statements taken with takeStatements, and in the
 * log lines.
 */
#include "TestSupport.h"

#include "data/uDBFunction.h"
#include "data/uFunction.h"
#include "dialogs/MessageBoxes.h"
#include "grid/TAdvStringGrid.h"
#include "tuition/uPaymentProcess.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace {

// Status texts of the grid's status column, and the warning shown when a cancel finds no payment
// to take back.
const QString PaidText = QStringLiteral("수납완료");
const QString UnpaidText = QStringLiteral("미수납");
const QString NothingToCancel = QStringLiteral("최종 데이터를 확인하지 못하였습니다.");
// Item indices of cmb_State, in the order componentsAndLayout checks: all, paid, unpaid.
enum { StateAll, StatePaid, StateUnpaid };
// Grid columns after column 0, which holds the check boxes. ColKey holds the student's PS_SEQ:
// listShowsActiveStudentsByDayThenName reads it as the last cell of each row, and its width is 0,
// so it is never seen.
enum { ColName = 1, ColDay, ColAmount, ColPhone1, ColPhone2, ColLastPayDay, ColStatus, ColKey };

// The fields are in aggregate order, so {3, "다라", 5, 1234567} sets seq, name, day and amount,
// leaves both last-pay columns null, and keeps the student active (state 1).
struct Student {
    int seq;
    QString name;
    qint64 day = 15;
    qint64 amount = 100000;
    QString lastPayMonth = QStringLiteral("<null>"); // "<null>" leaves the column null
    QString lastPayDay = QStringLiteral("<null>");
    int state = 1;
};

// Turns a value into an SQL literal with each quote doubled, so "O'Neil" becomes 'O''Neil'. The
// marker "<null>" becomes NULL instead.
QString literal(const QString& value) {
    if (value == QLatin1String("<null>")) return QStringLiteral("NULL");
    return QLatin1Char('\'') + QString(value).replace(QLatin1Char('\''), QLatin1String("''")) +
           QLatin1Char('\'');
}

// Every student gets the same first phone number and an empty second one. Day and amount go in
// unquoted, so they are stored as numbers.
void add(TestWorld& w, const Student& s) {
    w.exec(
        QStringLiteral("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_PHONENUM1, PS_PHONENUM2, PS_DAY, "
                       "PS_AMT, PS_LASTPAYMONTH, PS_LASTPAYDAY, PS_STATE) values (%1, %2, '010-1111-2222', "
                       "'', %3, %4, %5, %6, %7)")
            .arg(s.seq)
            .arg(literal(s.name))
            .arg(s.day)
            .arg(s.amount)
            .arg(literal(s.lastPayMonth), literal(s.lastPayDay))
            .arg(s.state));
}

// Columns by position: month, MP_SEQ, student's PS_SEQ, pay day, state 1, and an amount that is
// always 100000, whatever the student's tuition is.
void addPayment(TestWorld& w, const QString& month, int seq, int student, const QString& payDay) {
    w.exec(QStringLiteral("insert into TB_MonthPaymentList values ('%1', %2, %3, '%4', 1, 100000)")
               .arg(month)
               .arg(seq)
               .arg(student)
               .arg(payDay));
}

// Row 0 is the header. Rows with an empty key are skipped, because an empty list still keeps one
// blank row (RowCount is 2).
QStringList listedNames(TfmPaymentProcess& form) {
    QStringList names;
    for (int row = 1; row < form.sg_list->RowCount(); ++row)
        if (!form.sg_list->Cells(ColKey, row).isEmpty()) names << form.sg_list->Cells(ColName, row);
    return names;
}

// Returns the first grid row whose name matches, or -1 when no row matches.
int rowOf(TfmPaymentProcess& form, const QString& name) {
    for (int row = 1; row < form.sg_list->RowCount(); ++row)
        if (form.sg_list->Cells(ColName, row) == name) return row;
    return -1;
}

// A click toggles the box, so this passes only on a row that was unchecked before. Callers uncheck
// again before they reuse a row.
void check(TfmPaymentProcess& form, const QString& name) {
    const int row = rowOf(form, name);
    QVERIFY2(row > 0, qPrintable(name));
    clickCheckBox(form.sg_list, row);
    QVERIFY(form.sg_list->GetCheckBoxState(0, row));
}

// Types into a cell's in-place editor, opened by F2, and commits it with Enter.
void typeIntoCell(TAdvStringGrid* grid, int col, int row, const QString& text) {
    // The grid's Cells rows count the header as row 0, but the model has no header row. So model
    // row row - 1 is the grid's row.
    grid->setFocus();
    grid->setCurrentCell(row - 1, col);
    QTest::keyClick(grid, Qt::Key_F2);
    // Pressing F2 is expected to open a QLineEdit as the index widget. A read-only column leaves
    // none, and the test then fails here.
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->model()->index(row - 1, col)));
    QVERIFY2(editor, "no editor opened");
    // The text is selected first so that typing replaces it; an empty text is entered by deleting
    // the selection.
    editor->selectAll();
    if (text.isEmpty())
        QTest::keyClick(editor, Qt::Key_Delete);
    else
        typeAsOperator(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view commits an edit ended by Enter from its event loop
}

// A question is shown as "caption|text" and any other box as its text alone. So the pay question
// comes out as "수납| 학생의 …", with the space that starts its text.
QStringList texts(const QList<MessageBoxes::Shown>& shown) {
    QStringList result;
    for (const auto& box : shown)
        result << (box.isQuestion ? box.caption + QLatin1Char('|') : QString()) + box.text;
    return result;
}

// Grid row to model row as in typeIntoCell. The QColor is invalid when the cell has no background
// set, which the filter checks rely on.
QColor cellBackground(TAdvStringGrid* grid, int col, int row) {
    return grid->model()->index(row - 1, col).data(Qt::BackgroundRole).value<QColor>();
}

// The name of a column's stored type, as text: "integer" for a whole number on both engines.
QString typeOf(const QString& column) {
    return (TestWorld::onServer() ? QStringLiteral("pg_typeof(%1)::text") : QStringLiteral("typeof(%1)"))
        .arg(column);
}

// Returns the first row of the query, with its columns joined by "|" (for example
// "202403|20240310"). It returns an empty string when no student has that seq. The column may be
// "*" to get the whole row.
QString field(TestWorld& w, const QString& column, int seq = 1) {
    const QStringList rows =
        w.rows(QStringLiteral("select %1 from TB_PaymentSet where PS_SEQ = %2").arg(column).arg(seq));
    return rows.value(0);
}

} // namespace

// Each slot is a Qt Test function. A slot ending in _data supplies the rows for the test of the
// same name, which reads them with QFETCH.
class TestPaymentProcess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void componentsAndLayout();
    void executeShowsModallyOverItsOwnerAndDestroys();
    void listShowsActiveStudentsByDayThenName();
    void statusAgreesWithFiltersAndUnpaidCheck_data();
    void statusAgreesWithFiltersAndUnpaidCheck();
    void payingTwiceThenCancellingWalksBack();
    void cancellingStudentWithoutPaymentsWarnsOnceAndGoesOn();
    void buttonsRefuseWithNothingChecked_data();
    void buttonsRefuseWithNothingChecked();
    void buttonIsDisabledWhileItsActionRuns();
    void headerCheckOnEmptyListAsksAndRecordsNothing();
    void addingChecksInput_data();
    void addingChecksInput();
    void numbersAtTheLimitAreStoredAsIntegers_data();
    void numbersAtTheLimitAreStoredAsIntegers();
    void payingRefusesTuitionThatDoesNotFit();
    void addingSameNameAsks();
    void addingTakesNumberAfterHighestRemoved();
    void removingKeepsPayments();
    void editsAreStoredByColumn_data();
    void editsAreStoredByColumn();
    void lastPayDayAndStatusCannotBeEdited();
    void editAfterSortingStoresTheRowsStudent();
    void nameFilter_data();
    void nameFilter();
    void failingListQueryIsLogged();
    void reloadDuringLoadEndsOnLatestFilter();
    void destroyedDuringLoadOrQuestion();
};

void TestPaymentProcess::componentsAndLayout() {
    TestWorld w;
    w.openDatabase();
    TfmPaymentProcess form;
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("수납처리"));
    QCOMPARE(form.size(), QSize(825, 685));
    // The constructor points the global fmPaymentProcess at the form. Execute and the
    // windowInTheMaking lookups elsewhere depend on this.
    QCOMPARE(fmPaymentProcess, &form);

    const QList<QPair<QString, QString>> edits = {{"ed_Addname", "이름"},     {"ed_PayDay", "수납일"},
                                                  {"ed_PayAmt", "수강료"},    {"ed_Phone1", "전화번호1"},
                                                  {"ed_Phone2", "전화번호2"}, {"ed_name", "이름"}};
    // Each edit must carry its label text as its accessible name and must also be the buddy of a
    // label with that text.
    for (const auto& [name, label] : edits) {
        auto* edit = form.findChild<QLineEdit*>(name);
        QVERIFY2(edit, qPrintable(name));
        QCOMPARE(edit->accessibleName(), label);
        const auto labels = form.findChildren<QLabel*>();
        QVERIFY2(std::any_of(labels.begin(), labels.end(),
                             [&](QLabel* l) { return l->buddy() == edit && l->text() == label; }),
                 qPrintable(name));
    }
    QCOMPARE(form.findChild<QLabel*>("Label2")->buddy(), form.findChild<QComboBox*>("cmb_State"));
    QCOMPARE(form.findChild<QGroupBox*>("AdvGroupBox1")->title(), QStringLiteral("회원관리"));
    const QList<QPair<QString, QString>> buttons = {{"btn_Setting", "회원추가"},
                                                    {"btn_Delete", "회원삭제"},
                                                    {"btn_Pay", "수납"},
                                                    {"btn_Paycancel", "수납취소"},
                                                    {"Btn_Close", "화면닫기"}};
    for (const auto& [name, caption] : buttons) {
        auto* button = form.findChild<QPushButton*>(name);
        QVERIFY2(button, qPrintable(name));
        QCOMPARE(button->text(), caption);
    }
    // The pay-day field starts at today's day as two digits. The world's default day gives "10"
    // here, and addingTakesNumberAfterHighestRemoved sets the 7th and sees "07".
    QCOMPARE(form.ed_PayDay->text(), QStringLiteral("10"));

    QComboBox* state = form.cmb_State;
    QVERIFY(state->isEditable());
    QCOMPARE(state->count(), 3);
    QCOMPARE(QStringList({state->itemText(0), state->itemText(1), state->itemText(2)}),
             QStringList({"전체", "수납", "미수납"}));
    QCOMPARE(state->currentIndex(), 0);

    TAdvStringGrid* grid = form.findChild<TAdvStringGrid*>("sg_list");
    QVERIFY(grid);
    // Nine columns: the check column, the seven shown columns, and the key column of width 0.
    QCOMPARE(grid->ColCount(), 9);
    QCOMPARE(grid->ColWidths(0), 23);
    const QList<int> widths{100, 60, 90, 110, 110, 100, 120};
    for (int col = 1; col < 8; ++col)
        QCOMPARE(grid->ColWidths(col), widths[col - 1]);
    QCOMPARE(grid->ColWidths(8), 0);
    QCOMPARE(grid->ExportTable().value(0), QStringList({"N", "이름", "수납일", "수강료", "전화번호1",
                                                        "전화번호2", "최종수납일", "수납현황", ""}));
    QVERIFY(grid->HasCheckBox(0, 0));

    QCOMPARE(form.Btn_Close->width(), 149);
    // Btn_Close stays centred as the window is resized: at width 1000 its x is 500 - 74 = 426.
    // QTRY_COMPARE waits for the layout, which runs from events.
    for (int width : {825, 1000, 611}) {
        form.resize(width, 685);
        QTRY_COMPARE(form.Btn_Close->x(), width / 2 - 149 / 2);
    }
    for (const char* name : {"Panel1", "Panel2"})
        QVERIFY2(form.findChild<QWidget*>(name), name);
}

void TestPaymentProcess::executeShowsModallyOverItsOwnerAndDestroys() {
    TestWorld w;
    w.openDatabase();
    QWidget owner;
    owner.show();
    QPointer<TfmPaymentProcess> seen;
    bool modal = false;
    bool ownedByOwner = false;
    // Execute runs its own modal loop, so this timer fires inside it. It records the form's state
    // there and then closes the form with its own button.
    QTimer::singleShot(0, this, [&] {
        seen = fmPaymentProcess;
        modal = fmPaymentProcess && fmPaymentProcess->isModal() && fmPaymentProcess->isVisible();
        ownedByOwner = fmPaymentProcess && fmPaymentProcess->parentWidget() == &owner;
        if (fmPaymentProcess) QTest::mouseClick(fmPaymentProcess->Btn_Close, Qt::LeftButton);
    });
    TfmPaymentProcess::Execute(&owner);
    QVERIFY(modal);
    QVERIFY(ownedByOwner); // Qt centres a dialog on its parent (the offscreen screen is too small to see it)
    // After Execute returns, the form is destroyed and the global is cleared.
    QVERIFY(seen.isNull());
    QCOMPARE(fmPaymentProcess, nullptr);
}

void TestPaymentProcess::listShowsActiveStudentsByDayThenName() {
    TestWorld w;
    w.openDatabase();
    // Student 4 is removed (state 0) and must not be listed. Students 2 and 3 share day 5, so
    // their names set the order.
    add(w, {1, "나중", 20, 150000, "202403", "20240305"});
    add(w, {2, "가나", 5, 0, "202402", "20240205123000"});
    add(w, {3, "다라", 5, 1234567});
    add(w, {4, "지운", 1, 100000, "<null>", "<null>", 0});
    // Discards the insert statements so that only what the constructor sends is compared: a single
    // select.
    w.takeStatements();
    TfmPaymentProcess form;
    QCOMPARE(w.takeStatements(),
             QStringList{"select * from TB_PaymentSet  where PS_STATE = 1   order by PS_DAY,PS_NAME"});
    const auto table = form.sg_list->ExportTable();
    QCOMPARE(table.size(), 4);
    // An amount of 0 shows as empty and 1234567 as "1,234,567". A 14-digit pay day shows date and
    // time, and an 8-digit one only the date. 가나 paid February with day 5, and on March 10 that
    // day has been reached, so the status is unpaid.
    QCOMPARE(table[1], QStringList({"N", "가나", "5", "", "010-1111-2222", "", "2024-02-05 12:30:00",
                                    UnpaidText, "2"}));
    QCOMPARE(table[2],
             QStringList({"N", "다라", "5", "1,234,567", "010-1111-2222", "", "", UnpaidText, "3"}));
    QCOMPARE(table[3],
             QStringList({"N", "나중", "20", "150,000", "010-1111-2222", "", "2024-03-05", PaidText, "1"}));
}

void TestPaymentProcess::statusAgreesWithFiltersAndUnpaidCheck_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("lastPayMonth");
    QTest::addColumn<qint64>("payDay");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<bool>("underPaid");
    QTest::addColumn<bool>("underUnpaid");

    // The rows follow one rule: paid when the last paid month is this month, or when it is the
    // previous month and today is before the pay day. The "day compares as a number" row, for
    // example, is unpaid because 12 is not before 5 as numbers, though "12" sorts before "5" as
    // text.
    const QDate tenth(2024, 3, 10);
    QTest::newRow("never paid") << tenth << "<null>" << qint64(15) << false << false << true;
    QTest::newRow("emptied by a cancel") << tenth << "" << qint64(15) << false << false << true;
    QTest::newRow("previous month, day ahead") << tenth << "202402" << qint64(15) << true << true << false;
    QTest::newRow("previous month, day reached")
        << QDate(2024, 3, 15) << "202402" << qint64(15) << false << false << true;
    QTest::newRow("day compares as a number")
        << QDate(2024, 3, 12) << "202402" << qint64(5) << false << false << true;
    QTest::newRow("this month, day passed") << tenth << "202403" << qint64(1) << true << true << false;
    QTest::newRow("this month, day ahead") << tenth << "202403" << qint64(28) << true << true << false;
    QTest::newRow("two months back") << tenth << "202401" << qint64(25) << false << false << true;
    // A month after this one counts as paid for neither filter, yet its status column reads
    // unpaid.
    QTest::newRow("after this month") << tenth << "202404" << qint64(15) << false << false << false;
    // The previous month crosses the year: 202412 is the month before January 2025.
    QTest::newRow("January, December paid")
        << QDate(2025, 1, 4) << "202412" << qint64(15) << true << true << false;
    QTest::newRow("January, November paid")
        << QDate(2025, 1, 4) << "202411" << qint64(15) << false << false << true;
    // April 30 is before day 31, so a March payment still counts as paid in April.
    QTest::newRow("day 31, end of a 30-day month")
        << QDate(2024, 4, 30) << "202403" << qint64(31) << true << true << false;
    // Days stored by another program: compared as the 64-bit numbers the database compares.
    QTest::newRow("day beyond 32 bits ahead")
        << tenth << "202402" << qint64(2147483648) << true << true << false;
    QTest::newRow("largest 64-bit day ahead")
        << tenth << "202402" << std::numeric_limits<qint64>::max() << true << true << false;
    QTest::newRow("negative day reached")
        << tenth << "202402" << std::numeric_limits<qint64>::min() + 1 << false << false << true;
}

void TestPaymentProcess::statusAgreesWithFiltersAndUnpaidCheck() {
    QFETCH(QDate, today);
    QFETCH(QString, lastPayMonth);
    QFETCH(qint64, payDay);
    QFETCH(bool, paid);
    QFETCH(bool, underPaid);
    QFETCH(bool, underUnpaid);
    // Days beyond 32 bits only fit the SQLite columns, so those rows are skipped on the server.
    if (TestWorld::onServer() && qAbs(payDay) > std::numeric_limits<qint32>::max())
        QSKIP("the server's integer columns hold 32 bits");

    TestWorld w;
    w.openDatabase();
    w.setNow(QDateTime(today, QTime(10, 0)));
    add(w, {1, "김철수", payDay, 100000, lastPayMonth});
    TfmPaymentProcess form;
    TAdvStringGrid* grid = form.sg_list;
    QCOMPARE(grid->Cells(ColStatus, 1), paid ? PaidText : UnpaidText);
    // Every shown column of an unpaid row is yellow. The cell colour callback then gives the
    // status cell a lighter yellow and black text; green and red are passed in first to prove both
    // values are overwritten.
    for (int col = 1; col < 8; ++col)
        QCOMPARE(cellBackground(grid, col, 1), paid ? QColor(Qt::white) : QColor(255, 255, 0));
    QColor background = Qt::green, text = Qt::red;
    grid->OnGetCellColor(ColStatus, 1, background, text);
    QCOMPARE(background, paid ? QColor(Qt::white) : QColor(255, 255, 128));
    QCOMPARE(text, QColor(Qt::black));

    form.cmb_State->setCurrentIndex(StatePaid);
    QCOMPARE(listedNames(form).size(), underPaid ? 1 : 0);
    // A list left empty keeps nothing of the student's row, its colour included.
    if (!underPaid) QVERIFY(!cellBackground(grid, ColName, 1).isValid());
    form.cmb_State->setCurrentIndex(StateUnpaid);
    QCOMPARE(listedNames(form).size(), underUnpaid ? 1 : 0);
    if (!underUnpaid) QVERIFY(!cellBackground(grid, ColName, 1).isValid());
    // ExistNonPayment must agree with the unpaid filter, giving 1 exactly when that filter lists
    // the student.
    QCOMPARE(TdmDBFunction::ExistNonPayment(), underUnpaid ? 1 : 0);
    // Text typed into the combo that names no choice filters nothing.
    form.cmb_State->setEditText(QStringLiteral("수"));
    QCOMPARE(listedNames(form).size(), 1);
    // Choosing a real item and then "all" again brings the full list back after the free text.
    form.cmb_State->setCurrentIndex(StatePaid);
    form.cmb_State->setCurrentIndex(StateAll);
    QCOMPARE(listedNames(form).size(), 1);
}

void TestPaymentProcess::payingTwiceThenCancellingWalksBack() {
    TestWorld w;
    w.openDatabase();
    add(w, {1, "김철수", 15, 150000});
    // Student 2's payment holds MP_SEQ 1 in March, so the new payments below take 2 and then 3.
    add(w, {2, "이영희", 20, 200000, "202403", "20240302"});
    addPayment(w, "202403", 1, 2, "20240302");
    TfmPaymentProcess form;
    form.show();
    const QString payments =
        QStringLiteral("select * from TB_MonthPaymentList where PS_SEQ = 1 order by MP_SEQ");
    const QString last = QStringLiteral("PS_LASTPAYMONTH, PS_LASTPAYDAY");

    check(form, "김철수");
    MessageBoxes::queueAnswer(true);
    QTest::mouseClick(form.btn_Pay, Qt::LeftButton);
    QCOMPARE(texts(MessageBoxes::takeShown()), QStringList{"수납| 학생의 수강료를 수납하시겠습니까?"});
    QCOMPARE(w.rows(payments), QStringList{"202403|2|1|20240310|1|150000"});
    QCOMPARE(field(w, last), QStringLiteral("202403|20240310"));
    QCOMPARE(form.sg_list->Cells(ColStatus, rowOf(form, "김철수")), PaidText);
    // A successful payment clears the row's check, so check() can tick it again for the next step.
    QVERIFY(!form.sg_list->GetCheckBoxState(0, rowOf(form, "김철수")));

    w.setNow(QDateTime(QDate(2024, 3, 11), QTime(9, 0)));
    check(form, "김철수");
    MessageBoxes::queueAnswer(true);
    QTest::mouseClick(form.btn_Pay, Qt::LeftButton);
    QCOMPARE(w.rows(payments), QStringList({"202403|2|1|20240310|1|150000", "202403|3|1|20240311|1|150000"}));
    QCOMPARE(field(w, last), QStringLiteral("202403|20240311"));

    check(form, "김철수");
    // Drops the boxes from the second payment so that the comparison after the cancel sees only
    // the cancel's question.
    MessageBoxes::takeShown();
    MessageBoxes::queueAnswer(true);
    QTest::mouseClick(form.btn_Paycancel, Qt::LeftButton);
    QCOMPARE(texts(MessageBoxes::takeShown()), QStringList{"수납취소|수납취소하시겠습니까?"});
    // A cancel removes the newest payment (MP_SEQ 3) and moves the last-pay columns back to the
    // one before it, 20240310.
    QCOMPARE(w.rows(payments), QStringList{"202403|2|1|20240310|1|150000"});
    QCOMPARE(field(w, last), QStringLiteral("202403|20240310"));

    check(form, "김철수");
    MessageBoxes::queueAnswer(true);
    QTest::mouseClick(form.btn_Paycancel, Qt::LeftButton);
    QVERIFY(w.rows(payments).isEmpty());
    // Cancelling the only remaining payment leaves both last-pay columns as empty strings, not
    // null. Student 2's payment, MP_SEQ 1, is never touched.
    QCOMPARE(field(w, last), QStringLiteral("|"));
    const int row = rowOf(form, "김철수");
    QCOMPARE(form.sg_list->Cells(ColStatus, row), UnpaidText);
    QCOMPARE(form.sg_list->Cells(ColLastPayDay, row), QString());
    form.cmb_State->setCurrentIndex(StateUnpaid);
    QCOMPARE(listedNames(form), QStringList{"김철수"});
    QCOMPARE(w.rows("select MP_SEQ from TB_MonthPaymentList"), QStringList{"1"});
}

void TestPaymentProcess::cancellingStudentWithoutPaymentsWarnsOnceAndGoesOn() {
    TestWorld w;
    w.openDatabase();
    add(w, {1, "가", 1});
    add(w, {2, "나", 2, 100000, "202403", "20240301"});
    add(w, {3, "다", 3, 100000, "202403", "20240302"});
    addPayment(w, "202403", 1, 2, "20240301");
    addPayment(w, "202403", 2, 3, "20240302");
    TfmPaymentProcess form;
    form.show();
    // Ticking the header ticks all three rows; in day order they are 가, 나, 다.
    clickHeaderCheckBox(form.sg_list);
    for (int row = 1; row < 4; ++row)
        QVERIFY(form.sg_list->GetCheckBoxState(0, row));
    MessageBoxes::queueAnswer(true);
    QTest::mouseClick(form.btn_Paycancel, Qt::LeftButton);
    // 가 has no payment, so one warning is shown and the loop goes on. 나 and 다 are still cancelled,
    // and 가 keeps its null month.
    QCOMPARE(texts(MessageBoxes::takeShown()),
             QStringList({"수납취소|수납취소하시겠습니까?", NothingToCancel}));
    QVERIFY(w.rows("select * from TB_MonthPaymentList").isEmpty());
    QCOMPARE(w.rows("select PS_SEQ, PS_LASTPAYMONTH from TB_PaymentSet order by PS_SEQ"),
             QStringList({"1|<null>", "2|", "3|"}));
}

void TestPaymentProcess::buttonsRefuseWithNothingChecked_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    QTest::newRow("pay") << "btn_Pay"
                         << "수납처리 할 학생이 선택되지 않았습니다.";
    QTest::newRow("cancel") << "btn_Paycancel"
                            << "수납취소 할 학생이 선택되지 않았습니다.";
    QTest::newRow("delete") << "btn_Delete"
                            << "삭제할 대상이 선택되지 않았습니다.";
}

void TestPaymentProcess::buttonsRefuseWithNothingChecked() {
    QFETCH(QString, button);
    QFETCH(QString, message);
    TestWorld w;
    w.openDatabase();
    add(w, {1, "가", 1, 100000, "202403", "20240301"});
    addPayment(w, "202403", 1, 1, "20240301");
    TfmPaymentProcess form;
    form.show();
    // Checking and unchecking again leaves nothing checked.
    clickCheckBox(form.sg_list, 1);
    clickCheckBox(form.sg_list, 1);
    w.takeStatements();
    auto* pushButton = form.findChild<QPushButton*>(button);
    MessageBoxes::queueAnswer(true);
    QTest::mouseClick(pushButton, Qt::LeftButton);
    QCOMPARE(texts(MessageBoxes::takeShown()), QStringList{message});
    // No question is asked and no statement is sent; the refusal is the only box shown.
    QVERIFY(w.takeStatements().isEmpty());
    QVERIFY(pushButton->isEnabled());
}

void TestPaymentProcess::buttonIsDisabledWhileItsActionRuns() {
    TestWorld w;
    w.openDatabase();
    add(w, {1, "가", 1});
    TfmPaymentProcess form;
    form.show();
    // Each button is disabled while its question is open and enabled again after Cancel. Cancel
    // also leaves the check in place.
    for (QPushButton* button : {form.btn_Pay, form.btn_Paycancel, form.btn_Delete}) {
        check(form, "가");
        bool enabledWhileAsking = true;
        MessageBoxes::whileNextQuestion([&] { enabledWhileAsking = button->isEnabled(); });
        QTest::mouseClick(button, Qt::LeftButton); // the question is answered with Cancel
        QVERIFY2(!enabledWhileAsking, qPrintable(button->objectName()));
        QVERIFY(button->isEnabled());
        QVERIFY(form.sg_list->GetCheckBoxState(0, 1)); // Cancel changes nothing, not even the list
        // Unchecks the row so that the next pass's check() starts from an unchecked box.
        clickCheckBox(form.sg_list, 1);
    }
    // "가" is already listed, so adding it asks the same-name question, and whileNextQuestion can
    // look at btn_Setting while that question is open.
    form.ed_Addname->setText("가");
    form.ed_PayAmt->setText("1000");
    bool enabledWhileAsking = true;
    MessageBoxes::whileNextQuestion([&] { enabledWhileAsking = form.btn_Setting->isEnabled(); });
    QTest::mouseClick(form.btn_Setting, Qt::LeftButton);
    QVERIFY(!enabledWhileAsking);
    QVERIFY(form.btn_Setting->isEnabled());
}

void TestPaymentProcess::headerCheckOnEmptyListAsksAndRecordsNothing() {
    TestWorld w;
    w.openDatabase();
    TfmPaymentProcess form;
    form.show();
    // An empty list still has the header and one blank row.
    QCOMPARE(form.sg_list->RowCount(), 2);
    clickHeaderCheckBox(form.sg_list);
    const int logLines = w.logLines().size();
    w.takeStatements();
    MessageBoxes::queueAnswer(true);
    QTest::mouseClick(form.btn_Pay, Qt::LeftButton);
    QCOMPARE(texts(MessageBoxes::takeShown()), QStringList{"수납| 학생의 수강료를 수납하시겠습니까?"});
    // After the yes, the only statement sent is the list reload. No payment is stored and nothing
    // is logged for the blank row.
    const QStringList sent = w.takeStatements();
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent[0].startsWith("select * from TB_PaymentSet"));
    QVERIFY(w.rows("select * from TB_MonthPaymentList").isEmpty());
    QCOMPARE(w.logLines().size(), logLines);
}

void TestPaymentProcess::addingChecksInput_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("message");
    // When every field is bad, only the name message is shown, so the name is checked first.
    QTest::newRow("no name") << ""
                             << "x"
                             << "x"
                             << "이름은 꼭 입력 하셔야 합니다.";
    QTest::newRow("no day") << "김"
                            << ""
                            << "1000"
                            << "수납일은 꼭 숫자로 입력 하셔야 합니다.";
    // The day here is "1" followed by the letter O, so it is not a number.
    QTest::newRow("day not a number") << "김"
                                      << "1O"
                                      << "1000"
                                      << "수납일은 꼭 숫자로 입력 하셔야 합니다.";
    // A grouped amount is refused when adding, though a cell edit accepts "150,000" (see
    // editsAreStoredByColumn_data).
    QTest::newRow("amount grouped") << "김"
                                    << "10"
                                    << "150,000"
                                    << "수강료는 꼭 숫자로 입력 하셔야 합니다.";
    QTest::newRow("amount negative") << "김"
                                     << "10"
                                     << "-5"
                                     << "수강료는 꼭 숫자로 입력 하셔야 합니다.";
    QTest::newRow("day beyond 32 bits") << "김"
                                        << "2147483648"
                                        << "1000"
                                        << "수납일은 꼭 숫자로 입력 하셔야 합니다.";
    QTest::newRow("day of 20 digits") << "김"
                                      << "99999999999999999999"
                                      << "1000"
                                      << "수납일은 꼭 숫자로 입력 하셔야 합니다.";
    QTest::newRow("amount beyond 32 bits") << "김"
                                           << "10"
                                           << "2147483648"
                                           << "수강료는 꼭 숫자로 입력 하셔야 합니다.";
    QTest::newRow("amount of 19 digits") << "김"
                                         << "10"
                                         << "9223372036854775807"
                                         << "수강료는 꼭 숫자로 입력 하셔야 합니다.";
}

void TestPaymentProcess::numbersAtTheLimitAreStoredAsIntegers_data() {
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("stored");
    // 2147483647 is the largest day and amount that adding accepts; one more is refused in
    // addingChecksInput_data.
    QTest::newRow("largest") << "2147483647"
                             << "2147483647"
                             << "2147483647|integer|2147483647|integer";
    QTest::newRow("smallest") << "0"
                              << "0"
                              << "0|integer|0|integer";
    // Leading zeros are dropped: the stored values are the plain numbers 31 and 150000.
    QTest::newRow("many leading zeros") << "0000000000000000000000000031"
                                        << "000000000000000000000150000"
                                        << "31|integer|150000|integer";
}

// Added, paid and read back: the same whole numbers all the way.
void TestPaymentProcess::numbersAtTheLimitAreStoredAsIntegers() {
    QFETCH(QString, day);
    QFETCH(QString, amount);
    QFETCH(QString, stored);
    TestWorld w;
    w.openDatabase();
    TfmPaymentProcess form;
    form.ed_Addname->setText("김철수");
    form.ed_PayDay->setText(day);
    form.ed_PayAmt->setText(amount);
    QTest::mouseClick(form.btn_Setting, Qt::LeftButton);
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    QCOMPARE(w.rows(QStringLiteral("select PS_DAY, %1, PS_AMT, %2 from TB_PaymentSet")
                        .arg(typeOf("PS_DAY"), typeOf("PS_AMT"))),
             QStringList{stored});
    // The third "|"-separated field of the expected row is the stored PS_AMT.
    const QString storedAmount = stored.section('|', 2, 2);
    QCOMPARE(form.sg_list->Cells(ColAmount, 1), FormatAmountText(storedAmount.toLongLong()));
    check(form, "김철수");
    MessageBoxes::queueAnswer(true);
    form.btn_Pay->click();
    QCOMPARE(texts(MessageBoxes::takeShown()), QStringList{"수납| 학생의 수강료를 수납하시겠습니까?"});
    // The payment copies the student's tuition, still as an integer, unlike addPayment's fixed
    // 100000.
    QCOMPARE(w.rows(QStringLiteral("select MP_AMT, %1 from TB_MonthPaymentList").arg(typeOf("MP_AMT"))),
             QStringList{storedAmount + "|integer"});
}

// Tuition another program stored beyond what a payment holds is not paid, as typed tuition
// that is not a number is not stored.
void TestPaymentProcess::payingRefusesTuitionThatDoesNotFit() {
    if (TestWorld::onServer()) QSKIP("the server's integer columns hold 32 bits");
    TestWorld w;
    w.openDatabase();
    // One tuition is the largest 64-bit value and one is 1e19, stored as a real by the raw insert.
    // Neither fits a payment.
    add(w, {1, "김철수", 15, std::numeric_limits<qint64>::max()});
    add(w, {2, "이영희", 15, 100000});
    w.exec("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_STATE) "
           "values (3, '박영수', 15, 1e19, 1)");
    TfmPaymentProcess form;
    // In day-then-name order, 김철수 is row 1 and 박영수 row 2. The real value is shown as "1.0e+19".
    QCOMPARE(form.sg_list->Cells(ColAmount, 1), QStringLiteral("9,223,372,036,854,775,807"));
    QCOMPARE(form.sg_list->Cells(ColAmount, 2), QStringLiteral("1.0e+19"));
    clickHeaderCheckBox(form.sg_list);
    MessageBoxes::queueAnswer(true);
    form.btn_Pay->click();
    // Each of the two refused students gets its own message, and 이영희 is still paid.
    QCOMPARE(texts(MessageBoxes::takeShown()),
             QStringList({"수납| 학생의 수강료를 수납하시겠습니까?", "수강료는 꼭 숫자로 입력 하셔야 합니다.",
                          "수강료는 꼭 숫자로 입력 하셔야 합니다."}));
    QCOMPARE(w.rows("select PS_SEQ, MP_AMT from TB_MonthPaymentList"), QStringList{"2|100000"});
    QCOMPARE(w.rows("select PS_SEQ from TB_PaymentSet where PS_LASTPAYMONTH = '202403'"), QStringList{"2"});
}

void TestPaymentProcess::addingChecksInput() {
    QFETCH(QString, name);
    QFETCH(QString, day);
    QFETCH(QString, amount);
    QFETCH(QString, message);
    TestWorld w;
    w.openDatabase();
    TfmPaymentProcess form;
    form.ed_Addname->setText(name);
    form.ed_PayDay->setText(day);
    form.ed_PayAmt->setText(amount);
    QTest::mouseClick(form.btn_Setting, Qt::LeftButton);
    // The input stays as typed and the button is enabled again after the refusal.
    QCOMPARE(texts(MessageBoxes::takeShown()), QStringList{message});
    QVERIFY(w.rows("select * from TB_PaymentSet").isEmpty());
    QCOMPARE(form.ed_PayAmt->text(), amount);
    QVERIFY(form.btn_Setting->isEnabled());
}

void TestPaymentProcess::addingSameNameAsks() {
    TestWorld w;
    w.openDatabase();
    add(w, {1, "홍길동"});
    add(w, {2, "박지운", 15, 100000, "<null>", "<null>", 0});
    TfmPaymentProcess form;
    auto fill = [&](const QString& name) {
        form.ed_Addname->setText(name);
        form.ed_PayAmt->setText("90000");
    };
    fill("홍길동");
    // With no queued answer the question is cancelled: nothing is inserted and the name field
    // keeps its text.
    QTest::mouseClick(form.btn_Setting, Qt::LeftButton); // answered with Cancel
    QCOMPARE(texts(MessageBoxes::takeShown()),
             QStringList{"Information|같은 이름의 학생이 존재 합니다. 추가 하시겠습니까?"});
    QCOMPARE(w.rows("select count(*) from TB_PaymentSet"), QStringList{"2"});
    QCOMPARE(form.ed_Addname->text(), QStringLiteral("홍길동"));

    MessageBoxes::queueAnswer(true);
    QTest::mouseClick(form.btn_Setting, Qt::LeftButton);
    // The question is the only box, and the second 홍길동 is stored with seq 3.
    QCOMPARE(MessageBoxes::takeShown().size(), 1);
    QCOMPARE(listedNames(form), QStringList({"홍길동", "홍길동"}));

    // A removed student of the same name does not count.
    fill("박지운");
    QTest::mouseClick(form.btn_Setting, Qt::LeftButton);
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    // 박지운 with state 0 raises no question. The new row takes seq 4, one after the 3 just used.
    QCOMPARE(w.rows("select PS_SEQ from TB_PaymentSet where PS_NAME = '박지운' and PS_STATE = 1"),
             QStringList{"4"});
}

void TestPaymentProcess::addingTakesNumberAfterHighestRemoved() {
    TestWorld w;
    w.openDatabase();
    add(w, {1, "가"});
    // The highest seq belongs to a removed student; a new student still takes the number after it,
    // 6.
    add(w, {5, "마", 15, 100000, "<null>", "<null>", 0});
    w.setNow(QDateTime(QDate(2024, 3, 7), QTime(9, 0)));
    TfmPaymentProcess form;
    QCOMPARE(form.ed_PayDay->text(), QStringLiteral("07"));
    form.ed_Addname->setText("O'Neil");
    form.ed_PayDay->setText("25");
    form.ed_PayAmt->setText("180000");
    form.ed_Phone1->setText("010-9'9");
    form.ed_Phone2->setText("02-1");
    QTest::mouseClick(form.btn_Setting, Qt::LeftButton);
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    // Quotes in the name and phone are stored as typed.
    QCOMPARE(w.rows("select * from TB_PaymentSet where PS_SEQ = 6"),
             QStringList{"6|O'Neil|010-9'9|02-1|25|180000|<null>|<null>|<null>|1"});
    QCOMPARE(listedNames(form), QStringList({"가", "O'Neil"}));
    // After an add, every field but the pay day is cleared; the pay day keeps the 25 typed.
    QCOMPARE(QStringList({form.ed_Addname->text(), form.ed_PayAmt->text(), form.ed_Phone1->text(),
                          form.ed_Phone2->text(), form.ed_PayDay->text()}),
             QStringList({"", "", "", "", "25"}));
}

void TestPaymentProcess::removingKeepsPayments() {
    TestWorld w;
    w.openDatabase();
    add(w, {1, "가", 1, 100000, "202403", "20240301"});
    add(w, {2, "나", 2});
    addPayment(w, "202403", 1, 1, "20240301");
    TfmPaymentProcess form;
    form.show();
    check(form, "가");
    QTest::mouseClick(form.btn_Delete, Qt::LeftButton); // answered with Cancel
    QCOMPARE(texts(MessageBoxes::takeShown()), QStringList{"수납|회원을 삭제 하시겠습니까?"});
    // Cancel leaves the student active.
    QCOMPARE(field(w, "PS_STATE"), QStringLiteral("1"));

    MessageBoxes::queueAnswer(true);
    QTest::mouseClick(form.btn_Delete, Qt::LeftButton);
    // Deleting only sets PS_STATE to 0: the student's payment row stays and the other student
    // stays active.
    QCOMPARE(field(w, "PS_STATE"), QStringLiteral("0"));
    QCOMPARE(field(w, "PS_STATE", 2), QStringLiteral("1"));
    QCOMPARE(w.rows("select PS_SEQ from TB_MonthPaymentList"), QStringList{"1"});
    QCOMPARE(listedNames(form), QStringList{"나"});
}

void TestPaymentProcess::editsAreStoredByColumn_data() {
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored");
    QTest::newRow("name") << int(ColName) << "박영수"
                          << "PS_NAME"
                          << "박영수";
    QTest::newRow("name with a quote") << int(ColName) << "O'Neil"
                                       << "PS_NAME"
                                       << "O'Neil";
    // An emptied name is not stored; the old name stays.
    QTest::newRow("name emptied") << int(ColName) << ""
                                  << "PS_NAME"
                                  << "김철수";
    QTest::newRow("day") << int(ColDay) << "25"
                         << "PS_DAY"
                         << "25";
    // A day or amount that is not a whole number, or that is beyond 2147483647, leaves the stored
    // value as it was (15 or 100000).
    QTest::newRow("day not a number") << int(ColDay) << "2a"
                                      << "PS_DAY"
                                      << "15";
    // A cell edit accepts a grouped amount and stores it without the commas.
    QTest::newRow("amount grouped") << int(ColAmount) << "150,000"
                                    << "PS_AMT"
                                    << "150000";
    QTest::newRow("amount plain") << int(ColAmount) << "7"
                                  << "PS_AMT"
                                  << "7";
    QTest::newRow("amount not a number") << int(ColAmount) << "1.5"
                                         << "PS_AMT"
                                         << "100000";
    QTest::newRow("day at the limit") << int(ColDay) << "2147483647"
                                      << "PS_DAY"
                                      << "2147483647";
    QTest::newRow("day beyond the limit") << int(ColDay) << "2147483648"
                                          << "PS_DAY"
                                          << "15";
    QTest::newRow("amount at the limit") << int(ColAmount) << "2,147,483,647"
                                         << "PS_AMT"
                                         << "2147483647";
    QTest::newRow("amount beyond the limit") << int(ColAmount) << "2,147,483,648"
                                             << "PS_AMT"
                                             << "100000";
    QTest::newRow("amount of 20 digits") << int(ColAmount) << "99999999999999999999"
                                         << "PS_AMT"
                                         << "100000";
    QTest::newRow("phone 1") << int(ColPhone1) << "010-'1'"
                             << "PS_PHONENUM1"
                             << "010-'1'";
    QTest::newRow("phone 1 emptied") << int(ColPhone1) << ""
                                     << "PS_PHONENUM1"
                                     << "";
    QTest::newRow("phone 2") << int(ColPhone2) << "02-3"
                             << "PS_PHONENUM2"
                             << "02-3";
}

void TestPaymentProcess::editsAreStoredByColumn() {
#ifdef Q_OS_WIN
    QSKIP("A cell's edit is committed through keyboard focus, which Qt's minimal platform under Wine does "
          "not give");
#endif
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(QString, column);
    QFETCH(QString, stored);
    TestWorld w;
    w.openDatabase();
    add(w, {1, "김철수", 15, 100000});
    add(w, {2, "이영희", 20, 100000});
    TfmPaymentProcess form;
    form.show();
    check(form, "김철수");
    // A full snapshot of student 2, so the test can show that the edit touched only student 1.
    const QString other = field(w, "*", 2);
    const int logLines = w.logLines().size();
    w.takeStatements();
    typeIntoCell(form.sg_list, col, 1, typed);
    QCOMPARE(field(w, column), stored);
    QCOMPARE(field(w, "*", 2), other);
    // Stored as typed, nothing reloaded: the check stays.
    for (const QString& sql : w.takeStatements())
        QVERIFY2(sql.startsWith("Update TB_PaymentSet set " + column), qPrintable(sql));
    QVERIFY(form.sg_list->GetCheckBoxState(0, 1));
    QCOMPARE(w.logLines().size(), logLines);
    // No row may end up with a day or amount stored as anything but an integer.
    QCOMPARE(
        w.rows(QStringLiteral("select count(*) from TB_PaymentSet where %1 <> 'integer' or %2 <> 'integer'")
                   .arg(typeOf("PS_DAY"), typeOf("PS_AMT"))),
        QStringList{"0"});
}

void TestPaymentProcess::lastPayDayAndStatusCannotBeEdited() {
    TestWorld w;
    w.openDatabase();
    add(w, {1, "김철수", 15, 100000, "202403", "20240301"});
    TfmPaymentProcess form;
    form.show();
    TAdvStringGrid* grid = form.sg_list;
    for (int col : {int(ColLastPayDay), int(ColStatus)}) {
        grid->setFocus();
        grid->setCurrentCell(0, col);
        // F2 on the last-pay-day and status cells opens no editor.
        QTest::keyClick(grid, Qt::Key_F2);
        QVERIFY2(!grid->indexWidget(grid->model()->index(0, col)), qPrintable(QString::number(col)));
    }
    for (int col = ColName; col <= ColPhone2; ++col)
        QVERIFY(grid->OnCanEditCell(col, 1));
    QVERIFY(!grid->OnCanEditCell(ColLastPayDay, 1));
    QVERIFY(!grid->OnCanEditCell(ColStatus, 1));

    // The check column of the empty row of an empty list takes no typing either.
    typeAsOperator(form.ed_name, QStringLiteral("없"));
    QCOMPARE(grid->RowCount(), 2);
    QVERIFY(!typingOpensEditor(grid, 0, 1));
    QVERIFY(typingOpensEditor(grid, ColName, 1));
}

void TestPaymentProcess::editAfterSortingStoresTheRowsStudent() {
    TestWorld w;
    w.openDatabase();
    add(w, {1, "나", 1});
    add(w, {2, "가", 2});
    TfmPaymentProcess form;
    form.show();
    QCOMPARE(listedNames(form), QStringList({"나", "가"}));
    QHeaderView* header = form.sg_list->horizontalHeader();
    // A click on the name header sorts the rows by name, so row 1 now holds 가, seq 2.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(ColName) + 10, header->height() / 2));
    QCOMPARE(listedNames(form), QStringList({"가", "나"}));
    typeIntoCell(form.sg_list, ColPhone2, 1, "02-77");
    // The edit goes to seq 2, the student now shown in row 1, not to seq 1, which was first before
    // the sort.
    QCOMPARE(w.rows("select PS_SEQ, PS_PHONENUM2 from TB_PaymentSet order by PS_SEQ"),
             QStringList({"1|", "2|02-77"}));
}

void TestPaymentProcess::nameFilter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("quote") << "'" << int(StateAll) << QStringList{"O'Neil"};
    // The filter matches "%", "_" and "\" as plain characters: "_" finds a_b but not axb. The
    // statement escapes them with ESCAPE '\', as failingListQueryIsLogged shows.
    QTest::newRow("percent") << "%" << int(StateAll) << QStringList{"100%달성"};
    QTest::newRow("underscore") << "_" << int(StateAll) << QStringList{"a_b"};
    QTest::newRow("backslash") << "\\" << int(StateAll) << QStringList{"c\\d"};
    QTest::newRow("digits") << "100" << int(StateAll) << QStringList({"100%달성", "100점"});
    QTest::newRow("Korean") << "철" << int(StateAll) << QStringList({"김철수", "박철민"});
    QTest::newRow("with paid state") << "철" << int(StatePaid) << QStringList{"박철민"};
    QTest::newRow("with unpaid state") << "철" << int(StateUnpaid) << QStringList{"김철수"};
}

void TestPaymentProcess::nameFilter() {
    QFETCH(QString, typed);
    QFETCH(int, state);
    QFETCH(QStringList, expected);
    TestWorld w;
    w.openDatabase();
    int seq = 0;
    // The braced initialiser is evaluated left to right, so each student's day equals its new seq
    // and the day order is the insertion order.
    for (const QString name : {"O'Neil", "100%달성", "100점", "a_b", "axb", "c\\d", "김철수"})
        add(w, {++seq, name, seq});
    // 박철민 paid this month, so only it is paid. The counts after clearing are 8 for all, 1 for paid
    // and 7 for unpaid.
    add(w, {++seq, "박철민", seq, 100000, "202403", "20240301"});
    TfmPaymentProcess form;
    form.cmb_State->setCurrentIndex(state);
    typeAsOperator(form.ed_name, typed);
    QCOMPARE(listedNames(form), expected);
    form.ed_name->selectAll();
    QTest::keyClick(form.ed_name, Qt::Key_Backspace);
    QCOMPARE(listedNames(form).size(), state == StateAll ? seq : state == StatePaid ? 1 : seq - 1);
}

void TestPaymentProcess::failingListQueryIsLogged() {
    TestWorld w;
    w.openDatabase();
    add(w, {1, "김철수"});
    // Renaming the table makes every list query fail while the form is built and while it filters.
    w.exec("alter table TB_PaymentSet rename to TB_Gone");
    const int logLines = w.logLines().size();
    TfmPaymentProcess form;
    const QStringList log = w.logLines().mid(logLines);
    // Exactly one line is logged: "DBError()" followed by the failed statement. No box is shown,
    // and the list is left empty.
    QCOMPARE(log.size(), 1);
    QVERIFY2(log[0].endsWith(
                 "> DBError()select * from TB_PaymentSet  where PS_STATE = 1   order by PS_DAY,PS_NAME"),
             qPrintable(log[0]));
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    QCOMPARE(form.sg_list->RowCount(), 2);
    QVERIFY(listedNames(form).isEmpty());

    typeAsOperator(form.ed_name, "김");
    QVERIFY2(w.logLines().last().endsWith("> DBError()select * from TB_PaymentSet  where PS_STATE = 1   AND "
                                          "PS_NAME Like '%김%' ESCAPE '\\'  order by PS_DAY,PS_NAME"),
             qPrintable(w.logLines().last()));
}

void TestPaymentProcess::reloadDuringLoadEndsOnLatestFilter() {
    TestWorld w;
    w.openDatabase();
    // Forty unpaid students, with days spread over 1 to 28 by seq % 28 + 1.
    for (int seq = 1; seq <= 40; ++seq)
        add(w, {seq, QStringLiteral("학생%1").arg(seq), seq % 28 + 1});
    TfmPaymentProcess form;
    form.show();
    int keys = 0;
    // The timer fires while the list reloads for the unpaid filter, and types "3" into the name
    // filter in the middle of that load.
    QTimer::singleShot(0, this, [&] {
        ++keys;
        QTest::keyClicks(form.ed_name, "3");
    });
    form.cmb_State->setCurrentIndex(StateUnpaid);
    // A count of 1 shows the timer fired before setCurrentIndex returned, so during the load.
    QCOMPARE(keys, 1);
    QStringList names = listedNames(form);
    names.sort();
    // The final list holds only the 13 names containing "3", and the row count matches them
    // exactly, so no rows remain from the earlier load.
    QCOMPARE(names, QStringList({"학생13", "학생23", "학생3", "학생30", "학생31", "학생32", "학생33",
                                 "학생34", "학생35", "학생36", "학생37", "학생38", "학생39"}));
    QCOMPARE(form.sg_list->RowCount(), names.size() + 1);
}

void TestPaymentProcess::destroyedDuringLoadOrQuestion() {
    TestWorld w;
    w.openDatabase();
    for (int seq = 1; seq <= 5; ++seq)
        add(w, {seq, QStringLiteral("학생%1").arg(seq)});

    // Closed for good (the program ending) while the list loads after adding a student.
    QPointer<TfmPaymentProcess> form = new TfmPaymentProcess;
    form->ed_Addname->setText("새학생");
    form->ed_PayAmt->setText("1000");
    // The form is deleted while the reload that follows the add is running. The click must return
    // without touching it.
    QTimer::singleShot(0, this, [&] { delete form.data(); });
    form->btn_Setting->click();
    QVERIFY(form.isNull());
    QCOMPARE(fmPaymentProcess, nullptr);
    // The new student was stored before the form went away, and took seq 6.
    QCOMPARE(w.rows("select PS_SEQ from TB_PaymentSet where PS_NAME = '새학생'"), QStringList{"6"});

    // ... and while the question before paying is open.
    form = new TfmPaymentProcess;
    form->show();
    clickHeaderCheckBox(form->sg_list);
    MessageBoxes::queueAnswer(true);
    // The form is deleted while its pay question is open. Even with a yes queued, no payment is
    // stored.
    MessageBoxes::whileNextQuestion([&] { delete form.data(); });
    form->btn_Pay->click();
    QVERIFY(form.isNull());
    QVERIFY(w.rows("select * from TB_MonthPaymentList").isEmpty());
}

QTEST_MAIN(TestPaymentProcess)
#include "tst_paymentprocess.moc"
