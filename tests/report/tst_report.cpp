/*
 * Checks the attendance report window: its layout, how it opens and closes, the SQL it runs for a
 * period and a name, and how it lists, colours, sorts and exports the timers in TB_TimerEvent.
 * Each test opens a fresh test database, adds timers through addTimer or raw SQL, opens TfmReport
 * on its default day of 2024-03-10, and reads the grid back by column or through ExportTable with
 * its header row. The window searches again whenever a date changes, or when the name changes key
 * by key, so tests drive it through those widgets and read the result right after. Tests that
 * close the window mid-work do so from queued timer callbacks that run inside Execute's modal
 * loop.
 */
#include "TestSupport.h"

#include "data/uDBFunction.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/SaveDialog.h"
#include "grid/TAdvStringGrid.h"
#include "report/uReport.h"
#include "statistics/StatisticsData.h"

#include <QDateEdit>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// The five column titles, which form the first row of every ExportTable: date, name, arrival,
// leaving and state.
const QStringList header = {"날짜", "이름", "등원시간", "하원시간", "상태"};
// Five empty cells: the single blank row the grid keeps when a search finds nothing.
const QStringList emptyRow(5);

// A timer as the class timer stores it: its day, number, name, start and end stamps.
void addTimer(const QString& day, int no, const QString& name, const QString& start, const QString& end) {
    // storeTimerRow takes the number as text.
    storeTimerRow(day, QString::number(no), name, start, end);
}

// Adds one timer per listed day in March 2024, numbered 1, 2, ... in list order and named after
// its day. Day 9 gives 학생9 on 20240309 from 09:00 to 10:00, and a repeated day gets a second timer
// with the next number.
void addTimers(const QList<int>& days) {
    int no = 0;
    for (int day : days) {
        const QString date = QStringLiteral("202403%1").arg(day, 2, 10, QLatin1Char('0'));
        addTimer(date, ++no, QStringLiteral("학생%1").arg(day), date + "090000", date + "100000");
    }
}

// Returns the cells of one column below the header row.
QStringList column(const TfmReport& form, int col) {
    QStringList cells;
    for (int row = 1; row < form.sg_EmployeeList->RowCount(); ++row)
        cells << form.sg_EmployeeList->Cells(col, row);
    return cells;
}

void showAndWait(QWidget& form) {
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

void clickHeader(TAdvStringGrid* grid, int col) {
    QHeaderView* header = grid->horizontalHeader();
    // The section's rectangle in viewport coordinates, so the click lands on that column even when
    // the header is scrolled.
    const QRect section(header->sectionViewportPosition(col), 0, header->sectionSize(col), header->height());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section.center());
}

// Sets the start, then the end; each change starts its own search, so in between the list shows
// the new start with the old end.
void setPeriod(TfmReport& form, const QDate& from, const QDate& to) {
    form.dt_FromDate->setDate(from);
    form.dt_ToDate->setDate(to);
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void componentsAndLayout();
    void executeShowsModallyAndDestroys();
    void closedWhileTheListFills();
    void statementText_data();
    void statementText();
    void dayWithoutTimers();
    void period_data();
    void period();
    void timesShownUnderTheDayTheTimerWasSet();
    void stateOfEachTimer();
    void weekdayAfterTheDate_data();
    void weekdayAfterTheDate();
    void nameFilterFollowsEachKey_data();
    void nameFilterFollowsEachKey();
    void headerSortsUntilTheNextSearch();
    void searchDuringLoadEndsOnLatestPeriod();
    void exportWritesEveryCellAsWhatItHolds();
};

