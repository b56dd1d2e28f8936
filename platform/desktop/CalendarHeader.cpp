/*
 * Puts the year before the month in a QCalendarWidget's navigation bar and adds a year suffix to
 * the year's button and spin box. yearFirst works on Qt's own named children of the calendar and
 * marks the calendar with a property, so the change is done once. yearFirstEverywhere installs an
 * application-wide filter that calls yearFirst on each calendar's Polish event.
 */
#include "CalendarHeader.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QEvent>
#include <QSpinBox>
#include <QToolButton>

namespace {

const QString YearSuffix = QStringLiteral("년");
const char* const YearFirstProperty = "yearFirst";

// Qt writes the bare year into its button whenever the page changes; the suffix goes on before
// each paint, so the bare year is never drawn.
class YearButtonSuffix : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* button = static_cast<QToolButton*>(watched);
            // The endsWith check keeps repeated paints from adding the suffix twice; returning
            // false lets the paint go on with the new text.
            if (!button->text().endsWith(YearSuffix)) button->setText(button->text() + YearSuffix);
        }
        return false;
    }
};

class CalendarPolisher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish)
            if (auto* calendar = qobject_cast<QCalendarWidget*>(watched)) CalendarHeader::yearFirst(calendar);
        return false;
    }
};

} // namespace

namespace CalendarHeader {

void yearFirstEverywhere(QApplication& app) {
    app.installEventFilter(new CalendarPolisher(&app));
}

void yearFirst(QCalendarWidget* calendar) {
    if (calendar->property(YearFirstProperty).toBool()) return;
    auto* bar = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
    auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    auto* year = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
    auto* yearEdit = calendar->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
    auto* layout = bar ? qobject_cast<QBoxLayout*>(bar->layout()) : nullptr;
    if (!layout || !month || !year || !yearEdit) return; // another Qt: its own header stays
    calendar->setProperty(YearFirstProperty, true);
    year->installEventFilter(new YearButtonSuffix(year));
    yearEdit->setSuffix(YearSuffix);
    layout->removeWidget(month);
    // The index is taken after the month is removed, so the month goes right after whichever of
    // the year button and year editor comes later: at 4 when they sit at 2 and 3.
    layout->insertWidget(std::max(layout->indexOf(year), layout->indexOf(yearEdit)) + 1, month);
}

} // namespace CalendarHeader
