#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <array>

class TField;

// The forms values take in the database (days, months and stamps as compact texts, numbers as
// digits) and how the lists, notices and receipts show them (amounts in digit groups, dates with
// separators).

// Non-empty and only the digits 0 to 9.
bool IsNumeric(const QString& aText);
// The largest number the program stores. Its integer columns hold 32-bit values, so a sum of
// them over up to 2^32 rows stays within 64 bits.
constexpr qint64 MaxStoredNumber = 2147483647;
// IsNumeric, and no larger than MaxStoredNumber: a number that can be stored and read back.
bool IsStorableNumber(const QString& aText);
// The compact texts the database stores; they compare as text in time order.
QString DayText(const QDate& aDate);           // "yyyymmdd"
QString MonthText(const QDate& aDate);         // "yyyymm"
QString StampText(const QDateTime& aDateTime); // "yyyymmddhhnnss"

// Money with digit groups ("#,": 150000 as "150,000"); 0 shows as nothing.
QString FormatAmountText(qint64 aAmount);
// The same for an amount as stored; one that is no whole number (another program's) shows as
// stored rather than as nothing.
QString FormatAmountText(const TField& oAmount);
// The same for a total, summed in 128 bits: amounts stored by other programs may use all of 64.
QString FormatTotalText(__int128 aTotal);
// "yyyymmdd[hhnnss]" as "yyyy-mm-dd[ hh:nn:ss]"; shorter texts unchanged.
QString FormatDateText(const QString& aText, bool bTime);
// Room for the longest text FormatDateText makes.
using DateTextBuffer = std::array<QChar, 19>;
// The same written into oBuffer, for lists that show a date on every row; the view lives as long
// as aText and oBuffer.
QStringView FormatDateText(QStringView aText, bool bTime, DateTextBuffer& oBuffer);
