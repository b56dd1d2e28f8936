#pragma once

#include "data/uDataBase.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

class QDate;
class SqlText;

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
    // A new timer stored under aNo. On a server shared by several desks the number is the next
    // one free that day (aNo at the least), taken and stored in one transaction, and aNo becomes
    // it; the other desks are told. On the file: under aNo. The arrival notice goes with it.
    static bool StoreTimerEvent(const QString& aDate, int& aNo, const QString& aName,
                                const QString& aStartTime, const QString& aEndTime);
    // A cancelled timer (TE_ENABLE 0); on a server the other desks are told.
    static bool CancelTimerEvent(const QString& aDate, const QString& aNo);
    // The server's notification channel for changes of the day's timers.
    static constexpr const char* TimersChannel = "academy_timers";
    // The payload of this desk's own notices on it, told apart from other desks' (which read the
    // list again) by a mark made once per run.
    static const QString& TimersNoticeOfThisDesk();
    // The server's channel for notices stored, for the desks that send them (with the same mark).
    static constexpr const char* NoticesChannel = "academy_notices";

    // Tuition. Reads give 1 / 0 / -1 (found / none / failed) or a neutral text; a read that cannot
    // be opened reports the lost connection (TdmDataBase::OpenRead). A next number is empty when
    // its read failed: no number is given out twice. Writes give the result of ProcessExecSQL.
    static int ExistPaymentSetName(const QString& aName);
    // With oNames, the unpaid students' names too, in the roster's order (payment day, then name).
    static int ExistNonPayment(QStringList* oNames = nullptr);
    static SqlText ExistNonPaymentSql();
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

    // Whole or not at all: each runs in one transaction; a failure is logged with its statement
    // (and the restart message shown for a lost connection) and leaves nothing of it stored.
    // The payment: the next number of aMonth, its row, the last paid month and day (of aToday). On a
    // server the number is taken under a lock of the month's, and the whole costs one round trip.
    static bool StoreMonthPayment(const QString& aMonth, const QString& aNo, const QString& aPayAmt,
                                  const QDate& aToday);
    // Removes the student's newest payment and rolls the last paid month and day back.
    enum class CancelResult { Cancelled, NoPayment, Failed };
    static CancelResult CancelLastMonthPayment(const QString& aNo);
    // The same on many students at once, in the order given, as one job of the connection's
    // thread; on a server each costs a fixed number of round trips however many students there
    // are. Each student's payment or cancel is a transaction of its own.
    // The payment of each student's stored tuition (GetPaymentAmount); Unfit when that tuition is
    // no number a payment can hold, Failed when its read or its storing failed (told).
    enum class PaymentResult { Stored, Unfit, Failed };
    using PaymentResults = std::vector<PaymentResult>;
    using CancelResults = std::vector<CancelResult>;
    static TdmDataBase::Batch<PaymentResults> MonthPayments(const QString& aMonth, const QStringList& aNos,
                                                            const QDate& aToday);
    static TdmDataBase::Batch<CancelResults> LastMonthPaymentCancels(const QStringList& aNos);
    // UpdatePaymentSetNumber of each student; DeleteMonthPayment of each (month, number), its
    // notices not yet sent withdrawn with it.
    using GroupResults = std::vector<DbGroupResult>;
    static TdmDataBase::Batch<GroupResults>
    PaymentSetNumberUpdates(const QStringList& aNos, const QString& aField, const QString& aValue);
    static TdmDataBase::Batch<GroupResults>
    MonthPaymentDeletes(const QList<QPair<QString, QString>>& aPayments);
    // The class-end notices of the timer whose alarm window opened, stored as it opens (not held
    // in memory, so ending the program right after loses none).
    static TdmDataBase::Batch<GroupResults> ClassEndNotices(const QString& aDate, int aNo);
    // "알림기록": a test message to a typed number; failed notices (of those ids) sent again from
    // now. Each tells the sender (NoticesStored).
    static bool StoreTestNotice(const QString& aPhone);
    static bool ResendNotices(const QStringList& aEventIds);
    // A new student: the next number and the row; on a server under a lock of the roster's, in one
    // round trip.
    static bool AddPaymentSet(const QString& aName, const QString& aDay, const QString& aPayAmt,
                              const QString& aPhone1, const QString& aPhone2);
};
