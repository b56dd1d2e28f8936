#include "uDBFunction.h"

#include "Clock.h"
#include "data/Notices.h"
#include "data/PaymentRule.h"
#include "data/uDataBase.h"
#include "data/uFunction.h"
#include "db/SqlText.h"

namespace {
bool exec(const SqlText& sql) {
    return dmDataBase->ProcessExecSQL(sql, false);
}

// 1 when the query gives a row, 0 when none, -1 when it cannot be opened.
int existsResult(const SqlText& sql) {
    TADOQuery query(dmDataBase->ADOConnection);
    if (!dmDataBase->OpenRead(query, sql)) return -1;
    return query.RecordCount() > 0 ? 1 : 0;
}

// The number after the highest one the open query gives in aField; "1" when there is none.
QString numberAfter(const TADOQuery& query, const QString& aField) {
    if (query.RecordCount() == 0 || query.FieldByName(aField).IsNull()) return QStringLiteral("1");
    return QString::number(query.FieldByName(aField).AsLargeInt() + 1);
}

// As numberAfter; empty when the query cannot be opened, so no number is given out twice.
QString nextNumber(const SqlText& sql, const QString& aField) {
    TADOQuery query(dmDataBase->ADOConnection);
    if (!dmDataBase->OpenRead(query, sql)) return QString();
    return numberAfter(query, aField);
}

// Inside a transaction: a failure throws and undoes the whole of it.
void execIn(const SqlText& sql) {
    dmDataBase->ADOConnection->Execute(sql, TdmDataBase::StatementTimeoutSeconds);
}

void openIn(TADOQuery& query, const SqlText& sql) {
    query.SetSQL(sql);
    query.Open();
}

SqlText updateTimerEventEnableSql(const QString& aDate, const QString& aNo, const QString& aEnable) {
    SqlText sql("Update TB_TimerEvent set TE_ENABLE = ");
    sql.digits(aEnable) << " "
                        << " Where TE_DATE = '";
    sql.escaped(aDate) << "' "
                       << " AND TE_Seq = ";
    sql.digits(aNo) << " ";
    return sql;
}

SqlText nextMonthPaymentSeqSql(const QString& aMonth) {
    SqlText sql("select MAX(MP_SEQ) as MP_SEQ from TB_MonthPaymentList ");
    sql << " Where MP_MONTH = '";
    sql.escaped(aMonth) << "' ";
    return sql;
}

SqlText nextPaymentSetSeqSql() {
    return SqlText("select MAX(PS_SEQ) as PS_SEQ from TB_PaymentSet ");
}

SqlText lastMonthPaymentSql(const QString& aNo) {
    SqlText sql("select * from TB_MonthPaymentList ");
    sql << " Where PS_SEQ = ";
    sql.digits(aNo) << " "
                    << " order by MP_MONTH DESC,MP_SEQ DESC ";
    return sql;
}

const QStringList LastMonthPaymentColumns{QStringLiteral("MP_MONTH"), QStringLiteral("MP_SEQ"),
                                          QStringLiteral("MP_PAYDAY")};

// Month, number and pay day of the first row; false when there is none.
bool readLastMonthPayment(const TADOQuery& query, QString& aMonth, QString& aSeq, QString& aPayDay) {
    aMonth.clear();
    aSeq.clear();
    aPayDay.clear();
    if (query.RecordCount() == 0) return false;
    aMonth = query.FieldByName(LastMonthPaymentColumns[0]).AsString();
    aSeq = query.FieldByName(LastMonthPaymentColumns[1]).AsString();
    aPayDay = query.FieldByName(LastMonthPaymentColumns[2]).AsString();
    return true;
}

SqlText deleteMonthPaymentSql(const QString& aMonth, const QString& aSeq) {
    SqlText sql("Delete From TB_MonthPaymentList where MP_MONTH = '");
    sql.escaped(aMonth) << "' and MP_SEQ = ";
    sql.digits(aSeq) << " ";
    return sql;
}

SqlText insertMonthPaymentSql(const QString& aMonth, const QString& aSeq, const QString& aNo,
                              const QString& aPayDay, const QString& aState, const QString& aPayAmt) {
    SqlText sql("Insert Into TB_MonthPaymentList (");
    sql << " MP_MONTH,"
        << " MP_SEQ,"
        << " PS_SEQ,"
        << " MP_PAYDAY,"
        << " MP_STATE,"
        << " MP_AMT) "
        << " VALUES("
        << "'";
    sql.escaped(aMonth) << "', ";
    sql.digits(aSeq) << ",";
    sql.digits(aNo) << ","
                    << "'";
    sql.escaped(aPayDay) << "',";
    sql.digits(aState) << ",";
    sql.digits(aPayAmt) << ") ";
    return sql;
}

SqlText insertPaymentSetSql(const QString& aNo, const QString& aName, const QString& aDay,
                            const QString& aPayAmt, const QString& aPhone1, const QString& aPhone2) {
    SqlText sql("Insert Into TB_PaymentSet (");
    sql << " PS_SEQ,"
        << " PS_NAME,"
        << " PS_PHONENUM1,"
        << " PS_PHONENUM2,"
        << " PS_DAY,"
        << " PS_AMT,"
        << " PS_STATE) "
        << " VALUES(";
    sql.digits(aNo) << ", "
                    << "'";
    sql.escaped(aName) << "',"
                       << "'";
    sql.escaped(aPhone1) << "',"
                         << "'";
    sql.escaped(aPhone2) << "',";
    sql.digits(aDay) << ",";
    sql.digits(aPayAmt) << ","
                        << "1) ";
    return sql;
}

SqlText updatePaymentSetTextSql(const QString& aNo, const QString& aField, const QString& aValue) {
    SqlText sql("Update TB_PaymentSet set ");
    sql << aField << " = '";
    sql.escaped(aValue) << "' "
                        << " Where PS_SEQ = ";
    sql.digits(aNo) << " ";
    return sql;
}
} // namespace

