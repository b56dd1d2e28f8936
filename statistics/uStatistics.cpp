/*
 * Shows a statistics dialog with two tabs: collections, this year's monthly payments against the
 * year before's with a flat roster line, and attendance, timers per day, week or month bar and per
 * start hour over a chosen period. The constructor prefetches the collections statement, builds
 * the widgets, lays them out and calls FormCreate, which sets the year and period with signals
 * blocked and reads only the collections. The attendance is read when its tab is first shown or
 * before a workbook is saved. Each Load stores what StatisticsData reads in an L_o member, and
 * each Show builds a ChartView::Chart from it; the hover and click handlers read the same members.
 * A bar click opens a payment or attendance report, and the buttons save the current page as a
 * picture or all figures as a workbook.
 */
#include "uStatistics.h"

#include "charts/ChartView.h"
#include "data/StoredForms.h"
#include "data/uDataBase.h"
#include "db/AdoDatabase.h"
#include "db/SqlText.h"
#include "dialogs/FormParts.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/SaveDialog.h"
#include "platform/Clock.h"
#include "platform/PartFile.h"
#include "report/uReport.h"
#include "tuition/uPaymentReport.h"
#include "workbook/GridExport.h"

#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

// Set by the constructor; the destructor clears it only while it still points at that window.
TfmStatistics* fmStatistics = nullptr;

namespace {

// The texts drawn on the charts, labels and hover tips.
const QString NoData = QStringLiteral("자료가 없습니다");
const QString CollectionsTitle = QStringLiteral("월별 수납");
const QString DaysTitle = QStringLiteral("일별 수업");
const QString WeeksTitle = QStringLiteral("주별 수업");
const QString MonthsTitle = QStringLiteral("월별 수업");
const QString HoursTitle = QStringLiteral("시간대별 등원 (시)");
const QString InProgress = QStringLiteral("\n(진행중)"); // a line of its own under the name
// Amounts are drawn in units of 10,000 won, as the desk reads them; hovering tells them exactly.
const QString AmountUnit = QStringLiteral("만원");
constexpr qreal WonPerUnit = 10000;
const QString CountUnit = QStringLiteral("건");
const QString HeldText = QStringLiteral("수업");
const QString CancelledText = QStringLiteral("취소");
const QString RosterText = QStringLiteral("재원생 수강료");

const QColor ThisYearColor(0x2f, 0x6f, 0xb5);
const QColor YearBeforeColor(0xa8, 0xb4, 0xc4);
const QColor RosterColor(0xd9, 0x82, 0x2b);
const QColor HeldColor(0x3a, 0x8f, 0x5c);
const QColor CancelledColor(0xd6, 0x45, 0x45);

// Tall enough to read at 150 % on a small laptop: the attendance page scrolls instead.
constexpr int ChartMinHeight = 240;

// These indices must follow the order in which ShowCollections and ShowAttendance build
// chart.series, because the click and hover callbacks receive a series by its index.
enum CollectionSeries { SeriesYearBefore, SeriesThisYear, SeriesRoster };
enum AttendanceSeries { SeriesHeld, SeriesCancelled };
// Must follow the order of the tabs added in CreateComponents and of the pages added to st_Pages.
enum Page { PageCollections, PageAttendance };

// An ISO date followed by the Korean short weekday name, used in the day bars' hover text.
QString dayText(const QDate& aDay) {
    return QStringLiteral("%1 (%2)").arg(
        aDay.toString(Qt::ISODate), QLocale(QLocale::Korean).dayName(aDay.dayOfWeek(), QLocale::ShortFormat));
}

// Digit groups, and 0 as "0" rather than nothing: a chart's figures are all numbers.
QString amountText(qint64 aAmount) {
    return aAmount == 0 ? QStringLiteral("0") : FormatAmountText(aAmount);
}

// Takes the 0-based month index: 0 gives "1월".
QString monthName(int aMonth) {
    return QStringLiteral("%1월").arg(aMonth + 1);
}

QString yearText(int aYear) {
    return QStringLiteral("%1년").arg(aYear);
}

// Example: a payment of 1,250,000 won divided by WonPerUnit gives 125 on the chart.
template <class Values> QVector<qreal> chartValues(const Values& aValues, qreal aPerUnit = 1) {
    QVector<qreal> values;
    for (const auto value : aValues)
        values << value / aPerUnit;
    return values;
}

// One line, short enough for the narrowest window: a wrapped label would have every layout pass of
// the window ask for heights by width.
QLabel* summaryLabel(QWidget* parent, const char* aName) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(aName));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A chart, or the text that stands in for it, with the chart's title and summary for screen readers.
void showOrEmpty(QStackedWidget* oStack, QWidget* oChart, const ChartView::Chart& aChart, bool bEmpty,
                 const QString& aSummary) {
    if (oChart && !bEmpty) ChartView::show(oChart, aChart);
    oStack->setCurrentIndex(oChart && !bEmpty ? 0 : 1);
    oStack->setAccessibleName(aChart.title);
    oStack->setAccessibleDescription(aSummary);
    if (oChart) {
        oChart->setAccessibleName(aChart.title);
        oChart->setAccessibleDescription(aSummary);
    }
    // widget(1) is the label CreateChartStack added second; the cast depends on that order.
    auto* standIn = qobject_cast<QLabel*>(oStack->widget(1));
    // When the chart could not be made the label keeps the reason CreateChart wrote, so it is
    // overwritten only when a chart exists.
    if (oChart) standIn->setText(NoData);
    standIn->setAccessibleName(standIn->text());
    standIn->setAccessibleDescription(aChart.title);
}

} // namespace

