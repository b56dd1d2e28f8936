/*
 * Checks the statistics form (TfmStatistics) against a seeded test database by comparing what it
 * computes and draws with direct SQL sums. Each test builds a TestWorld and usually runs seed()
 * first, which fixes "now" at 10 February 2024. The test then opens the form, changes its year,
 * range or tab, and reads back chart series, axis labels, tooltips, stacked pages and the dialogs
 * that clicks open. Helpers in the anonymous namespace insert rows, pull numbers and labels out of
 * Qt Charts views, turn a bar index into a widget point for hovering or clicking, and poll for the
 * modal window a click opens. The picture and workbook tests queue a file name with SaveDialog
 * before clicking the button that asks for one.
 */
#include "TestSupport.h"

#include "dialogs/MessageBoxes.h"
#include "dialogs/SaveDialog.h"
#include "grid/TAdvStringGrid.h"
#include "report/uReport.h"
#include "statistics/StatisticsData.h"
#include "statistics/uStatistics.h"
#include "tuition/uPaymentReport.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <numeric>

namespace {

// Inserts a roster row with a fixed pay day of 5 and a last payment in March 2024; the tests count
// state 1 as enrolled, since rosterMonthly is compared with the PS_STATE = 1 sum.
void addStudent(TestWorld& w, int seq, qint64 amount, int state) {
    w.exec(QStringLiteral("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_PHONENUM1, PS_PHONENUM2, PS_DAY, "
                          "PS_AMT, PS_LASTPAYMONTH, PS_LASTPAYDAY, PS_STATE) "
                          "values (%1, '학생%1', '', '', 5, %2, '202403', '20240305', %3)")
               .arg(seq)
               .arg(amount)
               .arg(state));
}

// Inserts one paid row (MP_STATE 1) whose pay day is the month's fifth, made by appending "05" to
// the yyyyMM month, so "202402" gives "20240205".
void addPayment(TestWorld& w, const QString& month, int seq, int student, qint64 amount) {
    w.exec(QStringLiteral("insert into TB_MonthPaymentList (MP_MONTH, MP_SEQ, PS_SEQ, MP_PAYDAY, MP_STATE, "
                          "MP_AMT) values ('%1', %2, %3, '%4', 1, %5)")
               .arg(month)
               .arg(seq)
               .arg(student)
               .arg(month + "05")
               .arg(amount));
}

// The start time joins the yyyyMMdd day and an hhmmss start, so "20240203" and "091500" give
// "20240203091500"; each timer ends at that day's last second, and enable 0 is counted as
// cancelled.
void addTimer(TestWorld& w, const QString& day, int seq, const QString& start, int enable) {
    w.exec(QStringLiteral("insert into TB_TimerEvent (TE_DATE, TE_Seq, TE_NAME, TE_STARTTIME, TE_ENDTIME, "
                          "TE_ENABLE) values ('%1', %2, '학생', '%1%3', '%1235959', %4)")
               .arg(day)
               .arg(seq)
               .arg(start)
               .arg(enable));
}

// Two years of payments with months missing, a month of a removed student's payments and amounts
// whose sum needs more than 32 bits; the roster with a removed student; February of a leap year
// with cancelled timers, and timers on both sides of it. Today is 10 February 2024.
void seed(TestWorld& w) {
    w.openDatabase();
    w.setNow(QDateTime(QDate(2024, 2, 10), QTime(9, 0)));
    addStudent(w, 1, 150000, 1);
    // This is the largest signed 32-bit value, so the two June 2024 payments of this amount add up
    // to more than 32 bits.
    addStudent(w, 2, 2147483647, 1);
    addStudent(w, 3, 90000, 0); // removed
    addStudent(w, 4, 120000, 1);
    int seq = 0;
    // Payment seq 1 to 4 go to 2023 with amounts 150001 to 150004, so each month's sum differs.
    for (const char* month : {"202301", "202302", "202305", "202311"}) {
        ++seq;
        addPayment(w, month, seq, 1, 150000 + seq);
    }
    addPayment(w, "202305", ++seq, 3, 90000);
    // Each 2024 month gets student 1 at 150000 and student 4 at 120000 plus its seq; June's pair
    // is seq 12 and 13, giving 150000 and 120013.
    for (const char* month : {"202401", "202402", "202403", "202406"}) {
        addPayment(w, month, ++seq, 1, 150000);
        ++seq;
        addPayment(w, month, seq, 4, 120000 + seq);
    }
    addPayment(w, "202402", ++seq, 3, 90000); // of a student since removed
    addPayment(w, "202406", ++seq, 2, 2147483647);
    addPayment(w, "202406", ++seq, 2, 2147483647);
    addPayment(w, "202501", ++seq, 1, 7); // after both years
    // Before both years; the year before 2023.
    addPayment(w, "202212", ++seq, 1, 7);

    int timer = 0;
    const QStringList starts{"085900", "090000", "091500", "143000", "235959", "000000"};
    // Odd days 1 to 29 get 1 + day % 4 timers, so day 1 gets 2 and day 3 gets 4. The start comes
    // from index (day + i) % 6, and a timer is cancelled when (day + i) % 5 is 0. Day 29 gets
    // 000000 (held) and 085900 (cancelled).
    for (int day = 1; day <= 29; day += 2)
        for (int i = 0; i < 1 + day % 4; ++i)
            addTimer(w, QStringLiteral("202402%1").arg(day, 2, 10, QChar('0')), ++timer,
                     starts[(day + i) % 6], (day + i) % 5 == 0 ? 0 : 1);
    // Adds a second cancelled timer on leap day. The next two timers fall on the days just outside
    // February, so a February range leaves them out and a range ending 1 March picks up one.
    addTimer(w, "20240229", ++timer, "180000", 0);
    addTimer(w, "20240131", ++timer, "100000", 1);
    addTimer(w, "20240301", ++timer, "100000", 1);
}

// Reads the first column of the first row as a 64-bit number; an empty result reads as 0.
qint64 sumOf(TestWorld& w, const QString& sql) {
    return w.rows(sql).value(0).toLongLong();
}

// Page 0 of each stacked widget holds the chart and page 1 holds the "no data" label; this returns
// null when the stack is null or page 0 is not a chart view.
QChartView* viewIn(QStackedWidget* stack) {
    return stack ? qobject_cast<QChartView*>(stack->widget(0)) : nullptr;
}

// The values of the chart's bar sets and lines, by series name.
QMap<QString, QVector<qreal>> chartNumbers(QChartView* view) {
    QMap<QString, QVector<qreal>> numbers;
    for (QAbstractSeries* series : view->chart()->series()) {
        if (auto* bars = qobject_cast<QBarSeries*>(series)) {
            for (QBarSet* set : bars->barSets())
                for (int i = 0; i < set->count(); ++i)
                    numbers[set->label()].append(set->at(i));
        } else if (auto* line = qobject_cast<QLineSeries*>(series)) {
            for (const QPointF& point : line->points())
                numbers[line->name()].append(point.y());
        }
    }
    return numbers;
}

template <class Values> QVector<qreal> asReals(const Values& values) {
    return QVector<qreal>(values.begin(), values.end());
}

// Turns won into the value axis's unit, so 150000 becomes 15.0.
template <class Values> QVector<qreal> inTenThousands(const Values& values) {
    QVector<qreal> units;
    for (const auto value : values)
        units << value / 10000.0;
    return units;
}

QStringList categoriesOf(QChartView* view) {
    const auto axes = view->chart()->axes(Qt::Horizontal);
    // Only the first horizontal axis is read, and only when it is a category axis; otherwise the
    // result is an empty list.
    auto* axis = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(axes.first());
    return axis ? axis->categories() : QStringList();
}

QString valueUnitOf(QChartView* view) {
    const auto axes = view->chart()->axes(Qt::Vertical);
    // The title of the first vertical axis, for example "만원" on the collections chart.
    return axes.isEmpty() ? QString() : axes.first()->titleText();
}

QBarSeries* barsOf(QChart* chart) {
    for (QAbstractSeries* series : chart->series())
        if (auto* bars = qobject_cast<QBarSeries*>(series)) return bars;
    return nullptr;
}

// Where bar aCategory of set aSet (of aSets) stands, half-way up the plot area: short bars are
// chosen by their column.
QPoint barPoint(QChartView* view, int aSet, int aSets, int aCategory) {
    QChart* chart = view->chart();
    QBarSeries* bars = barsOf(chart);
    if (!bars) return QPoint();
    const qreal width = bars->barWidth();
    const qreal x = aCategory - width / 2 + (aSet + 0.5) * width / aSets;
    QPointF inChart = chart->mapToPosition(QPointF(x, 0), bars);
    inChart.setY(chart->plotArea().center().y());
    return view->mapFromScene(chart->mapToScene(inChart));
}

// The click goes to the viewport because that is where QChartView receives mouse events.
void clickBar(QChartView* view, int aSet, int aSets, int aCategory) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      barPoint(view, aSet, aSets, aCategory));
}

