#pragma once

#include "db/SqlText.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Notices to parents as rows of TB_Notice. Each statement here is sent inside the transaction of
// its cause (the timer row, the payment), so a notice never exists without its cause and is never
// lost once the cause is stored. A notice's event id is made from its cause and the phone's place
// (1 or 2) in the student's row, unique in the table: a statement run twice (a restart, a second
// desk raising the same alarm) adds nothing. Numbers of a cause are digits, as SqlText::number
// wants them.
namespace Notices {

// The states as the operator reads them.
inline const QString Waiting = QStringLiteral("대기");
inline const QString Sent = QStringLiteral("발송");
inline const QString Failed = QStringLiteral("실패");
inline const QString Withdrawn = QStringLiteral("취소");

// The event names the gateway gets.
constexpr const char* Arrival = "arrival";
constexpr const char* ClassEnd = "class_end";
constexpr const char* Payment = "payment";
constexpr const char* Unpaid = "unpaid";
constexpr const char* Test = "test";

// The table and its indexes, added as the schema's fourth version.
QList<SqlText> SchemaSql();
// The schema's fifth version: the gateways that took each notice, so a notice sent through two is
// tried again only through the one that failed, and each notice's cause as a key with an index,
// so withdrawing a cause's notices reads only those.
QList<SqlText> VersionFiveSql();
SqlText CreateTableSql();

// Arrival or class end (aKind) of the timer stored under aDate and aNo, for the one active student
// of that name. A name that matches none or two, or a student without a phone number, gives one
// row that is not sent and says why. A cancelled timer gives none.
SqlText TimerSql(const char* aKind, const QString& aDate, const QString& aNo, const QDateTime& aNow);
// The same for the timer just stored by this transaction under aDate, aName and aStartTime, whose
// number the server gave it in the same round trip.
SqlText NewTimerSql(const char* aKind, const QString& aDate, const QString& aName, const QString& aStartTime,
                    const QDateTime& aNow);
// The payment stored under aMonth and aSeq, for its student.
SqlText PaymentSql(const QString& aMonth, const QString& aSeq, const QDateTime& aNow);
// The same for the student's newest payment of aMonth, stored by this transaction while it holds
// the student (its number given by the server in the same round trip).
SqlText StudentsNewestPaymentSql(const QString& aMonth, const QString& aNo, const QDateTime& aNow);
// A cancelled payment: its notices not yet sent are withdrawn. On a server, one being sent just
// now is left to its sender rather than waited for.
SqlText WithdrawPaymentSql(const QString& aMonth, const QString& aSeq, bool bServer);
// On a server, before the student's newest payment is cancelled in the same transaction.
SqlText WithdrawStudentsNewestPaymentSql(const QString& aNo);
// A payment of aMonth on aToday: the student's unpaid notices of that month and of the months it
// makes paid (aToday's and the one before) still waiting are withdrawn.
SqlText WithdrawUnpaidSql(const QString& aNo, const QString& aMonth, const QDate& aToday);
// Right before a notice is sent, in the transaction that claims it: withdrawn when its cause no
// longer holds (an unpaid student who has paid that month or was removed, a cancelled timer or
// payment) and it is still as the sender read it (tried aAttempts times, queued at aQueued). Empty
// for a notice without such a cause (a test message).
SqlText WithdrawIfCauseGoneSql(const QString& aEventId, int aAttempts, const QString& aQueued);
// The sender's claim of a waiting notice it read tried aAttempts times and queued at aQueued: one
// more attempt, and its next try should this one fail, so neither another pass nor another desk
// takes it while it is sent or its outcome waits to be stored. Changes no row when another desk
// claimed it first, or it was withdrawn or sent again meanwhile.
SqlText ClaimSql(const QString& aEventId, int aAttempts, const QString& aQueued, const QDateTime& aNextTry);
// A waiting notice's attempts and next try; changes no row when the notice was withdrawn meanwhile.
SqlText NextTrySql(const QString& aEventId, int aAttempts, const QDateTime& aNextTry);
// Every active student still unpaid aDays after this month's payment day: one notice this month.
// A payment day past a month's last day counts as that last day, and the days after it run into
// the next month: last month's notice falls due this month.
SqlText UnpaidSql(int aDays, const QDateTime& aNow);
// Failed notices of those ids that have a phone, to be sent again from aNow.
SqlText ResendSql(const QStringList& aEventIds, const QDateTime& aNow);
// The waiting notice due first (no row when none waits), its columns NT_EVENTID, NT_KIND,
// NT_OCCURRED, PS_SEQ, NT_NAME, NT_PHONE, NT_MONTH, NT_AMOUNT, NT_ATTEMPTS, NT_QUEUED, NT_DELIVERED
// and NT_NEXTTRY. Read without a lock: the claim tells whether it is still this desk's to send.
SqlText FirstWaitingSql();
// A test message to a typed phone number.
SqlText TestSql(const QString& aPhone, const QDateTime& aNow);

// When a notice that failed aAttempts times is tried again; invalid once it has had its day.
QDateTime NextTry(const QDateTime& aQueued, int aAttempts, const QDateTime& aNow);
// How long a notice is tried before it fails for good.
constexpr int TryingSeconds = 24 * 60 * 60;

// The time of a notice as stored ("yyyy-MM-ddTHH:mm:ss+09:00").
QString OccurredText(const QDateTime& aTime);

} // namespace Notices