bool TdmDBFunction::InsertConfig(const QString& aGroup, const QString& aCode, const QString& aValue,
                                 const QString& aDetail) {
    SqlText sql("Insert Into TB_CONFIG (");
    sql << " CO_CONFIGGROUP,"
        << " CO_CONFIGCODE,"
        << " CO_CONFIGVALUE,"
        << " CO_CONFIGDETAIL) "
        << " VALUES(";
    sql << "'";
    sql.escaped(aGroup) << "', "
                        << "'";
    sql.escaped(aCode) << "', "
                       << "'";
    sql.escaped(aValue) << "',"
                        << "'";
    sql.escaped(aDetail) << "') ";
    return exec(sql);
}

bool TdmDBFunction::UpdateConfig(const QString& aGroup, const QString& aCode, const QString& aField,
                                 const QString& aValue) {
    SqlText sql("Update TB_CONFIG set ");
    sql << aField << (aField.toUpper() == QLatin1String("CO_CONFIGDETAIL") ? " = N'" : " = '");
    sql.escaped(aValue) << "' ";
    sql << " Where CO_CONFIGGROUP = '";
    sql.escaped(aGroup) << "' "
                        << " AND CO_CONFIGCODE = '";
    sql.escaped(aCode) << "' ";
    return exec(sql);
}

namespace {
SqlText insertTimerEventSql(const QString& aDate, const QString& aNo, const QString& aName,
                            const QString& aStartTime, const QString& aEndTime) {
    SqlText sql("Insert Into TB_TimerEvent (");
    sql << " TE_DATE,"
        << " TE_Seq,"
        << " TE_NAME,"
        << " TE_STARTTIME,"
        << " TE_ENDTIME,"
        << " TE_ENABLE) "
        << " VALUES("
        << "'";
    sql.escaped(aDate) << "', ";
    sql.digits(aNo) << ", "
                    << "'";
    sql.escaped(aName) << "',"
                       << "'";
    sql.escaped(aStartTime) << "',"
                            << "'";
    sql.escaped(aEndTime) << "',"
                          << "1) ";
    return sql;
}

// Desks sharing a server learn that the timers of the day changed when the change is stored.
void notifyTimersChanged() {
    if (dmDataBase->ADOConnection->IsServer()) execIn(SqlText("NOTIFY ") << TdmDBFunction::TimersChannel);
}

// Every desk of the student's works on it one after another: a payment and a cancel at two desks
// at once end as one after the other would. (The file has one writer at a time anyway.)
void lockStudent(const QString& aNo) {
    if (!dmDataBase->ADOConnection->IsServer()) return;
    TADOQuery query(dmDataBase->ADOConnection);
    SqlText sql("select PS_SEQ from TB_PaymentSet where PS_SEQ = ");
    sql.digits(aNo) << " for update";
    openIn(query, sql);
}
} // namespace