// Runs aLook on the modal window a click opens, then closes it.
void whenModalOpens(std::function<void(QWidget*)> aLook, bool& bSeen) {
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, aLook, &bSeen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == fmStatistics) return;
        poll->stop();
        poll->deleteLater();
        bSeen = true;
        aLook(modal);
        modal->close();
    });
    poll->start();
}

} // namespace

// QTest runs each private slot as a test case, and a slot ending in _data supplies the rows for
// the slot of the same name.
class TestStatistics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chartsShowTheSumsOfTheDatabase();
    void attendanceByDayWeekOrMonth_data();
    void attendanceByDayWeekOrMonth();
    void unitsAndTheMonthInProgress();
    void yearWithoutPaymentsHasNoChart();
    void eachTabItsOwnControls();
    void chartsTallEnoughInASmallWindow();
    void emptyDatabase();
    void clickOpensTheReport();
    void pictureAndWorkbook();
};

void TestStatistics::chartsShowTheSumsOfTheDatabase() {
    TestWorld w;
    seed(w);
    // Drops the statements logged while seeding, so only the form's own queries are counted.
    w.takeStatements();
    TfmStatistics form;
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("통계"));
    // One aggregate statement for each tab, the attendance's once its tab is shown.
    QStringList statements = w.takeStatements();
    // Showing the form runs the collections query only; the attendance stays unread (null from)
    // until its tab is chosen.
    QCOMPARE(statements.size(), 1);
    QVERIFY(form.Attendance().from.isNull());
    form.tab_Charts->setCurrentIndex(1);
    statements += w.takeStatements();
    QCOMPARE(statements.size(), 2);
    for (const QString& sql : statements)
        QVERIFY2(sql.contains("group by"), qPrintable(sql));
    form.tab_Charts->setCurrentIndex(0);

    const StatisticsData::Collections money = form.Collections();
    QCOMPARE(money.year, 2024);
    for (int month = 1; month <= 12; ++month) {
        const QString sql =
            QStringLiteral("select sum(MP_AMT) from TB_MonthPaymentList where MP_MONTH = '%1%2'");
        // The arg call pads the month to two digits, so month 3 gives "202403"; months with no
        // payments sum to nothing and read as 0.
        QCOMPARE(money.thisYear[month - 1], sumOf(w, sql.arg(2024).arg(month, 2, 10, QChar('0'))));
        QCOMPARE(money.yearBefore[month - 1], sumOf(w, sql.arg(2023).arg(month, 2, 10, QChar('0'))));
    }
    // June is index 5, made from seq 12 (150000), seq 13 (120013) and the two large student-2
    // payments.
    QCOMPARE(money.thisYear[5], 150000 + 120000 + 13 + 2 * qint64(2147483647)); // beyond 32 bits
    QCOMPARE(money.rosterMonthly, sumOf(w, "select sum(PS_AMT) from TB_PaymentSet where PS_STATE = 1"));
    QCOMPARE(money.total(),
             sumOf(w, "select sum(MP_AMT) from TB_MonthPaymentList where MP_MONTH like '2024%'"));

    // February 2024 has 29 days.
    const StatisticsData::Attendance days = form.Attendance();
    QCOMPARE(days.from, QDate(2024, 2, 1));
    QCOMPARE(days.to, QDate(2024, 2, 29));
    QCOMPARE(days.held.size(), 29);
    // Arrivals are indexed by hour, taken from characters 8 and 9 of the start time, so
    // "20240203091500" counts at hour 9.
    std::array<qint64, 24> arrivals{}, arrivalsCancelled{};
    for (const QString& row :
         w.rows("select TE_STARTTIME, TE_ENABLE from TB_TimerEvent where TE_DATE like '202402%'")) {
        const QStringList cells = row.split('|');
        (cells[1] == "0" ? arrivalsCancelled : arrivals)[cells[0].mid(8, 2).toInt()] += 1;
    }
    for (int day = 1; day <= 29; ++day) {
        const QString date = QStringLiteral("202402%1").arg(day, 2, 10, QChar('0'));
        QCOMPARE(
            days.held[day - 1],
            sumOf(w, "select count(*) from TB_TimerEvent where TE_ENABLE = 1 and TE_DATE = '" + date + "'"));
        QCOMPARE(
            days.cancelled[day - 1],
            sumOf(w, "select count(*) from TB_TimerEvent where TE_ENABLE = 0 and TE_DATE = '" + date + "'"));
    }
    QVERIFY(days.totalCancelled() > 0);
    // Day 29's loop timers are i = 0 (kept) and i = 1 (cancelled, since 30 % 5 is 0), plus the
    // leap-day timer, giving 2.
    QCOMPARE(days.cancelled[28], 1 + (29 % 5 == 0 ? 1 : 0) + ((29 + 1) % 5 == 0 ? 1 : 0));
    QCOMPARE(days.arrivals, arrivals);
    QCOMPARE(days.arrivalsCancelled, arrivalsCancelled);

    // What the charts draw.
    QChartView* collections = viewIn(form.st_Collections);
    QVERIFY(collections);
    QCOMPARE(form.st_Collections->currentIndex(), 0);
    const auto drawn = chartNumbers(collections);
    // In units of 10,000 won, as the value axis says.
    QCOMPARE(drawn.value("2024년"), inTenThousands(money.thisYear));
    QCOMPARE(drawn.value("2023년"), inTenThousands(money.yearBefore));
    // The roster line repeats the same monthly amount at all 12 points.
    QCOMPARE(drawn.value("재원생 수강료"), QVector<qreal>(12, money.rosterMonthly / 10000.0));
    QCOMPARE(collections->chart()->title(), QStringLiteral("2024년 월별 수납"));
    // English locale grouping writes 1234567 as "1,234,567", which is the format the summary and
    // tooltips are expected to use.
    const QString total = QLocale(QLocale::English).toString(money.total());
    QCOMPARE(form.lb_CollectionsSummary->text(),
             QStringLiteral("2024년 수납 합계 %1원 (2023년 %2원)")
                 .arg(total, QLocale(QLocale::English).toString(money.totalBefore())));
    QCOMPARE(form.st_Collections->accessibleDescription(), form.lb_CollectionsSummary->text());
    QVERIFY(form.lb_RosterNote->text().contains(QLocale(QLocale::English).toString(money.rosterMonthly)));
    QChartView* dayChart = viewIn(form.st_Days);
    QVERIFY(dayChart);
    QCOMPARE(chartNumbers(dayChart).value("수업"), asReals(days.held));
    QCOMPARE(chartNumbers(dayChart).value("취소"), asReals(days.cancelled));
    QCOMPARE(chartNumbers(viewIn(form.st_Hours)).value("등원"), asReals(arrivals));
    QCOMPARE(chartNumbers(viewIn(form.st_Hours)).value("취소"), asReals(arrivalsCancelled));

    // Amounts with digit groups on hover.
    QTest::mouseMove(collections->viewport(), barPoint(collections, 1, 2, 5));
    QTRY_COMPARE(
        QToolTip::text(),
        QStringLiteral("2024년 6월 수납: %1원").arg(QLocale(QLocale::English).toString(money.thisYear[5])));

    // Days with their Korean weekday.
    form.tab_Charts->setCurrentIndex(1);
    // Set 0 at category 28 is the held bar of 29 February, which on 2024-02-29 (a Thursday) has
    // one held timer.
    QTest::mouseMove(dayChart->viewport(), barPoint(dayChart, 0, 2, 28));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("2024-02-29 (목) 수업: %1건").arg(days.held[28]));

    // Another year and another range: read again.
    form.ed_Year->setValue(2023);
    QCOMPARE(form.Collections().thisYear, money.yearBefore);
    QCOMPARE(form.Collections().yearBefore[11], 7);
    // The range 1 February to 1 March is 30 days long, and its last day holds only the timer added
    // for 1 March.
    form.dt_ToDate->setDate(QDate(2024, 3, 1));
    QCOMPARE(form.Attendance().held.size(), 30);
    QCOMPARE(form.Attendance().held.last(), 1);
    // Longer periods are read whole, drawn by month.
    form.dt_ToDate->setDate(QDate(2026, 1, 1));
    QCOMPARE(form.dt_ToDate->date(), QDate(2026, 1, 1));
    QCOMPARE(form.Attendance().held.size(), 701);
    QCOMPARE(chartNumbers(dayChart).value("수업").size(), 24);
}

