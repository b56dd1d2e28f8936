/*
 * Checks that calendars show Korean text under a C locale. Each data row pairs a window factory
 * with a function that picks one calendar from it: the payment report's own month calendar, or the
 * calendar of a date field. With 10 March 2024 selected, the test reads the first day of the week,
 * the month button, the weekday row of the calendar's inner table view, and the header buttons in
 * drawn order. main sets the locale variables before QApplication exists.
 */
#include "ScriptedPlayer.h"
#include "TestSupport.h"
#include "TrayWindows.h"

#include "app/uMain.h"
#include "desktop/Desktop.h"
#include "report/uNoticeReport.h"
#include "report/uReport.h"
#include "statistics/uStatistics.h"
#include "tuition/uPaymentReport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <memory>

// The program is Korean whatever the system language: this test runs under a C
// locale, as a machine set up in English or without any language would, and
// looks at what the calendars show.

namespace {

using CalendarOf = std::function<QCalendarWidget*(QWidget* window)>;

// A data-row tag, the window factory, and the function that picks the calendar out of that window.
struct Calendar {
    const char* row;
    WindowMaker make;
    CalendarOf calendarOf;
};

// Every calendar of the windows: their own, and those a date field opens.
QList<Calendar> everyCalendar() {
    // Each factory is shared by every row for the same window.
    const WindowMaker paymentReport = [] { return new TfmPaymentReport; };
    const WindowMaker attendance = [] { return new TfmReport; };
    const WindowMaker statistics = [] { return new TfmStatistics; };
    const WindowMaker notices = [] { return new TfmNoticeReport; };
    // Each static_cast relies on its row's factory making that class; the two are paired only
    // here.
    return {
        {"payment report, month calendar", paymentReport,
         [](QWidget* w) { return static_cast<TfmPaymentReport*>(w)->MonthCalendar1; }},
        {"attendance report, first day", attendance,
         [](QWidget* w) { return static_cast<TfmReport*>(w)->dt_FromDate->calendarWidget(); }},
        {"attendance report, last day", attendance,
         [](QWidget* w) { return static_cast<TfmReport*>(w)->dt_ToDate->calendarWidget(); }},
        {"statistics, first day", statistics,
         [](QWidget* w) { return static_cast<TfmStatistics*>(w)->dt_FromDate->calendarWidget(); }},
        {"statistics, last day", statistics,
         [](QWidget* w) { return static_cast<TfmStatistics*>(w)->dt_ToDate->calendarWidget(); }},
        {"notice log, day", notices,
         [](QWidget* w) { return static_cast<TfmNoticeReport*>(w)->dt_Date->calendarWidget(); }},
    };
}

// The weekday names stand in the view's first row; a column of week numbers may
// come first.
QStringList weekdayNames(QCalendarWidget* calendar) {
    // Looks up the calendar's inner view by object name. If it is not found the result is empty,
    // so the comparison fails instead of crashing.
    auto* view = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    if (!view) return {};
    // With a week-number column, column 0 holds the week numbers. For example, ISOWeekNumbers
    // makes the names run from column 1 to 7.
    const int first = calendar->verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader ? 0 : 1;
    QStringList names;
    for (int col = first; col < first + 7; ++col)
        names << view->model()->index(0, col).data().toString();
    return names;
}

QString shownMonth(QCalendarWidget* calendar) {
    auto* button = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    return button ? button->text() : QString();
}

// The header's texts from left to right, as they are drawn.
QString headerText(QCalendarWidget* calendar) {
    auto* bar = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
    if (!bar) return {};
    QList<QToolButton*> buttons;
    // Hidden buttons and buttons without text are skipped. Sorting by x gives the drawn order, not
    // the child order.
    for (QToolButton* button : bar->findChildren<QToolButton*>())
        if (button->isVisible() && !button->text().isEmpty()) buttons << button;
    std::sort(buttons.begin(), buttons.end(), [](QToolButton* a, QToolButton* b) { return a->x() < b->x(); });
    QStringList texts;
    for (QToolButton* button : buttons)
        texts << button->text();
    // Joined with single spaces, so "2024년 3월" means the year button stands left of the month
    // button.
    return texts.join(QLatin1Char(' '));
}

} // namespace

class TestKorean : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyTrayWindowWithACalendarIsHere();
    void calendars_data();
    void calendars();
};

void TestKorean::everyTrayWindowWithACalendarIsHere() {
    TestWorld world;
    world.openDatabase();
    QList<WindowMaker> tested;
    for (const Calendar& calendar : everyCalendar())
        tested << calendar.make;
    ScriptedPlayer player;
    TForm1 form(&player);
    // hasCalendar limits the check to tray windows that have a calendar.
    const QStringList missing = trayWindowsMissing(form, tested, hasCalendar);
    QVERIFY2(missing.isEmpty(), qPrintable("calendars not looked at: " + missing.join(", ")));
}

void TestKorean::calendars_data() {
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<CalendarOf>("calendarOf");
    for (const Calendar& calendar : everyCalendar())
        QTest::newRow(calendar.row) << calendar.make << calendar.calendarOf;
}

void TestKorean::calendars() {
    QFETCH(WindowMaker, make);
    QFETCH(CalendarOf, calendarOf);
    // Under a Korean system language the test would prove nothing, so it stops there.
    QVERIFY2(QLocale::system().language() != QLocale::Korean, "the system language is not Korean");
    TestWorld world; // 10 March 2024
    world.openDatabase();
    std::unique_ptr<QWidget> window(make());
    QCalendarWidget* calendar = calendarOf(window.get());
    QVERIFY(calendar);
    // A fixed date makes the shown month March 2024 whatever the current date is.
    calendar->setSelectedDate(QDate(2024, 3, 10));
    calendar->show();

    QCOMPARE(calendar->firstDayOfWeek(), Qt::Sunday);
    QCOMPARE(shownMonth(calendar), QStringLiteral("3월"));
    QCOMPARE(weekdayNames(calendar), QStringList({"일", "월", "화", "수", "목", "금", "토"}));
    // Year before month, as Korean dates are read.
    calendar->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(calendar->window()));
    // Polls until the header matches or the wait times out, since the buttons' visibility and
    // positions settle after showing.
    QTRY_COMPARE(headerText(calendar), QStringLiteral("2024년 3월"));
}

int main(int argc, char* argv[]) {
    // Before anything reads the system locale.
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("LANG", "C.UTF-8");
    QApplication app(argc, argv);
    // Called after the application exists and before any window is made, so every window in the
    // tests gets it.
    Desktop::installKoreanLook(app);
    // A hand-written main replaces QTEST_MAIN so the environment is set before QApplication is
    // built.
    TestKorean test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_korean.moc"
