/*
 * Reads the statistics window's figures with two aggregate statements and turns them into arrays
 * the charts can use. ReadCollections runs CollectionsSql, whose rows are tagged by column K: a
 * month in the form "yyyymm" lands in thisYear or yearBefore through monthOf, and RosterKey's row
 * lands in rosterMonthly. ReadAttendance runs AttendanceSql, whose DayKey rows fill one held and
 * cancelled slot per day counted from `from`, and whose HourKey rows fill the 24 hour slots. Bars
 * then folds the daily counts into the day, week or month bars that GroupingFor picks. A failed
 * statement returns zeroed figures with read false.
 */
#include "StatisticsData.h"

#include "data/StoredForms.h"
#include "data/uDataBase.h"
#include "db/AdoDatabase.h"
#include "db/SqlText.h"

#include <algorithm>
#include <numeric>

namespace StatisticsData {
namespace {

// Each branch of a union tags its rows with one of these keys, so the reader knows whether column
// K or G holds a month, a day or an hour.
const QString RosterKey = QStringLiteral("ROSTER");
const QString DayKey = QStringLiteral("D");
const QString HourKey = QStringLiteral("H");

// Held and cancelled timers of a group: a cancelled timer has TE_ENABLE 0.
const char* const TimerCounts = " sum(case when TE_ENABLE = 0 then 0 else 1 end) as HELD,"
                                " sum(case when TE_ENABLE = 0 then 1 else 0 end) as CANCELLED ";

// The from clause and the inclusive day filter are shared by both branches of AttendanceSql, so
// the day and hour counts always cover the same timers.
SqlText& dayRange(SqlText& oSql, const QDate& aFrom, const QDate& aTo) {
    oSql << " from TB_TimerEvent where TE_DATE Between ";
    oSql.value(DayText(aFrom)) << " AND ";
    oSql.value(DayText(aTo)) << " ";
    return oSql;
}

// A month "yyyymm" of aYear or the year before: its index 0..11, and whether it is of aYear.
bool monthOf(const QString& aMonth, int aYear, int& oIndex, bool& bThisYear) {
    // Example with aYear 2024: "202403" gives index 2 and this year; "202312" gives index 11 and
    // the year before; "202213" gives index 12 and is rejected, and so is "202112" as two years
    // back.
    if (aMonth.size() != 6 || !IsNumeric(aMonth)) return false;
    const int year = aMonth.left(4).toInt();
    oIndex = aMonth.mid(4).toInt() - 1;
    bThisYear = year == aYear;
    return oIndex >= 0 && oIndex < 12 && (year == aYear || year == aYear - 1);
}

// Starting from qint64(0) makes the running sum a qint64 whatever the element type.
template <class Values> qint64 sum(const Values& aValues) {
    return std::accumulate(aValues.begin(), aValues.end(), qint64(0));
}

} // namespace

qint64 Collections::total() const {
    return sum(thisYear);
}

qint64 Collections::totalBefore() const {
    return sum(yearBefore);
}

// The roster's line alone would draw a year that has no payment as if it had some.
bool Collections::empty() const {
    return std::all_of(thisYear.begin(), thisYear.end(), [](qint64 aAmount) { return aAmount == 0; });
}

qint64 Attendance::totalHeld() const {
    return sum(held);
}

qint64 Attendance::totalCancelled() const {
    return sum(cancelled);
}

// Only the daily arrays are checked; the hour arrays come from the same timers and the same range.
bool Attendance::empty() const {
    return totalHeld() == 0 && totalCancelled() == 0;
}

// Example: 2024-01-01 to 2024-12-31 is not yet a year, since the year ends on 2025-01-01, and its
// 366 days exceed 62, so it gives Week; 2024-01-01 to 2024-03-02 is exactly 62 days and gives Day.
Grouping GroupingFor(const QDate& aFrom, const QDate& aTo) {
    if (aTo >= aFrom.addYears(1)) return Grouping::Month;
    return aFrom.daysTo(aTo) + 1 > 62 ? Grouping::Week : Grouping::Day;
}

AttendanceBars Bars(const Attendance& aFigures) {
    AttendanceBars bars;
    bars.grouping = GroupingFor(aFigures.from, aFigures.to);
    // Each day either opens a new bar or extends the last one. Day 0 always opens a bar, so last()
    // never runs on an empty vector; a Week period that starts on a Wednesday gets a first bar
    // from Wednesday to Sunday.
    for (qsizetype day = 0; day < aFigures.held.size(); ++day) {
        const QDate date = aFigures.from.addDays(day);
        const bool starts = day == 0 || bars.grouping == Grouping::Day ||
                            (bars.grouping == Grouping::Week && date.dayOfWeek() == Qt::Monday) ||
                            (bars.grouping == Grouping::Month && date.day() == 1);
        if (starts) {
            bars.starts << date;
            bars.ends << date;
            bars.held << 0;
            bars.cancelled << 0;
        }
        // A bar's end moves with each day added, so the last bar ends on the period's last day,
        // not on its week's Sunday or its month's end.
        bars.ends.last() = date;
        bars.held.last() += aFigures.held[day];
        bars.cancelled.last() += aFigures.cancelled[day];
    }
    return bars;
}

// The months of both years and the roster's monthly tuition, in one statement.
SqlText CollectionsSql(int aYear) {
    // Months are compared as text; for 2024 the range is "202301" to "202412". The roster row sums
    // PS_AMT over the rows with PS_STATE 1 and reaches the reader as one more K row.
    SqlText sql("select MP_MONTH as K, sum(MP_AMT) as AMT from TB_MonthPaymentList where MP_MONTH Between ");
    sql.value(QString::number(aYear - 1) + QLatin1String("01")) << " AND ";
    sql.value(QString::number(aYear) + QLatin1String("12"))
        << " group by MP_MONTH"
        << " union all select '" << RosterKey
        << "' as K, sum(PS_AMT) as AMT from TB_PaymentSet where PS_STATE = 1";
    return sql;
}

// Timers by day and by hour of their start, in one statement.
SqlText AttendanceSql(const QDate& aFrom, const QDate& aTo) {
    // The day branch groups by TE_DATE; the hour branch groups by characters 9 and 10 of
    // TE_STARTTIME, which the reader takes as an hour from 0 to 23.
    SqlText sql("select '");
    sql << DayKey << "' as K, TE_DATE as G," << TimerCounts;
    dayRange(sql, aFrom, aTo) << " group by TE_DATE union all select '" << HourKey
                              << "' as K, substr(TE_STARTTIME, 9, 2) as G," << TimerCounts;
    dayRange(sql, aFrom, aTo) << " group by substr(TE_STARTTIME, 9, 2)";
    return sql;
}

Collections ReadCollections(int aYear) {
    Collections figures;
    figures.year = aYear;
    TADOQuery query(dmDataBase->ADOConnection);
    if (!dmDataBase->OpenRead(query, CollectionsSql(aYear), {QStringLiteral("K"), QStringLiteral("AMT")}))
        return figures;
    const int key = query.FieldIndex(QStringLiteral("K"));
    const int amount = query.FieldIndex(QStringLiteral("AMT"));
    for (; !query.Eof(); query.Next()) {
        const QString month = query.Field(key).AsString();
        const qint64 value = query.Field(amount).AsLargeInt();
        int index = 0;
        bool thisYear = false;
        if (month == RosterKey)
            figures.rosterMonthly = value;
        else if (monthOf(month, aYear, index, thisYear))
            (thisYear ? figures.thisYear : figures.yearBefore)[index] += value;
    }
    // read becomes true only after the rows are taken in, so a failed open leaves it false with
    // every amount 0.
    figures.read = true;
    return figures;
}

Attendance ReadAttendance(const QDate& aFrom, const QDate& aTo) {
    Attendance figures;
    figures.from = aFrom;
    // A reversed period is clamped to its first day, so days is always at least 1.
    figures.to = aTo < aFrom ? aFrom : aTo;
    const int days = int(figures.from.daysTo(figures.to)) + 1;
    // The arrays are sized before the statement runs, so even a failed read gives one zero per day
    // for Bars and for the workbook rows.
    figures.held.fill(0, days);
    figures.cancelled.fill(0, days);
    TADOQuery query(dmDataBase->ADOConnection);
    const QStringList columns{QStringLiteral("K"), QStringLiteral("G"), QStringLiteral("HELD"),
                              QStringLiteral("CANCELLED")};
    if (!dmDataBase->OpenRead(query, AttendanceSql(figures.from, figures.to), columns)) return figures;
    const int key = query.FieldIndex(columns[0]);
    const int group = query.FieldIndex(columns[1]);
    const int held = query.FieldIndex(columns[2]);
    const int cancelled = query.FieldIndex(columns[3]);
    for (; !query.Eof(); query.Next()) {
        const QString name = query.Field(group).AsString();
        const qint64 heldCount = query.Field(held).AsLargeInt();
        const qint64 cancelledCount = query.Field(cancelled).AsLargeInt();
        if (query.Field(key).AsString() == DayKey) {
            // Days that do not parse as yyyyMMdd or fall outside the period are skipped rather
            // than widening the arrays.
            const QDate day = QDate::fromString(name, QStringLiteral("yyyyMMdd"));
            const qint64 index = figures.from.daysTo(day);
            if (!day.isValid() || index < 0 || index >= days) continue;
            figures.held[index] += heldCount;
            figures.cancelled[index] += cancelledCount;
        } else {
            bool ok = false;
            const int hour = name.toInt(&ok);
            // Groups that are not numbers or not an hour from 0 to 23 are dropped.
            if (!ok || hour < 0 || hour > 23) continue;
            figures.arrivals[hour] += heldCount;
            figures.arrivalsCancelled[hour] += cancelledCount;
        }
    }
    figures.read = true;
    return figures;
}

} // namespace StatisticsData
