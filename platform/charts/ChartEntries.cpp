// The charts module's entry points (see ChartView.h), on Qt Charts.
#include "charts/ChartView.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QToolTip>
#include <QValueAxis>
#include <cmath>
#include <type_traits>

namespace {

// The view with what it calls back.
class View : public QChartView {
public:
    View(QWidget* parent, ChartView::Clicked aClicked, ChartView::HoverText aHoverText)
        : QChartView(parent)
        , m_clicked(std::move(aClicked))
        , m_hoverText(std::move(aHoverText)) {
        setRenderHint(QPainter::Antialiasing);
        setMouseTracking(true);
        // The view takes the keyboard and carries the chart's name for screen readers.
        viewport()->setFocusPolicy(Qt::NoFocus);
    }

    // The view's own chart, emptied and filled again.
    void showChart(const ChartView::Chart& aChart) {
        QChart* chart = this->chart();
        chart->removeAllSeries();
        for (QAbstractAxis* axis : chart->axes()) {
            chart->removeAxis(axis);
            delete axis;
        }
        m_categoryAxis = nullptr;
        chart->setTitle(aChart.title);
        // Value labels with digit groups, as the program's amounts are written.
        chart->setLocalizeNumbers(true);
        chart->setLocale(locale());
        QFont titleFont = font();
        titleFont.setBold(true);
        chart->setTitleFont(titleFont);
        // The legend stays where Qt Charts puts it, under the title: below the axis it made each
        // chart's drawing about a twentieth slower.
        chart->legend()->setFont(font());
        auto* categories = new QBarCategoryAxis;
        for (QString name : aChart.categories)
            categories->append(
                name.replace(QLatin1Char('\n'), QLatin1String("<br>"))); // labels are rich text
        categories->setLabelsFont(font());
        m_categoryAxis = categories;
        FitCategoryLabels();
        auto* values = new QValueAxis;
        values->setLabelFormat(QStringLiteral("%.0f"));
        values->setLabelsFont(font());
        values->setTitleText(aChart.valueUnit);
        values->setTitleFont(font());
        chart->addAxis(categories, Qt::AlignBottom);
        chart->addAxis(values, Qt::AlignLeft);
        auto* bars = new QBarSeries;
        bars->setBarWidth(0.8);
        m_barSeries.clear();
        m_categories = int(aChart.categories.size());
        m_seriesCount = int(aChart.series.size());
        qreal top = 0;
        for (int index = 0; index < aChart.series.size(); ++index) {
            const ChartView::Series& series = aChart.series[index];
            for (qreal value : series.values)
                top = std::max(top, value);
            if (series.line)
                addLine(chart, categories, values, series);
            else
                addBars(bars, series, index);
        }
        chart->addSeries(bars);
        bars->attachAxis(categories);
        bars->attachAxis(values);
        m_bars = bars;
        values->setRange(0, top > 0 ? top * 1.1 : 1);
        values->applyNiceNumbers();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QChartView::resizeEvent(event);
        FitCategoryLabels();
    }