void TestReport::componentsAndLayout() {
    TestWorld w;
    w.openDatabase();
    TfmReport form;
    showAndWait(form);
    QCOMPARE(form.windowTitle(), QStringLiteral("보고서"));
    // 882 by 631 is the starting size, and the layout loop below starts from it.
    QCOMPARE(form.size(), QSize(882, 631));
    QCOMPARE(fmReport, &form);

    // The top panel holds the search fields. The list panel fills the rest of the height, checked
    // below as the window height minus 105.
    QCOMPARE(form.findChild<QFrame*>("AdvSmoothPanel2")->height(), 105);
    QLabel* search = form.findChild<QLabel*>("lb_Search");
    QVERIFY(search);
    QCOMPARE(search->text(), QStringLiteral("조회조건"));
    QCOMPARE(search->font().family(), QStringLiteral("맑은 고딕"));
    QCOMPARE(search->font().pointSize(), 15);
    // Each row gives a label's name, its text, the field it is buddy to, and that field's
    // accessible name. The "~" label's field is named "조회기간 ~", so the two date fields have
    // different accessible names.
    const QList<QStringList> fields = {{"AdvSmoothLabel3", "조회기간", "dt_FromDate", "조회기간"},
                                       {"AdvSmoothLabel4", "~", "dt_ToDate", "조회기간 ~"},
                                       {"lb_EtcDetail", "이름", "ed_SearchName", "이름"}};
    for (const QStringList& field : fields) {
        auto* label = form.findChild<QLabel*>(field[0]);
        QVERIFY2(label, qPrintable(field[0]));
        QCOMPARE(label->text(), field[1]);
        auto* edit = form.findChild<QWidget*>(field[2]);
        QVERIFY2(edit, qPrintable(field[2]));
        QCOMPARE(label->buddy(), edit);
        QCOMPARE(edit->accessibleName(), field[3]);
    }
    for (QDateEdit* picker : {form.dt_FromDate, form.dt_ToDate}) {
        QVERIFY(picker->calendarPopup());
        QCOMPARE(picker->width(), 99);
        // Both ends default to the test clock's day, 2024-03-10.
        QCOMPARE(picker->date(), QDate(2024, 3, 10));
    }
    QCOMPARE(form.ed_SearchName->width(), 120);
    QVERIFY(form.ed_SearchName->text().isEmpty());
    const QList<QPair<QString, QString>> buttons = {{"btn_Excel", "엑셀"}, {"btn_Close", "닫기"}};
    for (const auto& [name, caption] : buttons) {
        auto* button = form.findChild<QPushButton*>(name);
        QVERIFY2(button, qPrintable(name));
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->size(), QSize(70, 20));
    }

    TAdvStringGrid* grid = form.findChild<TAdvStringGrid*>("sg_EmployeeList");
    QVERIFY(grid);
    QCOMPARE(grid->ColCount(), 5);
    // Row 0 of ExportTable is the header, so even an empty grid exports the titles.
    QCOMPARE(grid->ExportTable().value(0), header);
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);

    QWidget* panel = form.findChild<QWidget*>("pan_EmployeeList");
    QVERIFY(panel);
    QCOMPARE(grid->parentWidget(), panel);
    QCOMPARE(form.lb_SearchCount1->text(), QStringLiteral("조회건수"));
    QCOMPARE(form.lb_SearchCount->text(), QStringLiteral("0"));
    QCOMPARE(form.lb_Count1->text(), QStringLiteral("건"));
    // Tries the starting size, one larger and one smaller. At 600 by 400 the panel is 400 - 105 =
    // 295 high and the grid 295 - 21 - 50 = 224.
    for (const QSize size : {QSize(882, 631), QSize(1200, 900), QSize(600, 400)}) {
        form.resize(size);
        QTRY_COMPARE(panel->height(), size.height() - 105);
        // The grid sits 10 from the left, 21 from the top, 20 from the right and 50 above the
        // panel's bottom, where the count labels go.
        QCOMPARE(grid->geometry(), QRect(10, 21, panel->width() - 10 - 20, panel->height() - 21 - 50));
        QVERIFY(form.lb_SearchCount1->y() > grid->geometry().bottom());
        QVERIFY(form.lb_Count1->geometry().bottom() < panel->height());
        // The columns share the list's width, whole, without a horizontal scroll bar.
        QHeaderView* columns = grid->horizontalHeader();
        QCOMPARE(columns->length(), grid->viewport()->width());
        for (int col = 0; col < 5; ++col)
            QVERIFY2(columns->sectionSize(col) >= 80, qPrintable(QString::number(col)));
        QVERIFY(!grid->horizontalScrollBar()->isVisible());
    }
}

