#include "uDBFunction.h"

#include "Clock.h"
#include "PaymentRule.h"
#include "SqlText.h"
#include "uDataBase.h"

namespace {
bool exec(const SqlText& sql) {
    return dmDataBase->ProcessExecSQL(sql, false);
}

// A read that cannot be opened means the connection is gone: the operator is told to restart.
bool openRead(TADOQuery& query, const SqlText& sql) {
    if (dmDataBase->OpenQuery(query, sql)) return true;
    dmDataBase->SetDBConnected(false);
    return false;
}

// 1 when the query gives a row, 0 when none, -1 when it cannot be opened.
int existsResult(const SqlText& sql) {
    TADOQuery query(dmDataBase->ADOConnection);
    if (!openRead(query, sql)) return -1;
    return query.RecordCount() > 0 ? 1 : 0;
}

// The number after the highest one the query gives in aField; "1" when there is none.
QString nextNumber(const SqlText& sql, const QString& aField) {
    TADOQuery query(dmDataBase->ADOConnection);
    if (!openRead(query, sql) || query.RecordCount() == 0 || query.FieldByName(aField).IsNull())
        return QStringLiteral("1");
    return QString::number(query.FieldByName(aField).AsLargeInt() + 1);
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

bool TdmDBFunction::InsertTimerEvent(const QString& aDate, const QString& aNo, const QString& aName,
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
    return exec(sql);
}

bool TdmDBFunction::UpdateTimerEventEnable(const QString& aDate, const QString& aNo, const QString& aEnable) {
    SqlText sql("Update TB_TimerEvent set TE_ENABLE = ");
    sql.digits(aEnable) << " "
                        << " Where TE_DATE = '";
    sql.escaped(aDate) << "' "
                       << " AND TE_Seq = ";
    sql.digits(aNo) << " ";
    return exec(sql);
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
    SqlText sql("select * from TB_MonthPaymentList ");
    sql << " Where PS_SEQ = ";
    sql.digits(aNo) << " "
                    << " order by MP_MONTH DESC,MP_SEQ DESC ";
    TADOQuery query(dmDataBase->ADOConnection);
    if (!openRead(query, sql) || query.RecordCount() == 0) return false;
    aMonth = query.FieldByName(QStringLiteral("MP_MONTH")).AsString();
    aSeq = query.FieldByName(QStringLiteral("MP_SEQ")).AsString();
    aPayDay = query.FieldByName(QStringLiteral("MP_PAYDAY")).AsString();
    return true;
}

QString TdmDBFunction::GetNextMonthPaymentSeq(const QString& aMonth) {
    SqlText sql("select MAX(MP_SEQ) as MP_SEQ from TB_MonthPaymentList ");
    sql << " Where MP_MONTH = '";
    sql.escaped(aMonth) << "' ";
    return nextNumber(sql, QStringLiteral("MP_SEQ"));
}

QString TdmDBFunction::GetNextPaymentSetSeq() {
    return nextNumber(SqlText("select MAX(PS_SEQ) as PS_SEQ from TB_PaymentSet "), QStringLiteral("PS_SEQ"));
}

QString TdmDBFunction::GetPaymentAmount(const QString& aNo) {
    SqlText sql("select * from TB_PaymentSet ");
    sql << " Where PS_SEQ = ";
    sql.digits(aNo) << " ";
    TADOQuery query(dmDataBase->ADOConnection);
    if (!openRead(query, sql) || query.RecordCount() == 0) return QStringLiteral("0");
    return QString::number(query.FieldByName(QStringLiteral("PS_AMT")).AsLargeInt());
}

bool TdmDBFunction::DeleteMonthPayment(const QString& aMonth, const QString& aSeq) {
    SqlText sql("Delete From TB_MonthPaymentList where MP_MONTH = '");
    sql.escaped(aMonth) << "' and MP_SEQ = ";
    sql.digits(aSeq) << " ";
    return exec(sql);
}

bool TdmDBFunction::InsertMonthPayment(const QString& aMonth, const QString& aSeq, const QString& aNo,
                                       const QString& aPayDay, const QString& aState,
                                       const QString& aPayAmt) {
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
    return exec(sql);
}

bool TdmDBFunction::InsertPaymentSet(const QString& aNo, const QString& aName, const QString& aDay,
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
    return exec(sql);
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
    SqlText sql("Update TB_PaymentSet set ");
    sql << aField << " = '";
    sql.escaped(aValue) << "' "
                        << " Where PS_SEQ = ";
    sql.digits(aNo) << " ";
    return exec(sql);
}