TfmStatistics::TfmStatistics(QWidget* owner)
    : QDialog(owner) {
    fmStatistics = this;
    setObjectName(QStringLiteral("fmStatistics"));
    setWindowTitle(QStringLiteral("통계"));
    FormParts::setCloseBoxOnly(this);
    // As large as the reports, and never larger than the screen.
    QSize size(960, 640);
    // Example: an available area of 1280 x 680 bounds the height to 640 and keeps 960 wide, while
    // 900 x 600 gives 880 x 560.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(20, 40));
    resize(size);
    // This year's collections, shown first, are read while the widgets are built.
    dmDataBase->ADOConnection->Prefetch(StatisticsData::CollectionsSql(Clock::today().year()));
    CreateComponents();
    ConnectHandlers();
    // Polished and laid out at its size meanwhile, so showing it only paints.
    ensurePolished();
    layout()->activate();
    // Runs after the layout is active, so the first figures are shown in widgets that already have
    // their size.
    FormCreate();
}

TfmStatistics::~TfmStatistics() {
    if (fmStatistics == this) fmStatistics = nullptr;
}

void TfmStatistics::Execute(QWidget* owner) {
    FormParts::execModal<TfmStatistics>(owner);
}

void TfmStatistics::CreateComponents() {
    // A tab bar over pages of the window's own layout rather than a QTabWidget: that one lays its
    // pages out only once it is shown, so the chart would be laid out twice on opening.
    tab_Charts = new QTabBar(this);
    // The two tabs are added in Page order, and CreateAttendancePage reads a tab's text, so the
    // tab bar must exist before the pages are made.
    tab_Charts->setObjectName(QStringLiteral("tab_Charts"));
    tab_Charts->setAccessibleName(QStringLiteral("통계"));
    tab_Charts->setExpanding(false);
    tab_Charts->addTab(QStringLiteral("수납"));
    tab_Charts->addTab(QStringLiteral("출결"));
    st_Pages = new QStackedWidget(this);
    st_Pages->setObjectName(QStringLiteral("st_Pages"));
    // Pages go in Page order, the same as the tabs, so tab_ChartsChange can pass a tab index
    // straight to st_Pages.
    st_Pages->addWidget(CreateCollectionsPage());
    st_Pages->addWidget(CreateAttendancePage());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateTopPanel());
    layout->addWidget(tab_Charts);
    layout->addWidget(st_Pages, 1);
    // The tabs were made first but stand under the top panel.
    FormParts::setTabChain({ed_Year, dt_FromDate, dt_ToDate, btn_Picture, btn_Excel, btn_Close, tab_Charts});
}

