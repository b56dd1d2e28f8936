#include "PaymentRule.h"

#include "SqlText.h"

namespace {
QString monthText(const QDate& aDate) {
    return aDate.toString(QStringLiteral("yyyyMM"));
}
QString dayText(const QDate& aDate) {
    return aDate.toString(QStringLiteral("dd"));
}
} // namespace

namespace PaymentRule {

QString previousMonth(const QDate& aToday) {
    return monthText(aToday.addMonths(-1));
}

bool isPaid(const QString& aLastPayMonth, int aPayDay, const QDate& aToday) {
    return aLastPayMonth == monthText(aToday) ||
           (aLastPayMonth == previousMonth(aToday) && aPayDay > aToday.day());
}

void appendPaidCondition(SqlText& oSql, const QDate& aToday) {
    oSql << " AND ( PS_LASTPAYMONTH = '";
    oSql.escaped(monthText(aToday)) << "' "
                                    << "       OR ( PS_LASTPAYMONTH = '";
    oSql.escaped(previousMonth(aToday)) << "' "
                                        << "            AND PS_DAY > ";
    oSql.digits(dayText(aToday)) << " ) "
                                 << "      ) ";
}

void appendUnpaidCondition(SqlText& oSql, const QDate& aToday) {
    const QString prev = previousMonth(aToday);
    oSql << " AND ( PS_LASTPAYMONTH is NULL "
         << "       OR ( PS_LASTPAYMONTH = '";
    oSql.escaped(prev) << "' "
                       << "            AND PS_DAY <= ";
    oSql.digits(dayText(aToday)) << " ) "
                                 << "       OR ( PS_LASTPAYMONTH < '";
    oSql.escaped(prev) << "') "
                       << "      ) ";
}

} // namespace PaymentRule
