#pragma once

#include <QString>

// Stateless data-access functions: one statement each, run on dmDataBase.
class TdmDBFunction {
public:
    TdmDBFunction() = delete;

    // Configuration rows.
    static bool InsertConfig(const QString &aGroup, const QString &aCode, const QString &aValue,
                             const QString &aDetail);
    static bool UpdateConfig(const QString &aGroup, const QString &aCode, const QString &aField,
                             const QString &aValue);

    // Timer events.
    static bool InsertTimerEvent(const QString &aDate, const QString &aNo, const QString &aName,
                                 const QString &aStartTime, const QString &aEndTime);
    static bool UpdateTimerEventEnable(const QString &aDate, const QString &aNo, const QString &aEnable);
};