QFrame* TfmStatistics::CreateTopPanel() {
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    lb_Year = FormParts::namedLabel(Panel1, "lb_Year", QStringLiteral("연도"));
    ed_Year = new QSpinBox(Panel1);
    FormParts::labelField(lb_Year, ed_Year, "ed_Year");
    ed_Year->setRange(1900, 9998);
    ed_Year->setSuffix(QStringLiteral("년"));
    ed_Year->setKeyboardTracking(false); // a typed year is read once, not at each digit
    lb_From = FormParts::namedLabel(Panel1, "lb_From", QStringLiteral("조회기간"));
    dt_FromDate = new QDateEdit(Panel1);
    lb_To = FormParts::namedLabel(Panel1, "lb_To", QStringLiteral("~"));
    dt_ToDate = new QDateEdit(Panel1);
    FormParts::labelField(lb_From, dt_FromDate, "dt_FromDate");
    FormParts::labelField(lb_To, dt_ToDate, "dt_ToDate");
    // The to-date editor's own label is only lb_To, so its accessible name joins lb_From's text
    // and lb_To's.
    dt_ToDate->setAccessibleName(lb_From->text() + QLatin1Char(' ') + lb_To->text());
    for (QDateEdit* picker : {dt_FromDate, dt_ToDate}) {
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    btn_Picture = FormParts::namedButton(Panel1, "btn_Picture", QStringLiteral("그림저장"));
    btn_Excel = FormParts::namedButton(Panel1, "btn_Excel", QStringLiteral("엑셀"));
    btn_Close = FormParts::namedButton(Panel1, "btn_Close", QStringLiteral("닫기"));

    auto* line = new QHBoxLayout(Panel1);
    line->setContentsMargins(12, 8, 12, 8);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{lb_Year, ed_Year, lb_From, dt_FromDate, lb_To, dt_ToDate})
        line->addWidget(widget);
    line->addStretch();
    for (QPushButton* button : {btn_Picture, btn_Excel, btn_Close})
        line->addWidget(button);
    return Panel1;
}

QWidget* TfmStatistics::CreateCollectionsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("pg_Collections"));
    // Unlike the attendance charts, this one is made at once, because its tab is the one shown on
    // opening; its callbacks receive a series index and a month index from 0 to 11.
    st_Collections = CreateChartStack("st_Collections");
    CreateChart(
        st_Collections, CollectionsTitle, ch_Collections,
        [this](int aSeries, int aMonth) { ch_CollectionsClick(aSeries, aMonth); },
        [this](int aSeries, int aMonth) { return CollectionHover(aSeries, aMonth); });
    lb_CollectionsSummary = summaryLabel(page, "lb_CollectionsSummary");
    lb_RosterNote = summaryLabel(page, "lb_RosterNote");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(st_Collections, 1);
    layout->addWidget(lb_CollectionsSummary);
    layout->addWidget(lb_RosterNote);
    return page;
}

QWidget* TfmStatistics::CreateAttendancePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("pg_Attendance"));
    // Its charts are made with its first figures: most openings never show this tab.
    st_Days = CreateChartStack("st_Days");
    st_Hours = CreateChartStack("st_Hours");
    auto* charts = new QWidget;
    charts->setObjectName(QStringLiteral("pn_AttendanceCharts"));
    auto* chartLayout = new QVBoxLayout(charts);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    for (QStackedWidget* stack : {st_Days, st_Hours}) {
        // With two charts of this minimum height the page scrolls vertically when the window is
        // shorter; the horizontal bar stays off so the charts follow the window's width.
        stack->setMinimumHeight(ChartMinHeight);
        chartLayout->addWidget(stack, 1);
    }
    sc_Attendance = new QScrollArea(page);
    sc_Attendance->setObjectName(QStringLiteral("sc_Attendance"));
    sc_Attendance->setAccessibleName(tab_Charts->tabText(PageAttendance));
    // A resizable widget lets the charts stretch to fill the page when there is room.
    sc_Attendance->setWidgetResizable(true);
    sc_Attendance->setFrameShape(QFrame::NoFrame);
    sc_Attendance->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sc_Attendance->setWidget(charts);
    lb_AttendanceSummary = summaryLabel(page, "lb_AttendanceSummary");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(sc_Attendance, 1);
    layout->addWidget(lb_AttendanceSummary);
    return page;
}

// A place for a chart on its first page, and for the text standing in for it on the second.
QStackedWidget* TfmStatistics::CreateChartStack(const char* aName) {
    auto* stack = new QStackedWidget;
    stack->setObjectName(QString::fromLatin1(aName));
    auto* standIn = new QLabel(stack);
    standIn->setAlignment(Qt::AlignCenter);
    QFont large = standIn->font();
    large.setPointSizeF(large.pointSizeF() * 1.5);
    standIn->setFont(large);
    stack->addWidget(new QWidget(stack));
    stack->addWidget(standIn);
    return stack;
}

