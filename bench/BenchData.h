#pragma once

#include <QDateTime>
#include <QString>

// The records the windows are measured on, written straight into the open database of dmDataBase
// (one transaction, prepared statements): a roster of 2,000 students, a year of 1,000 payments a
// month, a year of about 110 class timers a day, and today's running timers.
namespace BenchData {

constexpr int Students = 2000;
constexpr int PaymentsPerMonth = 1000;
constexpr int MonthsOfPayments = 12;
constexpr int TimersPerDay = 110;
constexpr int DaysOfTimers = 365;

// The most common surname, typed as the one name-filter keystroke.
QString filterKey();

// False when a statement failed.
bool seedRecords(const QDate& today);
// Earlier years of class timers, a year at a time, until Timer.mdb holds at least that many bytes.
bool growTo(const QDate& today, qint64 bytes);
// Payments and class timers of as many years before the bench records' year.
bool seedEarlierYears(const QDate& today, int years);
// Running timers of today numbered from 1, ending a few hours from now.
bool seedRunningTimers(const QDateTime& now, int count);

} // namespace BenchData
