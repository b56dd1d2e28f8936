/*
 * Works out one paid month's refund. periodOf turns the month and payment day into its billing
 * period, and problemOf rejects inputs the rule cannot handle. refundOf expects problemOf's
 * approval; it chooses between a whole refund, the lesson bands of byLessons and the day count of
 * byDays, then caps the amount at what was paid. Every partial share is rounded up through
 * shareOf.
 */
#include "RefundRule.h"

#include <algorithm>

namespace {
constexpr int DaysToPayBack = 5;

// A payment day past the month's end falls on that month's last day: day 31 in a 30-day month
// gives the 30th.
QDate payDayIn(int aYear, int aMonth, int aPayDay) {
    const QDate first(aYear, aMonth, 1);
    return first.addDays(std::min(aPayDay, first.daysInMonth()) - 1);
}

// aPaid * aNumerator / aDenominator, rounded up; aPaid fits 31 bits and the fraction is at most 31/28,
// so nothing overflows 64 bits.
qint64 shareOf(qint64 aPaid, qint64 aNumerator, qint64 aDenominator) {
    // Adding the denominator less one rounds up: 100000 at two thirds gives 66667 rather than
    // 66666.
    return (aPaid * aNumerator + aDenominator - 1) / aDenominator;
}

QString dayText(const QDate& aDay) {
    return aDay.toString(QStringLiteral("yyyy-MM-dd"));
}

RefundRule::Refund byLessons(const RefundRule::PaidMonth& aMonth, RefundRule::Boundary aBoundary) {
    using namespace RefundRule;
    const qint64 passed = aMonth.lessonsPassed, scheduled = aMonth.lessonsScheduled;
    Refund refund;
    // This is worked out before the bands so the boundary reading can be shown. With 4 of 8
    // lessons passed, StudentsBand gives Half and Strict gives Nothing.
    refund.onBoundary = passed * 3 == scheduled || passed * 2 == scheduled;
    const bool inclusive = aBoundary == Boundary::StudentsBand;
    if (passed == 0) {
        refund.share = Share::Whole;
        refund.amount = aMonth.paid;
    } else if (passed * 3 < scheduled || (inclusive && passed * 3 == scheduled)) {
        refund.share = Share::TwoThirds;
        refund.amount = shareOf(aMonth.paid, 2, 3);
    } else if (passed * 2 < scheduled || (inclusive && passed * 2 == scheduled)) {
        refund.share = Share::Half;
        refund.amount = shareOf(aMonth.paid, 1, 2);
    } else {
        refund.share = Share::Nothing;
    }
    return refund;
}

RefundRule::Refund byDays(const RefundRule::PaidMonth& aMonth, const RefundRule::Period& aPeriod,
                          const QDate& aNoticeDay) {
    RefundRule::Refund refund;
    refund.share = RefundRule::Share::ByDays;
    refund.periodDays = aPeriod.days();
    // Counts the days from the period's first day up to, but not including, the day of notice. A
    // notice on the eleventh day of a 30-day period uses 10 days and refunds 20/30.
    refund.daysUsed = int(aPeriod.first.daysTo(aNoticeDay));
    refund.amount = shareOf(aMonth.paid, refund.periodDays - refund.daysUsed, refund.periodDays);
    return refund;
}
} // namespace

namespace RefundRule {

Period periodOf(const QString& aPaidMonth, int aPayDay) {
    const QDate month = QDate::fromString(aPaidMonth + QStringLiteral("01"), QStringLiteral("yyyyMMdd"));
    // An unreadable month or a payment day outside 1 to 31 gives a Period of invalid dates, which
    // problemOf reports.
    if (!month.isValid() || aPayDay < 1 || aPayDay > 31) return {};
    const QDate next = month.addMonths(1);
    return {payDayIn(month.year(), month.month(), aPayDay),
            payDayIn(next.year(), next.month(), aPayDay).addDays(-1)};
}

// The checks run in this order and only the first problem is returned; an invalid paidOn skips the
// comparison with it.
QString problemOf(const PaidMonth& aMonth, const QDate& aNoticeDay) {
    const Period period = periodOf(aMonth.month, aMonth.payDay);
    if (!period.first.isValid())
        return QStringLiteral("%1월분의 납부월이나 납부일(%2일)이 올바르지 않습니다.")
            .arg(aMonth.month)
            .arg(aMonth.payDay);
    if (aMonth.paid < 0) return QStringLiteral("납부금액이 음수입니다.");
    if (aMonth.lessonsScheduled < 1) return QStringLiteral("월 수업횟수는 1회 이상이어야 합니다.");
    if (aMonth.lessonsPassed < 0) return QStringLiteral("지난 수업횟수는 0회 이상이어야 합니다.");
    if (aMonth.lessonsPassed > aMonth.lessonsScheduled)
        return QStringLiteral("지난 수업횟수(%1회)가 월 수업횟수(%2회)보다 많습니다.")
            .arg(aMonth.lessonsPassed)
            .arg(aMonth.lessonsScheduled);
    if (!aNoticeDay.isValid()) return QStringLiteral("퇴원 통보일이 올바르지 않습니다.");
    if (aMonth.paidOn.isValid() && aNoticeDay < aMonth.paidOn)
        return QStringLiteral("퇴원 통보일(%1)이 수납일(%2)보다 앞섭니다.")
            .arg(dayText(aNoticeDay), dayText(aMonth.paidOn));
    if (aNoticeDay > period.last)
        return QStringLiteral("퇴원 통보일(%1)이 수강기간(%2 ~ %3)이 끝난 뒤입니다.")
            .arg(dayText(aNoticeDay), dayText(period.first), dayText(period.last));
    return QString();
}

Refund refundOf(const PaidMonth& aMonth, Reason aReason, const QDate& aNoticeDay, Boundary aBoundary) {
    const Period period = periodOf(aMonth.month, aMonth.payDay);
    Refund refund;
    // Before period.first nothing of the period has been used, so the whole payment comes back
    // whatever the reason.
    if (aNoticeDay < period.first) {
        refund.share = Share::Whole;
        refund.amount = aMonth.paid;
    } else {
        refund =
            aReason == Reason::Learner ? byLessons(aMonth, aBoundary) : byDays(aMonth, period, aNoticeDay);
    }
    // The upper bound is kept at least zero so std::clamp gets its bounds in order; a negative
    // payment then refunds nothing.
    refund.amount = std::clamp<qint64>(refund.amount, 0, std::max<qint64>(aMonth.paid, 0));
    return refund;
}

QDate dueDay(const QDate& aNoticeDay) {
    return aNoticeDay.addDays(DaysToPayBack);
}

} // namespace RefundRule
