#pragma once

#include <QDate>
#include <QString>

class SqlText;

// When this month's tuition counts as paid: the last paid month is this month, or the month before
// while the student's payment day is still ahead. Every other student is unpaid.
namespace PaymentRule {

// "yyyymm" of the month before aToday's; January gives December of the year before.
QString previousMonth(const QDate& aToday);

// The payment day as the database compares it: a 64-bit integer.
bool isPaid(const QString& aLastPayMonth, qint64 aPayDay, const QDate& aToday);

// isPaid for one day and many students: the month texts are made once.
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