void TestReport::executeShowsModallyAndDestroys() {
    TestWorld w;
    w.openDatabase();
    QWidget owner;
    owner.show();
    QPointer<TfmReport> seen;
    bool modal = false;
    bool overOwner = false;
    // Runs inside the modal loop that Execute starts, since a zero-delay singleShot fires only
    // once an event loop processes events.
    QTimer::singleShot(0, this, [&] {
        seen = fmReport;
        modal = fmReport && fmReport->isModal() && fmReport->isVisible();
        // The dialog's native window must be transient for the owner's window, so that it stays
        // above it.
        overOwner = fmReport && fmReport->windowHandle()->transientParent() == owner.windowHandle();
        if (fmReport) QTest::mouseClick(fmReport->btn_Close, Qt::LeftButton);
    });
    TfmReport::Execute(&owner);
    QVERIFY(modal);
    QVERIFY(overOwner);
    // A QPointer goes null only when its object is deleted, so Execute returns after destroying
    // the form, and fmReport is reset as well.
    QVERIFY(seen.isNull());
    QCOMPARE(fmReport, nullptr);
}

// "닫기" pressed while the list fills: the fill ends, then the window goes.
void TestReport::closedWhileTheListFills() {
    TestWorld w;
    w.openDatabase();
    // The window opens on a day without timers. Pending events are handled once a frame has passed,
    // so the list is long enough to be caught half-filled.
    w.exec("insert into TB_TimerEvent with recursive n(i) as (select 1 union all select i + 1 from n "
           "where i < 100000) select '20240301', i, '학생', '20240301090000', '20240301100000', 1 from n");
    bool closedMidLoad = false;
    QTimer::singleShot(0, this, [&] {
        // The first rows inserted trigger the close. Queuing the click lets it run at a point
        // where the fill hands control back to the event loop.
        connect(fmReport->sg_EmployeeList->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            QTimer::singleShot(0, this, [&] {
                const TAdvStringGrid* list = fmReport->sg_EmployeeList;
                // If the last row is still blank, rows were added before their cells were filled,
                // meaning the close came mid-fill.
                closedMidLoad = list->Cells(0, list->RowCount() - 1).isEmpty();
                QTest::mouseClick(fmReport->btn_Close, Qt::LeftButton);
            });
        });
        // Moving the start to 2024-03-01 starts the long fill.
        fmReport->dt_FromDate->setDate(QDate(2024, 3, 1));
    });
    TfmReport::Execute(nullptr);
    // The close went through even though it came mid-fill, and the window was destroyed.
    QVERIFY(closedMidLoad);
    QCOMPARE(fmReport, nullptr);
}

void TestReport::statementText_data() {
    // The exact text the form builds, spaces included, for the default one-day period of
    // 2024-03-10.
    const QString period = QStringLiteral("select * from TB_TimerEvent ") +
                           " where TE_DATE Between '20240310' " + " AND '20240310' ";
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("statement");
    QTest::newRow("no name") << "" << period;
    // The name matches anywhere through LIKE with a backslash escape. "a_" becomes '%a\_%' and
    // matches a literal underscore, and a quote is doubled, so "O'N" gives 'O''N'.
    QTest::newRow("name") << "김" << period + " AND TE_NAME Like '%김%' ESCAPE '\\' ";
    QTest::newRow("quote doubled") << "O'N" << period + " AND TE_NAME Like '%O''N%' ESCAPE '\\' ";
    QTest::newRow("underscore stands for itself")
        << "a_" << period + " AND TE_NAME Like '%a\\_%' ESCAPE '\\' ";
}

void TestReport::statementText() {
    QFETCH(QString, name);
    QFETCH(QString, statement);
    TestWorld w;
    w.openDatabase();
    w.takeStatements();
    TfmReport form;
    // setText fills in all but the last character without a search of its own, and the typed last
    // key then issues the one statement compared below. With no name, that statement is the form's
    // opening search.
    if (!name.isEmpty()) {
        w.takeStatements();
        form.ed_SearchName->setText(name.chopped(1));
        typeAsOperator(form.ed_SearchName, name.right(1));
    }
    // in the key's order, which a server, unlike the file, does not keep by itself
    QCOMPARE(w.takeStatements(), QStringList{statement + " order by TE_DATE,TE_Seq"});
}

