/*
 * Counts the active students the payment rule marks unpaid and the payments stored today, and sums
 * their amounts, all from one union query. Read resets the figures and walks Sql's rows, where the
 * kind column tells the two halves apart; every row is counted, but only an amount that reads as a
 * whole number is added.
 */
#include "TuitionFigures.h"

#include "data/PaymentRule.h"
#include "data/StoredForms.h"
#include "data/uDataBase.h"
#include "db/AdoDatabase.h"
#include "db/SqlText.h"

namespace {

enum Kind { Unpaid = 1, PaidToday = 2 };

const QStringList FigureColumns{QStringLiteral("FG_KIND"), QStringLiteral("FG_AMT")};

} // namespace

namespace TuitionFigures {

// One row per unpaid student and per payment of today, told apart by their kind.
SqlText Sql(const QDate& aToday) {
    SqlText sql("select 1 as FG_KIND, PS_AMT as FG_AMT from TB_PaymentSet ");
    sql << " where PS_STATE = 1  ";
    PaymentRule::appendUnpaidCondition(sql, aToday);
    sql << " union all select 2, MP_AMT from TB_MonthPaymentList where MP_PAYDAY = ";
    sql.value(DayText(aToday));
    return sql;
}

bool Read(const QDate& aToday, Figures& oFigures) {
    oFigures = Figures();
    TADOQuery query(dmDataBase->ADOConnection);
    if (!dmDataBase->OpenQuery(query, Sql(aToday), FigureColumns)) return false;
    const int kind = query.FieldIndex(FigureColumns[0]);
    const int amountField = query.FieldIndex(FigureColumns[1]);
    for (int row = 0; row < query.RecordCount(); ++row, query.Next()) {
        bool whole = false;
        const qint64 amount = query.Field(amountField).AsLargeInt(&whole);
        // Only kind 1 counts as unpaid; every other row, as the second select writes 2, counts as
        // paid today.
        const bool unpaid = query.Field(kind).AsInteger() == Unpaid;
        (unpaid ? oFigures.unpaid : oFigures.paidToday) += 1;
        if (whole) (unpaid ? oFigures.owed : oFigures.takenToday) += amount;
    }
    return true;
}

} // namespace TuitionFigures
