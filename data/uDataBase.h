#pragma once

#include "AdoDatabase.h"

#include <QObject>

class SqlText;

// Owns the one connection to Timer.mdb and brings its schema up to date.
class TdmDataBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool DBConnected READ DBConnected WRITE SetDBConnected)
public:
    explicit TdmDataBase(QObject* parent = nullptr);
    ~TdmDataBase() override;

    TADOConnection* ADOConnection;
    TADOQuery* ADOTempQuery;

    bool DBCreate();
    bool ProcessExecSQL(const QString& aSql, bool bUpdateResult);
    bool ProcessExecSQL(const SqlText& aSql, bool bUpdateResult);

    // Opens a query object of the caller's for one read; false when it cannot be opened.
    bool OpenQuery(TADOQuery& oQuery, const SqlText& aSql);

    bool DBConnected() const { return FDBConnected; }
    void SetDBConnected(bool aValue);

    static QString DatabaseFileName();
    static QString LogFileName(); // today's database log

private:
    bool FDBConnected = false;

    int GetTableVersion();
    void UpgradeTables();
    void UpgradeTableVer1();
    void UpgradeTableVer2();
    void UpgradeTableVer3();
    void CreateConfigTable();
    void CreateTimerEventTable();
    void CreatePaymentSetTable();
    void CreateMonthPaymentListTable();
    void AddLastPayDayColumn();
    void ExecSchemaStatement(const QString& aSql);
};

extern TdmDataBase* dmDataBase;
