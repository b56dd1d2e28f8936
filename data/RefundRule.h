#pragma once

#include <QDate>
#include <QString>

// What a student who quits gets back of one paid month, by the academies' refund table: a month's
// billing period runs from the payment day to the day before it a month later (a payment day past
// a month's end is that month's last day), and the payment of month M pays for the period starting
// in M. A period starting after the day of notice comes back whole. Otherwise, when the learner
// quits, by the share of the period's scheduled lessons passed by then: none passed, all of it;
// under a third, two thirds; under half, half; else nothing. When the academy cannot teach or the
// learner is isolated by order, by days: what was paid less the days used before the day of
// notice. Amounts are whole won, rounded up (the student's favour), never more than was paid.
namespace RefundRule {

enum class Reason { Learner, AcademyCannotTeach, Isolation };

// Exactly a third or half of the lessons passed: read as still inside the band before it (the
// student's reading, the default) or as already past it (the strict reading).
enum class Boundary { StudentsBand, Strict };

enum class Share { Whole, TwoThirds, Half, Nothing, ByDays };

struct Period {
    QDate first;
    QDate last;
    int days() const { return int(first.daysTo(last)) + 1; }
};

// The period paid by month aPaidMonth ("yyyymm"); invalid dates when the month is not one.
Period periodOf(const QString& aPaidMonth, int aPayDay);

// One paid month of a student, as the refund needs it.
struct PaidMonth {
    QString month; // "yyyymm"
    int payDay = 0;
    qint64 paid = 0;
    QDate paidOn;
    int lessonsPassed = 0;
    int lessonsScheduled = 0;
};

struct Refund {
    qint64 amount = 0;
    Share share = Share::Nothing;
    // Exactly at a third or half: the boundary reading decided the share.
    bool onBoundary = false;
    // By days: the days of the period used before the day of notice, and the period's days.
    int daysUsed = 0;
    int periodDays = 0;
};

// Why the refund of aMonth cannot be worked out for that day of notice, in the operator's words;
// empty when it can.
QString problemOf(const PaidMonth& aMonth, const QDate& aNoticeDay);

// The refund of a month that problemOf() accepts.
Refund refundOf(const PaidMonth& aMonth, Reason aReason, const QDate& aNoticeDay, Boundary aBoundary);

// The day by which the refund must be paid back.
QDate dueDay(const QDate& aNoticeDay);

} // namespace RefundRule