// Up to 62 days a bar a day, up to a year a bar a week (from Monday), beyond a bar a month; the
// bars hold every timer of the period, and a click on one opens the report on its days.
void TestStatistics::attendanceByDayWeekOrMonth_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("firstLabels");
    QTest::addColumn<int>("bars");
    QTest::addColumn<QDate>("secondStart");
    QTest::addColumn<QDate>("secondEnd");
    // A range of 31 + 29 + 2 = 62 days stays daily, so the second bar is the single day 2 January.
    QTest::newRow("62 days: by day") << QDate(2024, 1, 1) << QDate(2024, 3, 2) << QStringList{"1/1", "1/2"}
                                     << 62 << QDate(2024, 1, 2) << QDate(2024, 1, 2);
    // 2024-01-03 is a Wednesday: the first week is five days long.
    QTest::newRow("63 days: by week") << QDate(2024, 1, 3) << QDate(2024, 3, 5) << QStringList{"1/3~", "1/8~"}
                                      << 10 << QDate(2024, 1, 8) << QDate(2024, 1, 14);
    // 2024 starts on a Monday, and its 366 days fill 52 weeks plus two days, so it has 53 bars.
    QTest::newRow("a whole year: by week")
        << QDate(2024, 1, 1) << QDate(2024, 12, 31) << QStringList{"1/1~", "1/8~"} << 53 << QDate(2024, 1, 8)
        << QDate(2024, 1, 14);
    QTest::newRow("more than a year: by month")
        << QDate(2023, 2, 15) << QDate(2024, 2, 15) << QStringList{"2023.2", "2023.3"} << 13
        << QDate(2023, 3, 1) << QDate(2023, 3, 31);
    QTest::newRow("two years: by month, this month in progress")
        << QDate(2023, 1, 1) << QDate(2024, 12, 31) << QStringList{"2023.1", "2023.2"} << 24
        << QDate(2023, 2, 1) << QDate(2023, 2, 28);
}