void TestReport::dayWithoutTimers() {
    TestWorld w;
    w.openDatabase();
    addTimers({9, 11});
    TfmReport form;
    // Timers exist on the 9th and 11th only, so the default day, the 10th, shows the blank row and
    // a count of 0.
    QCOMPARE(form.sg_EmployeeList->ExportTable(), Table({header, emptyRow}));
    QCOMPARE(form.lb_SearchCount->text(), QStringLiteral("0"));
}

void TestReport::period_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("names");
    const QDate ninth(2024, 3, 9);
    const QDate tenth(2024, 3, 10);
    const QDate twelfth(2024, 3, 12);
    QTest::newRow("one day") << tenth << tenth << QStringList{"학생10", "학생10"};
    // A start after the end finds nothing, because the two ends are not swapped.
    QTest::newRow("first after last") << twelfth << ninth << QStringList{};
    QTest::newRow("several days, both ends included")
        << ninth << QDate(2024, 3, 11) << QStringList{"학생10", "학생10", "학생11", "학생9"};
    QTest::newRow("days without timers") << QDate(2024, 2, 1) << QDate(2024, 3, 8) << QStringList{};
}

void TestReport::period() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, names);
    TestWorld w;
    w.openDatabase();
    // The 10th appears twice, so the opening search on that day counts 2 before the period
    // changes.
    addTimers({9, 10, 11, 12, 10});
    TfmReport form;
    QCOMPARE(form.lb_SearchCount->text(), QStringLiteral("2"));
    setPeriod(form, from, to);
    QStringList listed = column(form, 1);
    listed.sort(); // in the database's order
    // A search that finds nothing leaves the one blank row, read back as a single empty name.
    QCOMPARE(listed, names.isEmpty() ? QStringList{""} : names);
    QCOMPARE(form.lb_SearchCount->text(), QString::number(names.size()));
}

void TestReport::timesShownUnderTheDayTheTimerWasSet() {
    TestWorld w;
    w.openDatabase();
    addTimer("20240310", 1, "김철수", "20240310090500", "20240310100500");
    addTimer("20240310", 2, "늦은학생", "20240310235000", "20240311005000"); // 60 minutes from 23:50
    addTimer("20240310", 3, "취소학생", "20240310140000", "20240310153000");
    TdmDBFunction::CancelTimerEvent("20240310", "3"); // cancelled early
    addTimer("20240311", 1, "다음날", "20240311090000", "20240311100000");
    // The timer on the 11th lies outside the default day and is not listed. The late timer, which
    // leaves after midnight, stays under the 10th.
    TfmReport form;
    // At 09:00 both timers left run: their leaving times are the planned ones.
    QCOMPARE(form.sg_EmployeeList->ExportTable(),
             Table({header,
                    {"2024-03-10 (일)", "김철수", "09:05:00", "10:05:00 예정", "수업중"},
                    {"2024-03-10 (일)", "늦은학생", "23:50:00", "00:50:00 예정", "수업중"},
                    {"2024-03-10 (일)", "취소학생", "14:00:00", "15:30:00", "취소"}}));
    QCOMPARE(form.lb_SearchCount->text(), QStringLiteral("3"));
}

