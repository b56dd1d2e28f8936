#pragma once

#include <QDateTime>
#include <QString>

class QObject;
class TAdvStringGrid;

// Appends one time-stamped line; a failure loses the line without a word.
void WriteLogFile(const QString& aFileName, const QString& aText);

// Sets the check-box of column 0 of every data row of the grid (the event's sender).
void SetGridCheckAll(QObject* oGrid, bool bState);
// Shrinks the grid to aRowCount rows, empties the last one and hides the columns from aHideCol on.
void InitStringGrid(TAdvStringGrid* oGrid, int aHideCol, int aRowCount, bool bCheckBox);
// Non-empty and only the digits 0 to 9.
bool IsNumeric(const QString& aText);
// The compact texts the database stores; they compare as text in time order.
QString DayText(const QDate& aDate);           // "yyyymmdd"
QString MonthText(const QDate& aDate);         // "yyyymm"
QString StampText(const QDateTime& aDateTime); // "yyyymmddhhnnss"

// Money with digit groups ("#,": 150000 as "150,000"); 0 shows as nothing.
QString FormatAmountText(qint64 aAmount);
// "yyyymmdd[hhnnss]" as "yyyy-mm-dd[ hh:nn:ss]"; shorter texts unchanged.
QString FormatDateText(const QString& aText, bool bTime);