// The chart from the charts module, once; when the module cannot be loaded, the text says why.
void TfmStatistics::CreateChart(QStackedWidget* oStack, const QString& aTitle, QWidget*& oChart,
                                std::function<void(int, int)> aClicked,
                                std::function<QString(int, int)> aHover) {
    // ShowAttendance calls this on every reload, so once a chart exists the call does nothing;
    // when creation failed oChart stays null and the next call tries again.
    if (oChart) return;
    oChart = ChartView::create(oStack, std::move(aClicked), std::move(aHover));
    if (!oChart) {
        auto* standIn = qobject_cast<QLabel*>(oStack->widget(1));
        standIn->setWordWrap(true); // the reason may be long; a wrapped label costs a layout pass
        standIn->setText(
            QStringLiteral("%1: 차트를 불러오지 못했습니다.\n%2").arg(aTitle, ChartView::error()));
        return;
    }
    // The placeholder is removed and deleted, and the chart takes index 0, the page showOrEmpty
    // shows for a chart.
    QWidget* placeholder = oStack->widget(0);
    oStack->removeWidget(placeholder);
    delete placeholder;
    oStack->insertWidget(0, oChart);
}

void TfmStatistics::ConnectHandlers() {
    // With keyboard tracking off, a typed year arrives here once it is finished, and each year
    // read runs one statement.
    connect(ed_Year, &QSpinBox::valueChanged, this, &TfmStatistics::ed_YearChange);
    connect(tab_Charts, &QTabBar::currentChanged, this, &TfmStatistics::tab_ChartsChange);
    // Both date editors share one handler, so a change to either end of the period reads the
    // attendance again with the dates both editors then hold.
    connect(dt_FromDate, &QDateEdit::dateChanged, this, &TfmStatistics::dt_FromDateChange);
    connect(dt_ToDate, &QDateEdit::dateChanged, this, &TfmStatistics::dt_FromDateChange);
    connect(btn_Picture, &QPushButton::clicked, this, &TfmStatistics::btn_PictureClick);
    connect(btn_Excel, &QPushButton::clicked, this, &TfmStatistics::btn_ExcelClick);
    connect(btn_Close, &QPushButton::clicked, this, &TfmStatistics::btn_CloseClick);
}

// The year belongs to the collections, the period to the attendance.
void TfmStatistics::ShowTabControls() {
    // The year editor and the period editors are never shown together, so what the user edits
    // always belongs to the tab on screen.
    const bool collections = tab_Charts->currentIndex() == PageCollections;
    for (QWidget* widget : std::initializer_list<QWidget*>{lb_Year, ed_Year})
        widget->setVisible(collections);
    for (QWidget* widget : std::initializer_list<QWidget*>{lb_From, dt_FromDate, lb_To, dt_ToDate})
        widget->setVisible(!collections);
}

// This year, and this month's days.
void TfmStatistics::FormCreate() {
    const QDate today = Clock::today();
    {
        // The blockers stop these values from triggering a read: the collections are read once
        // explicitly below, and the attendance stays unread. Example: on 2024-02-15 the period is
        // 2024-02-01 to 2024-02-29.
        const QSignalBlocker year(ed_Year), from(dt_FromDate), to(dt_ToDate);
        ed_Year->setValue(today.year());
        dt_FromDate->setDate(QDate(today.year(), today.month(), 1));
        dt_ToDate->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
    }
    ShowTabControls();
    ed_Year->setFocus(); // the first control on the screen, not the tabs made before it
    LoadCollections();
}

// The attendance is read when its tab is first shown: opening the window reads only what it shows.
bool TfmStatistics::EnsureAttendance() {
    // A default Attendance has a null from date until the first LoadAttendance; ReadAttendance
    // sets it even when its statement fails, so a failed read is not retried here. The result
    // tells the caller whether the window still exists.
    QPointer<TfmStatistics> self(this);
    if (L_oAttendance.from.isNull()) LoadAttendance();
    return self;
}

// A statement that waits lets pending events run: the window may be gone after it.
void TfmStatistics::LoadCollections() {
    QPointer<TfmStatistics> self(this);
    StatisticsData::Collections figures = StatisticsData::ReadCollections(ed_Year->value());
    if (!self) return;
    // The member is replaced only after the check, and before ShowCollections, whose chart,
    // summary and hover text all read it.
    L_oCollections = figures;
    ShowCollections();
}

