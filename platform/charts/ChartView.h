#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QWidget;

// A chart of bars over named categories, with lines drawn over them, from the charts module (Qt
// Charts): the module and its libraries are loaded with the first chart.
namespace ChartView {

struct Series {
    QString name;
    QColor color;
    QVector<qreal> values; // one for each category
    bool line = false;     // a line over the bars rather than a set of bars
};

// Categories' names are drawn across when there is room for them, else upright.
struct Chart {
    QString title;
    QStringList categories; // each name once; a line feed breaks one into lines
    QVector<Series> series;
    QString valueUnit; // the value axis' title
};

// Runs with the category clicked (anywhere in its column) and the series of the bar clicked, or -1
// beside the bars.
using Clicked = std::function<void(int aSeries, int aCategory)>;
// A series' text for a category, shown while the pointer rests on its bar; beside the bars, the
// texts of every series.
using HoverText = std::function<QString(int aSeries, int aCategory)>;

// The chart's widget; null when the module cannot be loaded, and error() says why.
QWidget* create(QWidget* parent, Clicked aClicked, HoverText aHoverText);
// Shows the chart in a widget create() made.
void show(QWidget* oView, const Chart& aChart);
QString error();

// The module's entry points.
using MakeView = QWidget* (*)(QWidget* parent, Clicked aClicked, HoverText aHoverText);
using ShowChart = void (*)(QWidget* oView, const Chart& aChart);
constexpr const char* MakeViewEntry = "academy_make_chart_view";
constexpr const char* ShowChartEntry = "academy_show_chart";

} // namespace ChartView