    // A click anywhere in a category's column counts, so a bar too short to hit can be chosen:
    // on a bar, for its series; beside the bars, for the category as a whole (series -1).
    void mousePressEvent(QMouseEvent* event) override {
        QChartView::mousePressEvent(event);
        int series = -1, category = -1;
        if (event->button() == Qt::LeftButton && pointed(event->position(), series, category))
            m_clicked(series, category);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        QChartView::mouseMoveEvent(event);
        int series = -1, category = -1;
        if (!pointed(event->position(), series, category)) {
            QToolTip::hideText();
            return;
        }
        QStringList lines;
        for (int index = 0; index < m_seriesCount; ++index)
            if (series < 0 || index == series) lines << m_hoverText(index, category);
        QToolTip::showText(event->globalPosition().toPoint(), lines.join(QLatin1Char('\n')), this);
    }

private:
    // Names wider than their column's share of the view stand upright instead of overlapping.
    void FitCategoryLabels() {
        if (!m_categoryAxis || m_categoryAxis->count() == 0) return;
        const QFontMetrics metrics(m_categoryAxis->labelsFont());
        int widest = 0;
        for (const QString& name : m_categoryAxis->categories())
            for (const QString& line : name.split(QLatin1String("<br>")))
                widest = std::max(widest, metrics.horizontalAdvance(line));
        // Before the chart is first laid out, the value axis' labels and the margins are taken to
        // need about a tenth of the width and a few characters more.
        const QRectF plot = chart()->plotArea();
        const qreal plotWidth =
            plot.width() > 0 ? plot.width() : width() * 0.9 - 6 * metrics.averageCharWidth();
        const qreal room = plotWidth / m_categoryAxis->count();
        const bool upright = widest + metrics.averageCharWidth() > room;
        m_categoryAxis->setLabelsAngle(upright ? -90 : 0);
        // Upright, a name is cut to its column's width unless told otherwise.
        m_categoryAxis->setTruncateLabels(!upright);
    }

    bool pointed(const QPointF& aPosition, int& oSeries, int& oCategory) const {
        if (!m_bars || m_categories == 0) return false;
        const QPointF inChart = chart()->mapFromScene(mapToScene(aPosition.toPoint()));
        if (!chart()->plotArea().contains(inChart)) return false;
        const qreal x = chart()->mapToValue(inChart, m_bars).x();
        oCategory = int(std::lround(x));
        if (oCategory < 0 || oCategory >= m_categories) return false;
        const qreal width = m_bars->barWidth();
        const qreal offset = x - (oCategory - width / 2);
        const int sets = int(m_barSeries.size());
        oSeries = sets > 0 && offset >= 0 && offset < width ? m_barSeries[int(offset / (width / sets))] : -1;
        return true;
    }

    void addBars(QBarSeries* oBars, const ChartView::Series& aSeries, int aIndex) {
        auto* set = new QBarSet(aSeries.name);
        for (qreal value : aSeries.values)
            set->append(value);
        set->setColor(aSeries.color);
        set->setBorderColor(aSeries.color.darker(130));
        oBars->append(set);
        m_barSeries.append(aIndex);
    }

    void addLine(QChart* oChart, QBarCategoryAxis* oCategories, QValueAxis* oValues,
                 const ChartView::Series& aSeries) {
        auto* line = new QLineSeries;
        line->setName(aSeries.name);
        for (int category = 0; category < aSeries.values.size(); ++category)
            line->append(category, aSeries.values[category]);
        QPen pen(aSeries.color, 2);
        line->setPen(pen);
        line->setPointsVisible(true);
        oChart->addSeries(line);
        line->attachAxis(oCategories);
        line->attachAxis(oValues);
    }

    ChartView::Clicked m_clicked;
    ChartView::HoverText m_hoverText;
    QBarSeries* m_bars = nullptr; // the chart's, whether or not it has sets
    QBarCategoryAxis* m_categoryAxis = nullptr;
    QVector<int> m_barSeries; // the series of each bar set
    int m_categories = 0;
    int m_seriesCount = 0;
};

} // namespace

extern "C" Q_DECL_EXPORT QWidget* academy_make_chart_view(QWidget* parent, ChartView::Clicked aClicked,
                                                          ChartView::HoverText aHoverText) {
    return new View(parent, std::move(aClicked), std::move(aHoverText));
}

extern "C" Q_DECL_EXPORT void academy_show_chart(QWidget* oView, const ChartView::Chart& aChart) {
    if (auto* view = dynamic_cast<View*>(oView)) view->showChart(aChart);
}

static_assert(std::is_same_v<decltype(&academy_make_chart_view), ChartView::MakeView>);
static_assert(std::is_same_v<decltype(&academy_show_chart), ChartView::ShowChart>);
