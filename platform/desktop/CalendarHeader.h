#pragma once

class QApplication;
class QCalendarWidget;

// Korean calendars name the year before the month: "2026년 12월", where Qt shows "12월 2026".
namespace CalendarHeader {

// Every calendar the application shows from now on, the pop-ups of date pickers too.
void yearFirstEverywhere(QApplication& app);
void yearFirst(QCalendarWidget* calendar);

} // namespace CalendarHeader
