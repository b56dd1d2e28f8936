#pragma once

#include "AdoDatabase.h"

#include <QObject>
#include <functional>

class SqlText;

// Owns the one connection to Timer.mdb and brings its schema up to date.
class TdmDataBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool DBConnected READ DBConnected WRITE SetDBConnected)
public:
    static constexpr int StatementTimeoutSeconds = 600;

    explicit TdmDataBase(QObject* parent = nullptr);
    ~TdmDataBase() override;

    TADOConnection* ADOConnection;
    TADOQuery* ADOTempQuery;

    bool DBCreate();
    bool ProcessExecSQL(const QString& aSql, bool bUpdateResult);
    bool ProcessExecSQL(const SqlText& aSql, bool bUpdateResult);
    // Runs aWork as one transaction (TADOConnection::RunInTransaction): all of it is stored or
    // none. aWork sends its statements straight to ADOConnection and lets their errors escape; a
    // failure is logged with the statement that failed, as ProcessExecSQL logs one. aWork runs on
    // the connection's thread: it must not touch any window.
    bool ProcessTransaction(const std::function<void()>& aWork);

    // Opens a query object of the caller's for one read; false when it cannot be opened.
    bool OpenQuery(TADOQuery& oQuery, const SqlText& aSql);
    bool OpenQuery(TADOQuery& oQuery, const SqlText& aSql, QString& aError);
    // A data-access read: a failure to open it tells the operator the connection is lost, except
    // when another program held the database too long, which is logged instead.
    bool OpenRead(TADOQuery& oQuery, const SqlText& aSql);

    bool DBConnected() const { return FDBConnected; }
    void SetDBConnected(bool aValue);

    static QString DatabaseFileName();
    static QString LogFileName(); // today's database log

private:
    bool FDBConnected = false;
    int m_lossReportedFor = -1; // the server connection whose loss was told last

    void ReportFailedStatement(const QString& aMessage, const QString& aSql);

    bool OpenDatabaseFile();
    bool OpenConnection(const QString& connectionText);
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