void TfmStatistics::LoadAttendance() {
    QPointer<TfmStatistics> self(this);
    StatisticsData::Attendance figures =
        StatisticsData::ReadAttendance(dt_FromDate->date(), dt_ToDate->date());
    if (!self) return;
    L_oAttendance = figures;
    ShowAttendance();
}

void TfmStatistics::ShowCollections() {
    const StatisticsData::Collections& figures = L_oCollections;
    ChartView::Chart chart{
        QStringLiteral("%1 %2").arg(yearText(figures.year), CollectionsTitle), {}, {}, AmountUnit};
    const QDate today = Clock::today();
    for (int month = 0; month < 12; ++month)
        chart.categories << monthName(month) + (figures.year == today.year() && month + 1 == today.month()
                                                    ? InProgress
                                                    : QString());
    chart.series = {
        {yearText(figures.year - 1), YearBeforeColor, chartValues(figures.yearBefore, WonPerUnit), false},
        {yearText(figures.year), ThisYearColor, chartValues(figures.thisYear, WonPerUnit), false},
        {RosterText, RosterColor, QVector<qreal>(12, figures.rosterMonthly / WonPerUnit), true}};
    const QString summary = QStringLiteral("%1 수납 합계 %2원 (%3 %4원)")
                                .arg(yearText(figures.year), amountText(figures.total()),
                                     yearText(figures.year - 1), amountText(figures.totalBefore()));
    lb_CollectionsSummary->setText(summary);
    lb_CollectionsSummary->setAccessibleName(summary);
    lb_RosterNote->setText(QStringLiteral("%1 선: 오늘 재원생의 월 수강료 합계 %2원을 매달 같게 그렸습니다.")
                               .arg(RosterText, amountText(figures.rosterMonthly)));
    lb_RosterNote->setAccessibleName(lb_RosterNote->text());
    showOrEmpty(st_Collections, ch_Collections, chart, figures.empty(), summary);
}

void TfmStatistics::ShowAttendance() {
    const StatisticsData::Attendance& figures = L_oAttendance;
    // The bars are kept in a member because DayHover and ch_DaysClick receive a bar number from
    // the chart and index into them.
    L_oBars = StatisticsData::Bars(figures);
    const StatisticsData::AttendanceBars& bars = L_oBars;
    using StatisticsData::Grouping;
    const QString title = bars.grouping == Grouping::Day    ? DaysTitle
                          : bars.grouping == Grouping::Week ? WeeksTitle
                                                            : MonthsTitle;
    ChartView::Chart days{title +
                              QStringLiteral(" (%1 ~ %2)")
                                  .arg(figures.from.toString(Qt::ISODate), figures.to.toString(Qt::ISODate)),
                          {},
                          {},
                          CountUnit};
    // The day alone within one month, so the labels stay short enough to be read; a week by its
    // first day, a month by its year and month.
    const bool oneMonth =
        figures.from.year() == figures.to.year() && figures.from.month() == figures.to.month();
    const QDate today = Clock::today();
    for (int bar = 0; bar < bars.starts.size(); ++bar) {
        const QDate start = bars.starts[bar];
        if (bars.grouping == Grouping::Day)
            days.categories << start.toString(oneMonth ? QStringLiteral("d") : QStringLiteral("M/d"));
        else if (bars.grouping == Grouping::Week)
            days.categories << start.toString(QStringLiteral("M/d~"));
        else
            days.categories << start.toString(QStringLiteral("yyyy.M")) +
                                   (start <= today && today <= bars.ends[bar] ? InProgress : QString());
    }
    days.series = {{HeldText, HeldColor, chartValues(bars.held), false},
                   {CancelledText, CancelledColor, chartValues(bars.cancelled), false}};
    ChartView::Chart hours{HoursTitle, {}, {}, CountUnit};
    for (int hour = 0; hour < 24; ++hour)
        hours.categories << QString::number(hour); // "10시" would not fit under its bar
    hours.series = {{QStringLiteral("등원"), HeldColor, chartValues(figures.arrivals), false},
                    {CancelledText, CancelledColor, chartValues(figures.arrivalsCancelled), false}};
    const QString summary = QStringLiteral("%1 ~ %2 수업 %3건, 취소 %4건")
                                .arg(figures.from.toString(Qt::ISODate), figures.to.toString(Qt::ISODate),
                                     amountText(figures.totalHeld()), amountText(figures.totalCancelled()));
    lb_AttendanceSummary->setText(summary);
    lb_AttendanceSummary->setAccessibleName(summary);
    // The attendance charts are made on their first show, before showOrEmpty needs ch_Days and
    // ch_Hours; the hour chart's click does nothing.
    CreateChart(
        st_Days, DaysTitle, ch_Days, [this](int aSeries, int aDay) { ch_DaysClick(aSeries, aDay); },
        [this](int aSeries, int aDay) { return DayHover(aSeries, aDay); });
    CreateChart(
        st_Hours, HoursTitle, ch_Hours, [](int, int) {},
        [this](int aSeries, int aHour) { return HourHover(aSeries, aHour); });
    showOrEmpty(st_Days, ch_Days, days, figures.empty(), summary);
    showOrEmpty(st_Hours, ch_Hours, hours, figures.empty(), summary);
}

