#pragma once

#include "data/RefundRule.h"
#include "db/SqlText.h"

#include <QDate>
#include <QList>
#include <QString>

// Refunds to students who quit, as rows of TB_Refund: one per student and paid month, unique in
// the table, so two desks never record the same one. Each keeps what the refund rule was given
// and what it gave, the day it is due and the day it was paid back. Payments are never deleted
// for a refund: reports set the refund beside its payment.
namespace Refunds {

// The schema's sixth version: the roster's lessons per billing period and minutes per lesson
// (empty: the settings' defaults), and the refund table.
QList<SqlText> VersionSixSql();

// The reason as stored, and back; Learner for a text that is none.
QString codeOf(RefundRule::Reason aReason);
RefundRule::Reason reasonOf(const QString& aCode);

// The student's payments not refunded yet, oldest first: MP_MONTH, MP_SEQ, MP_PAYDAY, MP_AMT, with
// the roster's PS_DAY and PS_LESSONS.
SqlText OpenPaymentsSql(const QString& aNo);
// The lessons the attendance record shows for a name from aFrom up to the day before aBefore:
// timers of that exact name, not cancelled (one column, the count).
SqlText LessonsHeldSql(const QString& aName, const QDate& aFrom, const QDate& aBefore);

// One month's refund, as recorded.
struct Record {
    QString month;      // the paid month, "yyyymm"
    QString paymentSeq; // MP_SEQ of its payment
    RefundRule::PaidMonth paid;
    RefundRule::Reason reason = RefundRule::Reason::Learner;
    QDate noticeDay;
    qint64 amount = 0;
};

// The day an earlier refund of any of those months of the student was recorded (RF_RECORDED);
// no row when none was.
SqlText RecordedSql(const QString& aNo, const QStringList& aMonths);
// The next refund number.
SqlText NextSeqSql();
SqlText InsertSql(const QString& aSeq, const QString& aNo, const Record& aRecord, const QDateTime& aNow);
} // namespace Refunds
