/*
 * Forwards chart requests to the charts module through entry points looked up by name on each
 * call. When an entry cannot be resolved, create returns null and show does nothing.
 */
#include "ChartView.h"

#include "platform/LoadableModule.h"

namespace ChartView {
namespace {

LoadableModule& module() {
    // A function-local static, made at the first call and shared by every later one.
    static LoadableModule charts("academy-timer-charts");
    return charts;
}

template <class Entry> Entry entry(const char* name) {
    return reinterpret_cast<Entry>(module().resolve(name));
}

} // namespace

QWidget* create(QWidget* parent, Clicked aClicked, HoverText aHoverText) {
    const auto make = entry<MakeView>(MakeViewEntry);
    return make ? make(parent, std::move(aClicked), std::move(aHoverText)) : nullptr;
}

void show(QWidget* oView, const Chart& aChart) {
    if (const auto showChart = entry<ShowChart>(ShowChartEntry)) showChart(oView, aChart);
}

QString error() {
    return module().error();
}

} // namespace ChartView