// Each timer's state at a moment: running while its end is ahead, ended from its end on, cancelled
// whenever TE_ENABLE is 0; cancelled rows greyed and counted apart, as the statistics count them.
void TestReport::stateOfEachTimer() {
    TestWorld w;
    w.openDatabase();
    // Now is exactly 09:00:00, the end of 지금끝, to show that a timer counts as ended from its end
    // on.
    w.setNow(QDateTime(QDate(2024, 3, 10), QTime(9, 0, 0)));
    addTimer("20240310", 1, "끝난학생", "20240310080000", "20240310085959");
    addTimer("20240310", 2, "지금끝", "20240310080000", "20240310090000");
    addTimer("20240310", 3, "수업학생", "20240310083000", "20240310093000");
    addTimer("20240310", 4, "취소학생", "20240310083000", "20240310093000");
    TdmDBFunction::CancelTimerEvent("20240310", "4");
    addTimer("20240310", 5, "끝난취소", "20240310070000", "20240310080000");
    TdmDBFunction::CancelTimerEvent("20240310", "5");
    addTimer("20240309", 1, "어제학생", "20240309170000", "20240309180000");
    TfmReport form;
    // Covers both days, so the timer of the 9th is listed first.
    setPeriod(form, QDate(2024, 3, 9), QDate(2024, 3, 10));
    const Table expected{header,
                         {"2024-03-09 (토)", "어제학생", "17:00:00", "18:00:00", "종료"},
                         {"2024-03-10 (일)", "끝난학생", "08:00:00", "08:59:59", "종료"},
                         {"2024-03-10 (일)", "지금끝", "08:00:00", "09:00:00", "종료"},
                         {"2024-03-10 (일)", "수업학생", "08:30:00", "09:30:00 예정", "수업중"},
                         {"2024-03-10 (일)", "취소학생", "08:30:00", "09:30:00", "취소"},
                         {"2024-03-10 (일)", "끝난취소", "07:00:00", "08:00:00", "취소"}};
    QCOMPARE(form.sg_EmployeeList->ExportTable(), expected);

    const QAbstractItemModel* cells = form.sg_EmployeeList->model();
    for (int row = 0; row < cells->rowCount(); ++row) {
        // Reads the state column of the same row in the expected table; the model has no header
        // row, hence row + 1.
        const bool cancelled = expected[row + 1][4] == "취소";
        for (int col = 0; col < 5; ++col) {
            // Cancelled rows carry grey 0x9a9a9a as their foreground in every column, and no other
            // row carries that grey.
            const QVariant text = cells->index(row, col).data(Qt::ForegroundRole);
            QVERIFY2(cancelled ==
                         (text.isValid() && text.value<QBrush>().color() == QColor(0x9a, 0x9a, 0x9a)),
                     qPrintable(QStringLiteral("row %1, column %2").arg(row + 1).arg(col)));
        }
    }
    QCOMPARE(form.lb_SearchCount->text(), QStringLiteral("6"));
    // Two of the six rows are cancelled, and that number is shown beside the count; the label
    // widens to fit it.
    QCOMPARE(form.lb_Count1->text(), QStringLiteral("건 (취소 2건)"));
    QVERIFY(form.lb_Count1->width() >= form.lb_Count1->sizeHint().width());
    // The statistics window's figures for the same days.
    const StatisticsData::Attendance figures =
        StatisticsData::ReadAttendance(QDate(2024, 3, 9), QDate(2024, 3, 10));
    // The statistics count the same six timers: four held and two cancelled.
    QCOMPARE(figures.totalHeld() + figures.totalCancelled(), 6);
    QCOMPARE(figures.totalCancelled(), 2);

    // An hour later the timer has ended; a day without cancelled ones counts none.
    w.setNow(QDateTime(QDate(2024, 3, 10), QTime(10, 0, 0)));
    // setText followed by one typed key makes a single search for "수업학" at the new time.
    form.ed_SearchName->setText(QStringLiteral("수업"));
    typeAsOperator(form.ed_SearchName, QStringLiteral("학"));
    // By 10:00 the running timer has ended, so its leaving time loses the planned mark.
    QCOMPARE(form.sg_EmployeeList->ExportTable(),
             Table({header, {"2024-03-10 (일)", "수업학생", "08:30:00", "09:30:00", "종료"}}));
    // No row in the result is cancelled, so the cancelled count is left off.
    QCOMPARE(form.lb_Count1->text(), QStringLiteral("건"));
}

// The day of the week after each date, whatever the month and year.
void TestReport::weekdayAfterTheDate_data() {
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Monday") << "20240304"
                            << "2024-03-04 (월)";
    QTest::newRow("Thursday, leap day") << "20240229"
                                        << "2024-02-29 (목)";
    QTest::newRow("Friday") << "20240308"
                            << "2024-03-08 (금)";
    QTest::newRow("Thursday, another year") << "20261210"
                                            << "2026-12-10 (목)";
    QTest::newRow("Tuesday, year's end") << "20251230"
                                         << "2025-12-30 (화)";
    // An impossible date is shown with dashes but no weekday.
    QTest::newRow("not a day stays as stored") << "20241399"
                                               << "2024-13-99";
}

