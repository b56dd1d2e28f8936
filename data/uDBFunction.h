#pragma once

#include <QString>

// Stateless data-access functions: one statement each, run on dmDataBase.
class TdmDBFunction {
public:
    TdmDBFunction() = delete;

    // Configuration rows.
    static bool InsertConfig(const QString& aGroup, const QString& aCode, const QString& aValue,
                             const QString& aDetail);
    static bool UpdateConfig(const QString& aGroup, const QString& aCode, const QString& aField,
                             const QString& aValue);

    // Timer events.
    static bool InsertTimerEvent(const QString& aDate, const QString& aNo, const QString& aName,
                                 const QString& aStartTime, const QString& aEndTime);
    static bool UpdateTimerEventEnable(const QString& aDate, const QString& aNo, const QString& aEnable);

    // Tuition. Reads give 1 / 0 / -1 (found / none / failed) or a neutral text; a read that cannot
    // be opened reports the lost connection. Writes give the result of ProcessExecSQL.
    static int ExistPaymentSetName(const QString& aName);
    static int ExistNonPayment();
    static bool GetLastMonthPayment(const QString& aNo, QString& aMonth, QString& aSeq, QString& aPayDay);
    static QString GetNextMonthPaymentSeq(const QString& aMonth);
    static QString GetNextPaymentSetSeq();
    static QString GetPaymentAmount(const QString& aNo);
    static bool DeleteMonthPayment(const QString& aMonth, const QString& aSeq);
    static bool InsertMonthPayment(const QString& aMonth, const QString& aSeq, const QString& aNo,
                                   const QString& aPayDay, const QString& aState, const QString& aPayAmt);
    static bool InsertPaymentSet(const QString& aNo, const QString& aName, const QString& aDay,
                                 const QString& aPayAmt, const QString& aPhone1, const QString& aPhone2);
    // aField is one of the program's column names, placed as it is.
    static bool UpdatePaymentSetNumber(const QString& aNo, const QString& aField, const QString& aValue);
    static bool UpdatePaymentSetText(const QString& aNo, const QString& aField, const QString& aValue);
};