// The last two columns give the dates of the bar at index 1, which a click must open in the
// attendance report.
void TestStatistics::attendanceByDayWeekOrMonth() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, firstLabels);
    QFETCH(int, bars);
    QFETCH(QDate, secondStart);
    QFETCH(QDate, secondEnd);
    TestWorld w;
    seed(w);
    TfmStatistics form;
    form.resize(960, 640);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.tab_Charts->setCurrentIndex(1);
    form.dt_FromDate->setDate(from);
    form.dt_ToDate->setDate(to);
    QChartView* chart = viewIn(form.st_Days);
    QVERIFY(chart);
    const QStringList labels = categoriesOf(chart);
    QCOMPARE(form.Attendance().from, from);
    QCOMPARE(form.Attendance().to, to);
    QCOMPARE(labels.size(), bars);
    QCOMPARE(labels.mid(0, 2), firstLabels);
    // The chart lays its scene out again, its old axes deleted later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // Saves a grab of each layout into the build folder, named by its bar count.
    QVERIFY(chart->grab().save(buildFolderFile(QStringLiteral("statistics-%1-bars.png").arg(bars))));
    const auto drawn = chartNumbers(chart);
    QCOMPARE(drawn.value("수업").size(), bars);
    const auto sum = [](const QVector<qreal>& values) {
        return std::accumulate(values.begin(), values.end(), 0.0);
    };
    const QString count =
        QStringLiteral("select count(*) from TB_TimerEvent where TE_DATE between '%1' and '%2' "
                       "and TE_ENABLE %3");
    const QString first = from.toString("yyyyMMdd"), last = to.toString("yyyyMMdd");
    // The sum of the drawn bars must equal the row count over the whole range, so no timer is lost
    // at a week or month edge. TE_DATE strings in yyyyMMdd order the same way as dates.
    QCOMPARE(qint64(sum(drawn.value("수업"))), sumOf(w, count.arg(first, last, "<> 0")));
    QCOMPARE(qint64(sum(drawn.value("취소"))), sumOf(w, count.arg(first, last, "= 0")));
    // Only a month's bar tells that its month is still going on (today is 10 February 2024).
    const bool byMonth = QByteArray(QTest::currentDataTag()).contains("by month");
    const bool now = from <= QDate(2024, 2, 10) && QDate(2024, 2, 10) <= to;
    QCOMPARE(labels.filter("진행중"), byMonth && now ? QStringList{"2024.2<br>(진행중)"} : QStringList{});

    // The second bar's days in the attendance report.
    bool seen = false;
    QDate reportFrom, reportTo;
    whenModalOpens(
        [&](QWidget* modal) {
            auto* report = qobject_cast<TfmReport*>(modal);
            QVERIFY(report);
            reportFrom = report->dt_FromDate->date();
            reportTo = report->dt_ToDate->date();
        },
        seen);
    // Set 0 at category 1 is the first bar of the second period.
    clickBar(chart, 0, 2, 1);
    QTRY_VERIFY(seen);
    QCOMPARE(reportFrom, secondStart);
    QCOMPARE(reportTo, secondEnd);
}

