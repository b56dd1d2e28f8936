/*
 * Measures the statistics window over ten years of records against floors doing the same work.
 * statisticsFigures seeds the earlier years, then opens one window unmeasured to warm the caches
 * and to read the numbers its charts show. It then times ten steps in pairs: the window opened and
 * painted, each of its three statements through the program's query and straight on SQLite, and
 * the three charts drawn by ChartView and by plain QChartViews. Every step goes through
 * afterWarming, so each measured run follows one identical unmeasured run. The floors reuse the
 * same SQL texts and the chart data read from that first window, so both sides of a pair work on
 * the same numbers.
 */
#include "StatisticsFigures.h"

#include "BenchData.h"
#include "Floors.h"
#include "Measure.h"
#include "charts/ChartView.h"
#include "data/uDataBase.h"
#include "db/AdoDatabase.h"
#include "db/SqlText.h"
#include "statistics/StatisticsData.h"
#include "statistics/uStatistics.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QTabBar>
#include <QVBoxLayout>
#include <QValueAxis>
#include <memory>

namespace {

// Ten years in all: the bench's current records plus Years - 1 earlier years seeded by
// statisticsFigures.
constexpr int Years = 10;
// The size both kinds of chart window get when the caller names no other.
const QSize WindowSize(960, 640);

// Row count of the named table, used only to put the timer and payment counts into figure names;
// the name is pasted into the statement as it stands.
qint64 countOf(const char* table) {
    TADOQuery query(dmDataBase->ADOConnection);
    query.SetSQL(QStringLiteral("select count(*) as N from %1").arg(QLatin1String(table)));
    query.Open();
    return query.FieldByName(QStringLiteral("N")).AsLargeInt();
}

// Opens the statement through the program's own query class on the shared connection; the query
// goes out of scope inside the clock, so closing it is timed too.
double ourStatementMs(const SqlText& sql) {
    return Measure::ms([&] {
        TADOQuery query(dmDataBase->ADOConnection);
        query.SetSQL(sql);
        query.Open();
    });
}

// The floor runs the same SQL text on the connection's raw SQLite handle.
double sqliteMs(const SqlText& sql) {
    return Floors::sqliteStatementMs(dmDataBase->ADOConnection->handle(), sql);
}

// Ten years do not fit SQLite's page cache: whichever of a pair ran first would read the pages the
// other statements had pushed out, and the second would find them. Each step runs once unmeasured,
// the way it is then measured, so both sides find the same warm cache, read last by the thread
// that measures (ours by the connection's, the floor's by this one), and neither pays for what
// the step before it left behind.
double afterWarming(const std::function<double()>& aMeasure) {
    // The first result is thrown away; only the second, warm run is returned.
    aMeasure();
    return aMeasure();
}

// The three charts as the window shows them: each a title, its categories and its series.
QVector<ChartView::Chart> chartsOf(const StatisticsData::Collections& money,
                                   const StatisticsData::Attendance& days) {
    // Categories are the twelve month numbers, each followed by "월". The series are last year,
    // this year and a flat line of twelve equal rosterMonthly values, and only that last one is
    // flagged as a line.
    ChartView::Chart collections{QStringLiteral("수납"), {}, {}};
    for (int month = 1; month <= 12; ++month)
        collections.categories << QStringLiteral("%1월").arg(month);
    collections.series = {
        {QStringLiteral("전년"), Qt::gray, QVector<qreal>(money.yearBefore.begin(), money.yearBefore.end()),
         false},
        {QStringLiteral("올해"), Qt::blue, QVector<qreal>(money.thisYear.begin(), money.thisYear.end()),
         false},
        {QStringLiteral("재원생"), Qt::red, QVector<qreal>(12, qreal(money.rosterMonthly)), true}};
    ChartView::Chart daily{QStringLiteral("일별"), {}, {}};
    // One category per element of days.held, numbered from 1, so the chart has as many days as the
    // attendance data holds.
    for (int day = 0; day < days.held.size(); ++day)
        daily.categories << QString::number(day + 1);
    daily.series = {
        {QStringLiteral("수업"), Qt::green, QVector<qreal>(days.held.begin(), days.held.end()), false},
        {QStringLiteral("취소"), Qt::red, QVector<qreal>(days.cancelled.begin(), days.cancelled.end()),
         false}};
    ChartView::Chart hours{QStringLiteral("시간"), {}, {}};
    // Twenty-four hour categories, 0 to 23, for arrivals and cancelled arrivals.
    for (int hour = 0; hour < 24; ++hour)
        hours.categories << QString::number(hour);
    hours.series = {{QStringLiteral("등원"), Qt::green,
                     QVector<qreal>(days.arrivals.begin(), days.arrivals.end()), false},
                    {QStringLiteral("취소"), Qt::red,
                     QVector<qreal>(days.arrivalsCancelled.begin(), days.arrivalsCancelled.end()), false}};
    return {collections, daily, hours};
}

// The floor: a plain QChartView with bar sets and lines of the same numbers.
QChartView* plainChartView(const ChartView::Chart& aChart) {
    // The chart takes the axes and series, the view takes the chart, and the caller takes the
    // view.
    auto* chart = new QChart;
    chart->setTitle(aChart.title);
    auto* categories = new QBarCategoryAxis;
    categories->append(aChart.categories);
    auto* values = new QValueAxis;
    chart->addAxis(categories, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    auto* bars = new QBarSeries;
    // The value axis top starts at 1 and rises to the largest value in any series, then gets 10%
    // headroom: a largest value of 200 gives 0 to 220, and all-zero data still gives 0 to 1.1.
    qreal top = 1;
    for (const ChartView::Series& series : aChart.series) {
        for (qreal value : series.values)
            top = std::max(top, value);
        // Line series become a QLineSeries plotted at x = 0, 1, 2 and so on; every other series
        // becomes a bar set in the one QBarSeries added after the loop.
        if (series.line) {
            auto* line = new QLineSeries;
            for (int i = 0; i < series.values.size(); ++i)
                line->append(i, series.values[i]);
            chart->addSeries(line);
            line->attachAxis(categories);
            line->attachAxis(values);
        } else {
            auto* set = new QBarSet(series.name);
            for (qreal value : series.values)
                set->append(value);
            bars->append(set);
        }
    }
    chart->addSeries(bars);
    bars->attachAxis(categories);
    bars->attachAxis(values);
    values->setRange(0, top * 1.1);
    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

// A window of aSize holding the charts, made by aMake, shown and painted.
double chartsWindowMs(const QVector<ChartView::Chart>& aCharts,
                      const std::function<QWidget*(QWidget*, const ChartView::Chart&)>& aMake,
                      const QSize& aSize = WindowSize) {
    // The window outlives the clock and is destroyed when the function returns, untimed.
    std::unique_ptr<QWidget> window;
    return Measure::ms([&] {
        window = std::make_unique<QWidget>();
        window->resize(aSize);
        auto* layout = new QVBoxLayout(window.get());
        for (const ChartView::Chart& chart : aCharts)
            layout->addWidget(aMake(window.get(), chart));
        // Showing and flushing paints are both inside the clock, so the figure covers building,
        // laying out and painting every chart.
        Measure::showPainted(window.get());
        Measure::flushPaints();
    });
}

QWidget* ourChart(QWidget* parent, const ChartView::Chart& aChart) {
    // Both callbacks do nothing, so only the drawing is measured.
    QWidget* view = ChartView::create(
        parent, [](int, int) {}, [](int, int) { return QString(); });
    ChartView::show(view, aChart);
    return view;
}

QWidget* plainChart(QWidget* parent, const ChartView::Chart& aChart) {
    QChartView* view = plainChartView(aChart);
    // Parenting hands the view to the window, so it goes when the window goes.
    view->setParent(parent);
    return view;
}

Figure ratioFigure(const QString& name, double ours, double floor, const QString& floorName, double limit,
                   int rounds) {
    const QString note = QStringLiteral("median of %1, each after one run unmeasured").arg(rounds);
    return {name, QStringLiteral("ms"), ours, floor, floorName, Figure::Limit::Ratio, limit, note};
}

} // namespace

QList<Figure> statisticsFigures(int rounds) {
    const QDate today = QDate::currentDate();
    // No figures at all when seeding the earlier years fails.
    if (!BenchData::seedEarlierYears(today, Years - 1)) return {};
    // Counts use English grouping, such as "12,345 timers", and the text is appended to every
    // figure name but the chart one.
    const QString records = QStringLiteral(" on %1 years (%2 timers, %3 payments)")
                                .arg(Years)
                                .arg(QLocale(QLocale::English).toString(countOf("TB_TimerEvent")))
                                .arg(QLocale(QLocale::English).toString(countOf("TB_MonthPaymentList")));
    // The month statement spans the first to the last day of this month. The year statement ends
    // today and starts one year back plus a day, so the day exactly a year ago is left out.
    const QDate monthStart(today.year(), today.month(), 1);
    const SqlText collectionsSql = StatisticsData::CollectionsSql(today.year());
    const SqlText monthSql =
        StatisticsData::AttendanceSql(monthStart, QDate(today.year(), today.month(), today.daysInMonth()));
    const SqlText yearSql = StatisticsData::AttendanceSql(today.addYears(-1).addDays(1), today);

    // Once unmeasured: the charts module loaded, the pages in the cache. The window opens at the
    // size it takes on this screen, laid out once; the floor's window gets the same size.
    const std::unique_ptr<TfmStatistics> first(new TfmStatistics);
    // The size the window opens at, before the resize: the opening figure's floor is laid out at
    // this size, while this window then gets WindowSize.
    const QSize opened = first->size();
    first->resize(WindowSize);
    Measure::showPainted(first.get());
    first->tab_Charts->setCurrentIndex(1); // the attendance is read with its tab
    // Read after both tabs have been loaded; every chart step below draws these same numbers.
    const QVector<ChartView::Chart> charts = chartsOf(first->Collections(), first->Attendance());

    // Each step takes milliseconds: more rounds than the slower figures steady the medians.
    const int measured = rounds * 4;
    // Ten steps in pairs: each even index is ours and the odd one after it is its floor. The
    // medians come back in that order, as the figures below read them.
    const QVector<double> medians = Measure::medianMsInRounds(
        measured, {[&] {
                       return afterWarming([&] {
                           // form is local to each run, so its window is destroyed after the clock
                           // stops.
                           std::unique_ptr<TfmStatistics> form;
                           return Measure::ms([&] {
                               form = std::make_unique<TfmStatistics>();
                               Measure::showPainted(form.get());
                               Measure::flushPaints();
                           });
                       });
                   },
                   [&] {
                       // The opening floor is the collections statement on SQLite plus only the
                       // first chart, collections, drawn in a plain window at the opened size.
                       return afterWarming([&] {
                           return sqliteMs(collectionsSql) +
                                  chartsWindowMs({charts.first()}, plainChart, opened);
                       });
                   },
                   [&] { return afterWarming([&] { return ourStatementMs(collectionsSql); }); },
                   [&] { return afterWarming([&] { return sqliteMs(collectionsSql); }); },
                   [&] { return afterWarming([&] { return ourStatementMs(monthSql); }); },
                   [&] { return afterWarming([&] { return sqliteMs(monthSql); }); },
                   [&] { return afterWarming([&] { return ourStatementMs(yearSql); }); },
                   [&] { return afterWarming([&] { return sqliteMs(yearSql); }); },
                   [&] { return afterWarming([&] { return chartsWindowMs(charts, ourChart); }); },
                   [&] { return afterWarming([&] { return chartsWindowMs(charts, plainChart); }); }});
    // The opening and the three statements are kept with a ratio limit of 1.2, the chart drawing
    // with 1.1; measured, four times rounds, goes into every note.
    return {ratioFigure(QStringLiteral("statistics window opened") + records, medians[0], medians[1],
                        QStringLiteral("SQLite + QChartView"), 1.2, measured),
            ratioFigure(QStringLiteral("statistics: collections by month, its statement") + records,
                        medians[2], medians[3], QStringLiteral("SQLite"), 1.2, measured),
            ratioFigure(QStringLiteral("statistics: a month's attendance, its statement") + records,
                        medians[4], medians[5], QStringLiteral("SQLite"), 1.2, measured),
            ratioFigure(QStringLiteral("statistics: a year's attendance, its statement") + records,
                        medians[6], medians[7], QStringLiteral("SQLite"), 1.2, measured),
            ratioFigure(QStringLiteral("statistics: the three charts drawn"), medians[8], medians[9],
                        QStringLiteral("QChartView"), 1.1, measured)};
}