QString TfmStatistics::CollectionHover(int aSeries, int aMonth) const {
    const StatisticsData::Collections& figures = L_oCollections;
    // Indices outside the twelve months give no tip.
    if (aMonth < 0 || aMonth > 11) return QString();
    if (aSeries == SeriesRoster)
        return QStringLiteral("%1: %2원").arg(RosterText, amountText(figures.rosterMonthly));
    // Any series other than the roster and the year before reads this year's figures.
    const bool before = aSeries == SeriesYearBefore;
    return QStringLiteral("%1 %2 수납: %3원")
        .arg(yearText(figures.year - (before ? 1 : 0)), monthName(aMonth),
             amountText((before ? figures.yearBefore : figures.thisYear)[aMonth]));
}

QString TfmStatistics::DayHover(int aSeries, int aBar) const {
    const StatisticsData::AttendanceBars& bars = L_oBars;
    if (aBar < 0 || aBar >= bars.starts.size()) return QString();
    const QDate start = bars.starts[aBar];
    const QDate end = bars.ends[aBar];
    // A bar of one day shows one date; a week bar shows its range, such as 2024-03-04 to
    // 2024-03-10 with their weekdays.
    return QStringLiteral("%1 %2: %3건")
        .arg(start == end ? dayText(start) : QStringLiteral("%1 ~ %2").arg(dayText(start), dayText(end)),
             aSeries == SeriesHeld ? HeldText : CancelledText,
             amountText((aSeries == SeriesHeld ? bars.held : bars.cancelled)[aBar]));
}

QString TfmStatistics::HourHover(int aSeries, int aHour) const {
    if (aHour < 0 || aHour > 23) return QString();
    const bool held = aSeries == SeriesHeld;
    // The first arg fills %1 with the hour, and the two-argument arg then fills %2 and %3.
    return QStringLiteral("%1시 %2: %3건")
        .arg(aHour)
        .arg(held ? QStringLiteral("등원") : CancelledText,
             amountText((held ? L_oAttendance.arrivals : L_oAttendance.arrivalsCancelled)[aHour]));
}

// Rows for the workbook: a header, twelve months and a total, then after a blank row one row per
// day of the period, then after another blank row 24 hour rows. The collections come first,
// matching the four column kinds btn_ExcelClick gives.
QVector<QStringList> TfmStatistics::FigureRows() const {
    const StatisticsData::Collections& money = L_oCollections;
    const StatisticsData::Attendance& days = L_oAttendance;
    QVector<QStringList> rows{{QStringLiteral("월"), yearText(money.year) + QStringLiteral(" 수납"),
                               yearText(money.year - 1) + QStringLiteral(" 수납"), RosterText}};
    for (int month = 0; month < 12; ++month)
        rows.append({monthName(month), amountText(money.thisYear[month]), amountText(money.yearBefore[month]),
                     amountText(money.rosterMonthly)});
    rows.append({QStringLiteral("합계"), amountText(money.total()), amountText(money.totalBefore()),
                 amountText(money.rosterMonthly * 12)});
    rows.append(QStringList());
    rows.append({QStringLiteral("날짜"), HeldText, CancelledText});
    for (int day = 0; day < days.held.size(); ++day)
        rows.append({days.from.addDays(day).toString(Qt::ISODate), amountText(days.held[day]),
                     amountText(days.cancelled[day])});
    rows.append(QStringList());
    rows.append({QStringLiteral("시간"), QStringLiteral("등원"), CancelledText});
    for (int hour = 0; hour < 24; ++hour)
        rows.append({QStringLiteral("%1시").arg(hour), amountText(days.arrivals[hour]),
                     amountText(days.arrivalsCancelled[hour])});
    return rows;
}