bool TdmDBFunction::InsertTimerEvent(const QString& aDate, const QString& aNo, const QString& aName,
                                     const QString& aStartTime, const QString& aEndTime) {
    return exec(insertTimerEventSql(aDate, aNo, aName, aStartTime, aEndTime));
}

bool TdmDBFunction::StoreTimerEvent(const QString& aDate, int& aNo, const QString& aName,
                                    const QString& aStartTime, const QString& aEndTime) {
    if (!dmDataBase->ADOConnection->IsServer())
        return dmDataBase->ProcessTransaction([&] {
            execIn(insertTimerEventSql(aDate, QString::number(aNo), aName, aStartTime, aEndTime));
            execIn(Notices::TimerSql(Notices::Arrival, aDate, QString::number(aNo), Clock::now())); // notice
        });
    const int wanted = aNo;
    return dmDataBase->ProcessTransaction([&] {
        TADOQuery query(dmDataBase->ADOConnection);
        SqlText sql("select Max(TE_Seq) as TE_Seq from TB_TimerEvent ");
        sql << " where TE_DATE = '";
        sql.escaped(aDate) << "' ";
        openIn(query, sql);
        aNo = qMax(wanted, int(numberAfter(query, QStringLiteral("TE_Seq")).toLongLong()));
        execIn(insertTimerEventSql(aDate, QString::number(aNo), aName, aStartTime, aEndTime));
        execIn(Notices::TimerSql(Notices::Arrival, aDate, QString::number(aNo), Clock::now())); // notice
        notifyTimersChanged();
    });
}

bool TdmDBFunction::CancelTimerEvent(const QString& aDate, const QString& aNo) {
    if (!dmDataBase->ADOConnection->IsServer())
        return UpdateTimerEventEnable(aDate, aNo, QStringLiteral("0"));
    return dmDataBase->ProcessTransaction([&] {
        execIn(updateTimerEventEnableSql(aDate, aNo, QStringLiteral("0")));
        notifyTimersChanged();
    });
}

bool TdmDBFunction::UpdateTimerEventEnable(const QString& aDate, const QString& aNo, const QString& aEnable) {
    return exec(updateTimerEventEnableSql(aDate, aNo, aEnable));
}

int TdmDBFunction::ExistPaymentSetName(const QString& aName) {
    SqlText sql("select * from TB_PaymentSet ");
    sql << " where PS_STATE = 1 "
        << " AND PS_NAME = '";
    sql.escaped(aName) << "' ";
    return existsResult(sql);
}

int TdmDBFunction::ExistNonPayment() {
    SqlText sql("select * from TB_PaymentSet ");
    sql << " where PS_STATE = 1  ";
    PaymentRule::appendUnpaidCondition(sql, Clock::today());
    return existsResult(sql);
}

bool TdmDBFunction::GetLastMonthPayment(const QString& aNo, QString& aMonth, QString& aSeq,
                                        QString& aPayDay) {
    aMonth.clear();
    aSeq.clear();
    aPayDay.clear();
    TADOQuery query(dmDataBase->ADOConnection);
    if (!dmDataBase->OpenRead(query, lastMonthPaymentSql(aNo), LastMonthPaymentColumns)) return false;
    return readLastMonthPayment(query, aMonth, aSeq, aPayDay);
}

QString TdmDBFunction::GetNextMonthPaymentSeq(const QString& aMonth) {
    return nextNumber(nextMonthPaymentSeqSql(aMonth), QStringLiteral("MP_SEQ"));
}

QString TdmDBFunction::GetNextPaymentSetSeq() {
    return nextNumber(nextPaymentSetSeqSql(), QStringLiteral("PS_SEQ"));
}

QString TdmDBFunction::GetPaymentAmount(const QString& aNo) {
    SqlText sql("select * from TB_PaymentSet ");
    sql << " Where PS_SEQ = ";
    sql.digits(aNo) << " ";
    TADOQuery query(dmDataBase->ADOConnection);
    // A read that failed (already told) gives no amount, so no payment of 0 is stored from it.
    if (!dmDataBase->OpenRead(query, sql, {QStringLiteral("PS_AMT")})) return QString();
    if (query.RecordCount() == 0) return QStringLiteral("0");
    const TField amount = query.FieldByName(QStringLiteral("PS_AMT"));
    bool whole = false;
    const qint64 value = amount.AsLargeInt(&whole);
    // A value that is no whole number (another program's) is given as stored, never as 0.
    return whole || amount.IsNull() ? QString::number(value) : amount.AsString();
}