void TestStatistics::unitsAndTheMonthInProgress() {
    TestWorld w;
    seed(w); // today is 10 February 2024
    TfmStatistics form;
    form.show();
    // Shows the attendance tab so its charts exist before their axes are read.
    form.tab_Charts->setCurrentIndex(1);
    QChartView* money = viewIn(form.st_Collections);
    QCOMPARE(valueUnitOf(money), QStringLiteral("만원"));
    QCOMPARE(valueUnitOf(viewIn(form.st_Days)), QStringLiteral("건"));
    QCOMPARE(valueUnitOf(viewIn(form.st_Hours)), QStringLiteral("건"));
    QStringList months = categoriesOf(money);
    QCOMPARE(months.size(), 12);
    QCOMPARE(months.filter("진행중"), QStringList{"2월<br>(진행중)"});
    // Index 1 is February, the month that holds "now".
    QCOMPARE(months.value(1), QStringLiteral("2월<br>(진행중)"));
    // A year gone by has no month in progress.
    form.ed_Year->setValue(2023);
    QVERIFY(categoriesOf(money).filter("진행중").isEmpty());
    QCOMPARE(categoriesOf(money).value(1), QStringLiteral("2월"));
}

// The roster's line alone does not make a chart: a year nobody paid in says so.
void TestStatistics::yearWithoutPaymentsHasNoChart() {
    TestWorld w;
    seed(w);
    TfmStatistics form;
    form.show();
    QCOMPARE(form.st_Collections->currentIndex(), 0);
    // 2025 has only the 7-won January payment, and 2024 before it is full, so the chart stays.
    form.ed_Year->setValue(2025); // only 7 won in January, and 2024 before it
    QCOMPARE(form.st_Collections->currentIndex(), 0);
    form.ed_Year->setValue(2026); // 2025 before it has a payment, 2026 none; the roster still owes
    QVERIFY(form.Collections().rosterMonthly > 0);
    QVERIFY(form.Collections().totalBefore() > 0);
    // The label page is shown even though the roster and the year before both hold amounts.
    QCOMPARE(form.st_Collections->currentIndex(), 1);
    QCOMPARE(qobject_cast<QLabel*>(form.st_Collections->currentWidget())->text(),
             QStringLiteral("자료가 없습니다"));
    form.ed_Year->setValue(2024);
    QCOMPARE(form.st_Collections->currentIndex(), 0);
}