void TfmStatistics::ed_YearChange() {
    LoadCollections();
}

void TfmStatistics::tab_ChartsChange(int aIndex) {
    st_Pages->setCurrentIndex(aIndex);
    ShowTabControls();
    // The attendance is read only on its tab, and only the first time, since later period changes
    // read it through dt_FromDateChange.
    if (aIndex == PageAttendance) EnsureAttendance();
}

void TfmStatistics::dt_FromDateChange() {
    LoadAttendance();
}

// The month's payment report; a bar of the year before opens that year's month.
void TfmStatistics::ch_CollectionsClick(int aSeries, int aMonth) {
    if (aMonth < 0 || aMonth > 11) return;
    // Example: with year 2024, a bar of SeriesYearBefore at month index 2 opens 2023-03-01.
    const int year = L_oCollections.year - (aSeries == SeriesYearBefore ? 1 : 0);
    QPointer<TfmPaymentReport> report = new TfmPaymentReport(this);
    report->ShowMonth(QDate(year, aMonth + 1, 1));
    // exec runs only if the report still exists after ShowMonth, and deleting a null QPointer's
    // data does nothing.
    if (report) report->exec();
    delete report.data();
}

// The attendance report on the bar's days.
void TfmStatistics::ch_DaysClick(int aSeries, int aBar) {
    Q_UNUSED(aSeries);
    if (aBar < 0 || aBar >= L_oBars.starts.size()) return;
    QPointer<TfmReport> report = new TfmReport(this);
    {
        // Only the from date is set with its signals blocked, so any handler of a date change in
        // the report runs once, after both dates are in place.
        const QSignalBlocker from(report->dt_FromDate);
        report->dt_FromDate->setDate(L_oBars.starts[aBar]);
    }
    report->dt_ToDate->setDate(L_oBars.ends[aBar]);
    if (report) report->exec();
    delete report.data();
}

void TfmStatistics::btn_PictureClick() {
    const DisabledButton running(btn_Picture);
    QPointer<TfmStatistics> self(this);
    // The suggested name carries the year, or the period's first day such as 20240301.
    const QString name =
        tab_Charts->currentIndex() == PageCollections
            ? QStringLiteral("통계-수납-%1").arg(L_oCollections.year)
            : QStringLiteral("통계-출결-%1").arg(L_oAttendance.from.toString(QStringLiteral("yyyyMMdd")));
    const QString path = SaveDialog::askSaveFileName(
        this, name, {QStringLiteral("PNG Files (*.png)"), QStringLiteral("All Files (*)")},
        QStringLiteral("png"));
    // The save dialog runs its own event loop, so the window may be gone when it returns.
    if (!self || path.isEmpty()) return;
    PartFile part(path);
    // The attendance's charts whole, also the part scrolled out of sight.
    QWidget* shown =
        tab_Charts->currentIndex() == PageAttendance ? sc_Attendance->widget() : st_Pages->currentWidget();
    // Any failing step, opening, drawing into the file or putting it in place, gives one notice
    // with the path.
    if (!part.isOpen() || !shown->grab().save(&part.device(), "PNG") || !part.putInPlace())
        MessageBoxes::notice(QStringLiteral("그림을 저장하지 못했습니다.\n%1").arg(path), this);
}

void TfmStatistics::btn_ExcelClick() {
    using WorkbookExport::ColumnKind;
    // Reads the attendance first if it was never read, so the workbook's day and hour sections
    // hold figures; if the window closed meanwhile, nothing is saved.
    if (!EnsureAttendance()) return;
    GridExport::saveRowsAsWorkbook(this, FigureRows(),
                                   {{ColumnKind::Date, false},
                                    {ColumnKind::Amount, false},
                                    {ColumnKind::Amount, false},
                                    {ColumnKind::Amount, false}},
                                   btn_Excel);
}

void TfmStatistics::btn_CloseClick() {
    // Closing ends the modal loop that Execute started.
    close();
}
