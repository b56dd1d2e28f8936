#pragma once

#include "data/Refunds.h"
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

    // Tuition. Reads give 1 / 0 / -1 (found / none / failed); a read that cannot be opened reports
    // the lost connection (TdmDataBase::OpenRead). Writes give the result of ProcessExecSQL. A
    // number is taken in the transaction that stores with it, never from a read that failed.
    static int ExistPaymentSetName(const QString& aName);
    // With oNames, the unpaid students' names too, in the roster's order (payment day, then name).
    static int ExistNonPayment(QStringList* oNames = nullptr);
    static SqlText ExistNonPaymentSql();
    // aField is one of the program's column names, placed as it is.
    static bool UpdatePaymentSetNumber(const QString& aNo, const QString& aField, const QString& aValue);
    static bool UpdatePaymentSetText(const QString& aNo, const QString& aField, const QString& aValue);

    // "수납" and "수납취소" on many students at once, in the order given, as one job of the
    // connection's thread; on a server each costs a fixed number of round trips however many
    // students there are. Each student's payment or cancel is a transaction of its own, whole or
    // not at all; a failure is logged with its statement (and reported for a lost connection).
    // The payment of each student's stored tuition: the next number of aMonth, its row, the last
    // paid month and day (of aToday); on a server the number is taken under a lock of the month's.
    // Unfit when that tuition is no number a payment can hold (a missing one is 0), Failed when its
    // read or its storing failed (told).
    enum class PaymentResult { Stored, Unfit, Failed };
    // The cancel removes the student's newest payment and rolls the last paid month and day back.
    enum class CancelResult { Cancelled, NoPayment, Failed };
    using PaymentResults = std::vector<PaymentResult>;
    using CancelResults = std::vector<CancelResult>;
    static TdmDataBase::Batch<PaymentResults> MonthPayments(const QString& aMonth, const QStringList& aNos,
                                                            const QDate& aToday);
    static TdmDataBase::Batch<CancelResults> LastMonthPaymentCancels(const QStringList& aNos);
    // UpdatePaymentSetNumber of each student; the payment of each (month, number) deleted, its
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

    // Refunds ("퇴원정산"). The student's payments not refunded yet, with what the rule needs of
    // each (lessons scheduled from the roster, else aDefaultLessons), oldest first; false when the
    // read failed (told).
    struct OpenPayment {
        QString month;
        QString seq;
        RefundRule::PaidMonth paid;
    };
    static bool ReadOpenPayments(const QString& aNo, int aDefaultLessons, QList<OpenPayment>& oPayments);
    // The lessons the attendance record shows for aName from aFrom to the day before aBefore; -1
    // when the read failed.
    static int LessonsHeld(const QString& aName, const QDate& aFrom, const QDate& aBefore);
    // The refunds of one student's months, all in one transaction or none. Unfit (with the rule's
    // words in oMessage) when a month's figures cannot be refunded; AlreadyRecorded (with the
    // earlier refund's "yyyymmddhhnnss" in oMessage) when one of the months was refunded before,
    // at this desk or another.
    enum class RefundResult { Stored, Unfit, AlreadyRecorded, Failed };
    static RefundResult StoreRefunds(const QString& aNo, const QList<Refunds::Record>& aRecords,
                                     QString& oMessage);
};