void TestReport::weekdayAfterTheDate() {
    QFETCH(QString, day);
    QFETCH(QString, shown);
    TestWorld w;
    w.openDatabase();
    addTimer(day, 1, "학생", day + "090000", day + "100000");
    TfmReport form;
    // TE_DATE is compared as text, so the ends '20240101' and '20261231' take in every row, even
    // '20241399'.
    setPeriod(form, QDate(2024, 1, 1), QDate(2026, 12, 31));
    QCOMPARE(form.sg_EmployeeList->Cells(0, 1), shown);
}

void TestReport::nameFilterFollowsEachKey_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("nothing") << "" << QStringList{"김철수", "홍길동", "김영희", "O'Neil", "100%"};
    QTest::newRow("김") << "김" << QStringList{"김철수", "김영희"};
    QTest::newRow("two keys") << "김영" << QStringList{"김영희"};
    QTest::newRow("quote") << "'" << QStringList{"O'Neil"};
    QTest::newRow("percent is a character") << "%" << QStringList{"100%"};
    QTest::newRow("no match") << "박" << QStringList{};
}

void TestReport::nameFilterFollowsEachKey() {
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    TestWorld w;
    w.openDatabase();
    int no = 0;
    for (const char* name : {"김철수", "홍길동", "김영희", "O'Neil", "100%"})
        addTimer("20240310", ++no, name, "20240310090000", "20240310100000");
    TfmReport form;
    // Drops the opening search so that only the keystrokes' statements are counted, and notes the
    // log so a failed statement would show as a new line.
    w.takeStatements();
    const QStringList logged = w.logLines();
    typeAsOperator(form.ed_SearchName, typed);
    QCOMPARE(w.takeStatements().size(), typed.size()); // one search per key
    QCOMPARE(column(form, 1), names.isEmpty() ? QStringList{""} : names);
    QCOMPARE(form.lb_SearchCount->text(), QString::number(names.size()));
    QCOMPARE(w.logLines(), logged); // no statement failed

    // The period still holds with a name: another day has none of them.
    setPeriod(form, QDate(2024, 3, 11), QDate(2024, 3, 11));
    // The name stays in its field, so the new period is searched together with it.
    QCOMPARE(form.lb_SearchCount->text(), QStringLiteral("0"));
}

void TestReport::headerSortsUntilTheNextSearch() {
    TestWorld w;
    w.openDatabase();
    // Adds one timer per day, out of date order, to tell the database's order apart from the
    // sorted orders.
    addTimer("20240311", 1, "나중", "20240311090000", "20240311100000");
    addTimer("20240309", 1, "가운데", "20240309080000", "20240309090000");
    addTimer("20240310", 1, "처음", "20240310070000", "20240310080000");
    TfmReport form;
    showAndWait(form);

    // One row: clicking "날짜" changes nothing.
    clickHeader(form.sg_EmployeeList, 0);
    QCOMPARE(column(form, 1), QStringList{"처음"});

    // Nothing found, then rows again: they can be sorted.
    form.dt_FromDate->setDate(QDate(2024, 3, 12));
    // A start of the 12th with the default end of the 10th finds nothing.
    QCOMPARE(form.lb_SearchCount->text(), QStringLiteral("0"));
    // Then the whole month, which gives three rows.
    setPeriod(form, QDate(2024, 3, 1), QDate(2024, 3, 31));
    const QStringList databaseOrder = column(form, 1);
    QCOMPARE(databaseOrder.size(), 3);
    // The first click on the name column sorts ascending by name.
    clickHeader(form.sg_EmployeeList, 1);
    QCOMPARE(column(form, 1), QStringList({"가운데", "나중", "처음"}));
    // Sorting by arrival time moves rows whole, with the names following their times.
    clickHeader(form.sg_EmployeeList, 2);
    QCOMPARE(column(form, 1), QStringList({"처음", "가운데", "나중"}));
    QCOMPARE(column(form, 2), QStringList({"07:00:00", "08:00:00", "09:00:00"}));

    // The next search shows the database's order again.
    form.dt_ToDate->setDate(QDate(2024, 3, 30));
    QCOMPARE(column(form, 1), databaseOrder);
}