// 연도 with the collections, 조회기간 with the attendance.
void TestStatistics::eachTabItsOwnControls() {
    TestWorld w;
    seed(w);
    TfmStatistics form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QList<QWidget*> year{form.lb_Year, form.ed_Year};
    const QList<QWidget*> period{form.lb_From, form.dt_FromDate, form.lb_To, form.dt_ToDate};
    // Going 0, 1, then back to 0 checks that the year controls reappear after being hidden; the
    // three buttons stay visible on both tabs.
    for (const int tab : {0, 1, 0}) {
        form.tab_Charts->setCurrentIndex(tab);
        for (QWidget* widget : year)
            QCOMPARE(widget->isVisible(), tab == 0);
        for (QWidget* widget : period)
            QCOMPARE(widget->isVisible(), tab == 1);
        for (QWidget* button : {form.btn_Picture, form.btn_Excel, form.btn_Close})
            QVERIFY(button->isVisible());
    }
}

// The attendance charts keep their height in a window as small as a 1366×768 screen at 150 %
// leaves; the page scrolls to the second, and the picture holds both.
void TestStatistics::chartsTallEnoughInASmallWindow() {
    TestWorld w;
    seed(w);
    ScriptedSaveDialog dialog;
    TfmStatistics form;
    // The window is small enough that the two charts, each at least 240 pixels high, cannot both
    // fit, so the page must scroll.
    form.resize(880, 440);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.tab_Charts->setCurrentIndex(1);
    for (QStackedWidget* chart : {form.st_Days, form.st_Hours})
        QTRY_VERIFY2(chart->height() >= 240, qPrintable(QString::number(chart->height())));
    QScrollArea* page = form.findChild<QScrollArea*>("sc_Attendance");
    QVERIFY(page);
    // A positive scroll maximum means the page's content is taller than its viewport.
    QVERIFY(page->verticalScrollBar()->maximum() > 0);
    page->ensureWidgetVisible(form.st_Hours);
    const QRect hours(form.st_Hours->mapTo(page->viewport(), QPoint()), form.st_Hours->size());
    QVERIFY(page->viewport()->rect().intersects(hours));

    const QString png = w.path("attendance.png");
    SaveDialog::queueFileName(png);
    QTest::mouseClick(form.btn_Picture, Qt::LeftButton);
    // The picture is as tall as the scroll area's inner widget rather than its viewport, so it
    // covers both charts.
    QCOMPARE(QImage(png).height(), page->widget()->height());
}

