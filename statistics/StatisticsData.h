#pragma once

#include <QDate>
#include <QVector>
#include <array>

class SqlText;

// The figures behind the statistics window's charts. Each set is read by one aggregate statement
// summed in the database.
namespace StatisticsData {

struct Collections {
    int year = 0;
    std::array<qint64, 12> thisYear{};   // recorded payments by month paid for
    std::array<qint64, 12> yearBefore{}; // the same months a year before
    qint64 rosterMonthly = 0;            // what today's active students owe a month
    bool read = false;                   // false when the statement failed

    qint64 total() const;
    qint64 totalBefore() const;
    bool empty() const; // no payment for the year itself
};

struct Attendance {
    QDate from, to;
    QVector<qint64> held, cancelled;                        // one for each day from `from` to `to`
    std::array<qint64, 24> arrivals{}, arrivalsCancelled{}; // by hour of the timer's start
    bool read = false;

    qint64 totalHeld() const;
    qint64 totalCancelled() const;
    bool empty() const;
};

// Attendance drawn as bars: one a day up to 62 days, one a week (from Monday) up to a year, one a
// month beyond; the first bar starts on the period's first day.
enum class Grouping { Day, Week, Month };
struct AttendanceBars {
    Grouping grouping = Grouping::Day;
    QVector<QDate> starts, ends; // each bar's first and last day
    QVector<qint64> held, cancelled;
};
Grouping GroupingFor(const QDate& aFrom, const QDate& aTo);
AttendanceBars Bars(const Attendance& aFigures);

SqlText CollectionsSql(int aYear);
SqlText AttendanceSql(const QDate& aFrom, const QDate& aTo);

Collections ReadCollections(int aYear);
// aTo before aFrom reads as the one day aFrom.
Attendance ReadAttendance(const QDate& aFrom, const QDate& aTo);

} // namespace StatisticsData