bool TdmDBFunction::DeleteMonthPayment(const QString& aMonth, const QString& aSeq) {
    return exec(deleteMonthPaymentSql(aMonth, aSeq));
}

bool TdmDBFunction::InsertMonthPayment(const QString& aMonth, const QString& aSeq, const QString& aNo,
                                       const QString& aPayDay, const QString& aState,
                                       const QString& aPayAmt) {
    return exec(insertMonthPaymentSql(aMonth, aSeq, aNo, aPayDay, aState, aPayAmt));
}

bool TdmDBFunction::InsertPaymentSet(const QString& aNo, const QString& aName, const QString& aDay,
                                     const QString& aPayAmt, const QString& aPhone1, const QString& aPhone2) {
    return exec(insertPaymentSetSql(aNo, aName, aDay, aPayAmt, aPhone1, aPhone2));
}

bool TdmDBFunction::UpdatePaymentSetNumber(const QString& aNo, const QString& aField, const QString& aValue) {
    SqlText sql("Update TB_PaymentSet set ");
    sql << aField << " = ";
    sql.digits(aValue) << " "
                       << " Where PS_SEQ = ";
    sql.digits(aNo) << " ";
    return exec(sql);
}

bool TdmDBFunction::UpdatePaymentSetText(const QString& aNo, const QString& aField, const QString& aValue) {
    return exec(updatePaymentSetTextSql(aNo, aField, aValue));
}

bool TdmDBFunction::StoreMonthPayment(const QString& aMonth, const QString& aNo, const QString& aPayAmt,
                                      const QDate& aToday) {
    return dmDataBase->ProcessTransaction([&] {
        lockStudent(aNo);
        TADOQuery query(dmDataBase->ADOConnection);
        openIn(query, nextMonthPaymentSeqSql(aMonth));
        const QString seq = numberAfter(query, QStringLiteral("MP_SEQ"));
        execIn(insertMonthPaymentSql(aMonth, seq, aNo, DayText(aToday), QStringLiteral("1"), aPayAmt));
        execIn(updatePaymentSetTextSql(aNo, QStringLiteral("PS_LASTPAYMONTH"), MonthText(aToday)));
        execIn(updatePaymentSetTextSql(aNo, QStringLiteral("PS_LASTPAYDAY"), DayText(aToday)));
        execIn(Notices::PaymentSql(aMonth, seq, Clock::now())); // notice
    });
}

TdmDBFunction::CancelResult TdmDBFunction::CancelLastMonthPayment(const QString& aNo) {
    bool found = false;
    const bool stored = dmDataBase->ProcessTransaction([&] {
        lockStudent(aNo);
        TADOQuery query(dmDataBase->ADOConnection);
        QString month, seq, payDay;
        openIn(query, lastMonthPaymentSql(aNo));
        found = readLastMonthPayment(query, month, seq, payDay);
        if (!found) return;
        execIn(deleteMonthPaymentSql(month, seq));
        execIn(Notices::WithdrawPaymentSql(month, seq, dmDataBase->ADOConnection->IsServer())); // notice
        openIn(query, lastMonthPaymentSql(aNo));
        readLastMonthPayment(query, month, seq, payDay);
        execIn(updatePaymentSetTextSql(aNo, QStringLiteral("PS_LASTPAYMONTH"), month));
        execIn(updatePaymentSetTextSql(aNo, QStringLiteral("PS_LASTPAYDAY"), payDay));
    });
    if (!stored) return CancelResult::Failed;
    return found ? CancelResult::Cancelled : CancelResult::NoPayment;
}

bool TdmDBFunction::AddPaymentSet(const QString& aName, const QString& aDay, const QString& aPayAmt,
                                  const QString& aPhone1, const QString& aPhone2) {
    return dmDataBase->ProcessTransaction([&] {
        TADOQuery query(dmDataBase->ADOConnection);
        openIn(query, nextPaymentSetSeqSql());
        execIn(insertPaymentSetSql(numberAfter(query, QStringLiteral("PS_SEQ")), aName, aDay, aPayAmt,
                                   aPhone1, aPhone2));
    });
}