void TestStatistics::emptyDatabase() {
    TestWorld w;
    w.openDatabase();
    // Keeps the log lines written while opening the database, so the form can be shown to log
    // nothing more.
    const QStringList logged = w.logLines(); // the schema's steps
    TfmStatistics form;
    form.show();
    form.tab_Charts->setCurrentIndex(1);
    // Each stack falls back to its label page and keeps an accessible name.
    for (QStackedWidget* stack : {form.st_Collections, form.st_Days, form.st_Hours}) {
        QCOMPARE(stack->currentIndex(), 1);
        auto* label = qobject_cast<QLabel*>(stack->currentWidget());
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("자료가 없습니다"));
        QVERIFY(!stack->accessibleName().isEmpty());
    }
    QCOMPARE(form.lb_CollectionsSummary->text(), QStringLiteral("2024년 수납 합계 0원 (2023년 0원)"));
    QCOMPARE(MessageBoxes::takeShown().size(), 0);
    QCOMPARE(w.logLines(), logged);
}

void TestStatistics::clickOpensTheReport() {
    TestWorld w;
    seed(w);
    TfmStatistics form;
    form.resize(960, 640);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    struct Case {
        int set, category;
        QString month;
        int payments;
    };
    // Set 1 is the selected year and set 0 the year before. March 2024 holds seq 10 and 11. May
    // 2023 holds seq 3 and the removed student's seq 5. June 2024 holds seq 12, 13, 15 and 16.
    for (const Case& c :
         {Case{1, 2, "2024년 03월", 2}, Case{0, 4, "2023년 05월", 2}, Case{1, 5, "2024년 06월", 4}}) {
        bool seen = false;
        QString month;
        int rows = 0;
        whenModalOpens(
            [&](QWidget* modal) {
                auto* report = qobject_cast<TfmPaymentReport*>(modal);
                QVERIFY(report);
                month = report->ed_PayMonth->text();
                // The grid's RowCount minus two is compared with the number of payments in the
                // month.
                rows = report->sg_list->RowCount() - 2;
            },
            seen);
        clickBar(viewIn(form.st_Collections), c.set, 2, c.category);
        QTRY_VERIFY(seen);
        QCOMPARE(month, c.month);
        QCOMPARE(rows, c.payments);
    }

    form.tab_Charts->setCurrentIndex(1);
    // Lets the newly shown tab process its pending events before the bar position is worked out.
    QTest::qWait(50);
    bool seen = false;
    QDate from, to;
    whenModalOpens(
        [&](QWidget* modal) {
            auto* report = qobject_cast<TfmReport*>(modal);
            QVERIFY(report);
            from = report->dt_FromDate->date();
            to = report->dt_ToDate->date();
        },
        seen);
    // Category 28 is 29 February, so the report opens on that single day.
    clickBar(viewIn(form.st_Days), 0, 2, 28);
    QTRY_VERIFY(seen);
    QCOMPARE(from, QDate(2024, 2, 29));
    QCOMPARE(to, QDate(2024, 2, 29));
}

