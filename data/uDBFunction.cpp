#include "uDBFunction.h"

#include "SqlText.h"
#include "uDataBase.h"

namespace {
bool exec(const SqlText &sql) { return dmDataBase->ProcessExecSQL(sql, false); }
} // namespace

bool TdmDBFunction::InsertConfig(const QString &aGroup, const QString &aCode, const QString &aValue,
                                 const QString &aDetail)
{
    SqlText sql("Insert Into TB_CONFIG (");
    sql << " CO_CONFIGGROUP," << " CO_CONFIGCODE," << " CO_CONFIGVALUE," << " CO_CONFIGDETAIL) " << " VALUES(";
    sql << "'";
    sql.escaped(aGroup) << "', " << "'";
    sql.escaped(aCode) << "', " << "'";
    sql.escaped(aValue) << "'," << "'";
    sql.escaped(aDetail) << "') ";
    return exec(sql);
}

bool TdmDBFunction::UpdateConfig(const QString &aGroup, const QString &aCode, const QString &aField,
                                 const QString &aValue)
{
    SqlText sql("Update TB_CONFIG set ");
    sql << aField << (aField.toUpper() == QLatin1String("CO_CONFIGDETAIL") ? " = N'" : " = '");
    sql.escaped(aValue) << "' ";
    sql << " Where CO_CONFIGGROUP = '";
    sql.escaped(aGroup) << "' " << " AND CO_CONFIGCODE = '";
    sql.escaped(aCode) << "' ";
    return exec(sql);
}

bool TdmDBFunction::InsertTimerEvent(const QString &aDate, const QString &aNo, const QString &aName,
                                     const QString &aStartTime, const QString &aEndTime)
{
    SqlText sql("Insert Into TB_TimerEvent (");
    sql << " TE_DATE," << " TE_Seq," << " TE_NAME," << " TE_STARTTIME," << " TE_ENDTIME," << " TE_ENABLE) "
        << " VALUES(" << "'";
    sql.escaped(aDate) << "', ";
    sql.digits(aNo) << ", " << "'";
    sql.escaped(aName) << "'," << "'";
    sql.escaped(aStartTime) << "'," << "'";
    sql.escaped(aEndTime) << "'," << "1) ";
    return exec(sql);
}

bool TdmDBFunction::UpdateTimerEventEnable(const QString &aDate, const QString &aNo, const QString &aEnable)
{
    SqlText sql("Update TB_TimerEvent set TE_ENABLE = ");
    sql.digits(aEnable) << " " << " Where TE_DATE = '";
    sql.escaped(aDate) << "' " << " AND TE_Seq = ";
    sql.digits(aNo) << " ";
    return exec(sql);
}