void TestReport::searchDuringLoadEndsOnLatestPeriod() {
    TestWorld w;
    w.openDatabase();
    // Twelve timers from the 1st to the 10th, three of them on the 10th, so the new period's fill
    // can be interrupted.
    addTimers({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10});
    TfmReport form;
    showAndWait(form);
    // The operator picks another day while the list still fills.
    int changes = 0;
    // Fires while the search started by the line below is still filling. changes being 1 once
    // setDate returns shows that it ran inside that call.
    QTimer::singleShot(0, this, [&] {
        ++changes;
        form.dt_ToDate->setDate(QDate(2024, 3, 2));
    });
    form.dt_FromDate->setDate(QDate(2024, 3, 1));
    QCOMPARE(changes, 1);
    // The list ends on the latest period, the 1st to the 2nd, with no row left over from the
    // earlier search. RowCount includes the header row.
    QCOMPARE(column(form, 1), QStringList({"학생1", "학생2"}));
    QCOMPARE(form.sg_EmployeeList->RowCount(), 3);
    QCOMPARE(form.lb_SearchCount->text(), QStringLiteral("2"));
}

void TestReport::exportWritesEveryCellAsWhatItHolds() {
    TestWorld w;
    w.openDatabase();
    // Lets SaveDialog take its answer from queueFileName and record each request for takeRequests.
    ScriptedSaveDialog dialog;
    addTimer("20240310", 1, "김철수", "20240310090500", "20240310100500");
    // A name starting with '=' must reach the workbook as text, not as a formula.
    addTimer("20240310", 2, "=1+1", "20240310235000", "20240311005000");
    TdmDBFunction::CancelTimerEvent("20240310", "2");
    // 10:10 is set after the first two timers and before the third, so timer 1 has ended at 10:05
    // and timer 3 runs until 10:30.
    w.setNow(QDateTime(QDate(2024, 3, 10), QTime(10, 10, 0)));
    addTimer("20240310", 3, "수업학생", "20240310093000", "20240310103000");
    TfmReport form;
    showAndWait(form);
    const QString path = w.path("출결.xlsx");
    SaveDialog::queueFileName(path);

    QTest::mouseClick(form.btn_Excel, Qt::LeftButton);

    const QList<SaveDialog::Request> requests = SaveDialog::takeRequests();
    QCOMPARE(requests.size(), 1);
    // The proposed file name is the period's day.
    QCOMPARE(requests[0].proposedName, QStringLiteral("2024-03-10"));
    const Table expected = {header,
                            {"2024-03-10 (일)", "김철수", "09:05:00", "10:05:00", "종료"},
                            {"2024-03-10 (일)", "=1+1", "23:50:00", "00:50:00", "취소"},
                            {"2024-03-10 (일)", "수업학생", "09:30:00", "10:30:00 예정", "수업중"}};
    QCOMPARE(form.sg_EmployeeList->ExportTable(), expected);
    // The dates stay dates; a planned leaving time is no time anyone left at.
    const WorkbookContent content = readWorkbook(path, 5);
    // "<d>" marks a cell that readWorkbook found stored as a date or time. The planned leaving
    // time and the formula-like name stay plain strings.
    QCOMPARE(content.cells,
             Table({header,
                    {"<d>2024-03-10 00:00:00", "김철수", "<d>09:05:00", "<d>10:05:00", "종료"},
                    {"<d>2024-03-10 00:00:00", "=1+1", "<d>23:50:00", "<d>00:50:00", "취소"},
                    {"<d>2024-03-10 00:00:00", "수업학생", "<d>09:30:00", "10:30:00 예정", "수업중"}}));
    // Number formats of row 1, the first data row: the date as yyyy-mm-dd and both times as
    // hh:mm:ss.
    QCOMPARE(content.formats.value(1),
             QStringList({"yyyy-mm-dd", "General", "hh:mm:ss", "hh:mm:ss", "General"}));
    // Freezing at A2 keeps the header row in view while scrolling.
    QCOMPARE(content.frozen, QStringLiteral("A2"));
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    // The export button is enabled once the export has finished.
    QVERIFY(form.btn_Excel->isEnabled());
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
