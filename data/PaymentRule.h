#pragma once

#include <QDate>
#include <QString>

class SqlText;

// When this month's tuition counts as paid: the last paid month is this month, or the month before
// while the student's payment day is still ahead. Every other student is unpaid.
namespace PaymentRule {

// "yyyymm" of the month before aToday's; January gives December of the year before.
QString previousMonth(const QDate& aToday);

// Whether a student counts as paid on one day, for many students: the month texts are made once.
// The payment day is compared as the database compares it, as a 64-bit integer.
class PaidTest {
public:
    explicit PaidTest(const QDate& aToday);
    bool operator()(const QString& aLastPayMonth, qint64 aPayDay) const;

private:
    QString m_thisMonth;
    QString m_previousMonth;
    int m_day;
};

// The rule as a condition on TB_PaymentSet, appended to a statement.
void appendPaidCondition(SqlText& oSql, const QDate& aToday);
void appendUnpaidCondition(SqlText& oSql, const QDate& aToday);

} // namespace PaymentRule