void TestStatistics::pictureAndWorkbook() {
    TestWorld w;
    seed(w);
    TfmStatistics form;
    form.resize(960, 640);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ScriptedSaveDialog dialog;

    const QString png = w.path("chart.png");
    SaveDialog::queueFileName(png);
    QTest::mouseClick(form.btn_Picture, Qt::LeftButton);
    const QImage picture(png);
    QVERIFY(!picture.isNull());
    // The picture matches the size of the current page of st_Pages, which is the collections page
    // here.
    QCOMPARE(picture.size(), form.st_Pages->currentWidget()->size());
    QVERIFY(picture.save(buildFolderFile("statistics-collections.png")));
    // Reads the first recorded save request, which is the picture's.
    QCOMPARE(SaveDialog::takeRequests().value(0).defaultSuffix, QStringLiteral("png"));

    const QString xlsx = w.path("figures.xlsx");
    SaveDialog::queueFileName(xlsx);
    QTest::mouseClick(form.btn_Excel, Qt::LeftButton);
    const WorkbookContent book = readWorkbook(xlsx, 4);
    const QVector<QStringList> rows = form.FigureRows();
    QCOMPARE(book.cells.size(), rows.size());
    // Row 0 is the header. Rows 1 to 12 are months whose numeric cells readWorkbook marks with
    // "<n>", and row 13 holds the year's total in column 1.
    QCOMPARE(book.cells[0], rows[0]);
    const StatisticsData::Collections& money = form.Collections();
    for (int month = 0; month < 12; ++month)
        QCOMPARE(book.cells[1 + month], QStringList({QStringLiteral("%1월").arg(month + 1),
                                                     "<n>" + QString::number(money.thisYear[month]),
                                                     "<n>" + QString::number(money.yearBefore[month]),
                                                     "<n>" + QString::number(money.rosterMonthly)}));
    QCOMPARE(book.cells[13].value(1), "<n>" + QString::number(money.total()));
    // Attendance starts at row 16 under a "날짜" header at row 15, so 29 February is row 16 + 28 =
    // 44; its date cell is marked "<d>" and column 2 holds its cancelled count.
    const int firstDay = 16;
    QCOMPARE(book.cells[firstDay - 1].value(0), QStringLiteral("날짜"));
    QCOMPARE(book.cells[firstDay + 28].value(0), QStringLiteral("<d>2024-02-29 00:00:00"));
    QCOMPARE(book.cells[firstDay + 28].value(2), "<n>" + QString::number(form.Attendance().cancelled[28]));
    QCOMPARE(MessageBoxes::takeShown().size(), 0);

    // Another user's link at the chosen name (a folder all can write) is replaced, not written through.
    form.tab_Charts->setCurrentIndex(1);
    QFile secret(w.path("private.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("secret") == 6);
    secret.close();
    // days.png starts as a symbolic link to a file holding six known bytes.
    QVERIFY(QFile::link(secret.fileName(), w.path("days.png")));
    SaveDialog::queueFileName(w.path("days.png"));
    QTest::mouseClick(form.btn_Picture, Qt::LeftButton);
    // After saving, days.png is a file of its own holding a valid image, and the linked file still
    // reads "secret".
    QVERIFY(!QFileInfo(w.path("days.png")).isSymLink());
    QVERIFY(secret.open(QIODevice::ReadOnly));
    QCOMPARE(secret.readAll(), QByteArray("secret"));
    QImage days(w.path("days.png"));
    QVERIFY(!days.isNull());
    QVERIFY(days.save(buildFolderFile("statistics-attendance.png")));
}

// QTEST_MAIN builds the QApplication and runs the slots; the moc include supplies the meta-object
// for the class declared in this file.
QTEST_MAIN(TestStatistics)
#include "tst_statistics.moc"
