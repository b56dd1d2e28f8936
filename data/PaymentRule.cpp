/*
 * Decides whether a student counts as paid on a given day, both as a C++ predicate for rows
 * already read and as SQL conditions on TB_PaymentSet. Both compare the "yyyymm" last paid month
 * and the payment day with today's day of month, so the two must change together.
 */
#include "PaymentRule.h"

#include "data/StoredForms.h"
#include "db/SqlText.h"

namespace {
QString dayOfMonthText(const QDate& aDate) {
    return aDate.toString(QStringLiteral("dd"));
}
} // namespace

namespace PaymentRule {

QString previousMonth(const QDate& aToday) {
    return MonthText(aToday.addMonths(-1));
}

PaidTest::PaidTest(const QDate& aToday)
    : m_thisMonth(MonthText(aToday))
    , m_previousMonth(previousMonth(aToday))
    , m_day(aToday.day()) {}

bool PaidTest::operator()(const QString& aLastPayMonth, qint64 aPayDay) const {
    return aLastPayMonth == m_thisMonth || (aLastPayMonth == m_previousMonth && aPayDay > m_day);
}

void appendPaidCondition(SqlText& oSql, const QDate& aToday) {
    oSql << " AND ( PS_LASTPAYMONTH = ";
    oSql.value(MonthText(aToday)) << " "
                                  << "       OR ( PS_LASTPAYMONTH = ";
    oSql.value(previousMonth(aToday)) << " "
                                      << "            AND PS_DAY > ";
    oSql.number(dayOfMonthText(aToday)) << " ) "
                                        << "      ) ";
}

// Unpaid means never paid, or last paid the month before with the payment day already reached (day
// 10 on the 10th), or last paid any earlier month.
void appendUnpaidCondition(SqlText& oSql, const QDate& aToday) {
    const QString prev = previousMonth(aToday);
    oSql << " AND ( PS_LASTPAYMONTH is NULL "
         << "       OR ( PS_LASTPAYMONTH = ";
    oSql.value(prev) << " "
                     << "            AND PS_DAY <= ";
    oSql.number(dayOfMonthText(aToday)) << " ) "
                                        << "       OR ( PS_LASTPAYMONTH < ";
    oSql.value(prev) << ") "
                     << "      ) ";
}

} // namespace PaymentRule
