/*
 * Stores refunds in TB_Refund, one row per student and paid month, as its unique key enforces.
 * OpenPaymentsSql lists a student's payments not yet refunded, and LessonsHeldSql counts the
 * lessons held in a span. RecordedSql tells whether and when chosen months were refunded.
 * InsertSql writes a computed refund with its due day, keeping the reason as a short code.
 */
#include "Refunds.h"

#include "data/StoredForms.h"

#include <QStringList>

namespace {
struct ReasonCode {
    RefundRule::Reason reason;
    const char* code;
};
// These are the codes stored in RF_REASON, translated both ways by codeOf and reasonOf. If a code
// here changes, rows already stored under the old code read back as Learner.
constexpr ReasonCode ReasonCodes[] = {{RefundRule::Reason::Learner, "learner"},
                                      {RefundRule::Reason::AcademyCannotTeach, "academy"},
                                      {RefundRule::Reason::Isolation, "isolation"}};
} // namespace

namespace Refunds {

static SqlText createTableSql() {
    SqlText sql("Create Table TB_Refund(");
    sql << " RF_SEQ integer NOT NULL,"
        << " PS_SEQ integer NOT NULL,"
        << " RF_MONTH varchar(6) NOT NULL,"
        << " MP_SEQ integer NOT NULL,"
        << " RF_REASON varchar(10) NOT NULL,"
        << " RF_NOTICEDAY varchar(8) NOT NULL,"
        << " RF_LESSONSPASSED integer NOT NULL,"
        << " RF_LESSONS integer NOT NULL,"
        << " RF_PAID integer NOT NULL,"
        << " RF_AMOUNT integer NOT NULL,"
        << " RF_DUEDAY varchar(8) NOT NULL,"
        << " RF_PAIDBACK varchar(8),"
        << " RF_RECORDED varchar(14) NOT NULL,"
        << " PRIMARY KEY (RF_SEQ),"
        << " UNIQUE (PS_SEQ, RF_MONTH) "
        << " ) ";
    return sql;
}

QList<SqlText> VersionSixSql() {
    // The two TB_PaymentSet columns are added without NOT NULL, so rows stored before this version
    // hold NULL there.
    return {SqlText("ALTER TABLE TB_PaymentSet ADD PS_LESSONS integer"),
            SqlText("ALTER TABLE TB_PaymentSet ADD PS_LESSONMINUTES integer"), createTableSql(),
            // the reminder's look for refunds due
            SqlText("Create Index IX_Refund_Due on TB_Refund (RF_PAIDBACK, RF_DUEDAY)")};
}

QString codeOf(RefundRule::Reason aReason) {
    for (const ReasonCode& known : ReasonCodes)
        if (known.reason == aReason) return QString::fromLatin1(known.code);
    return QString();
}

RefundRule::Reason reasonOf(const QString& aCode) {
    for (const ReasonCode& known : ReasonCodes)
        if (aCode == QLatin1String(known.code)) return known.reason;
    // An unknown or empty code reads as the learner's own quitting.
    return RefundRule::Reason::Learner;
}

SqlText OpenPaymentsSql(const QString& aNo) {
    SqlText sql("select m.MP_MONTH, m.MP_SEQ, m.MP_PAYDAY, m.MP_AMT, s.PS_DAY, s.PS_LESSONS "
                "from TB_MonthPaymentList m join TB_PaymentSet s on s.PS_SEQ = m.PS_SEQ "
                "where m.PS_SEQ = ");
    // Months that already have a refund row are left out, matching the table's unique (PS_SEQ,
    // RF_MONTH), so each paid month is offered once.
    sql.number(aNo) << " and not exists (select 1 from TB_Refund r where r.PS_SEQ = m.PS_SEQ "
                    << "and r.RF_MONTH = m.MP_MONTH) "
                    << "order by m.MP_MONTH, m.MP_SEQ";
    return sql;
}

SqlText LessonsHeldSql(const QString& aName, const QDate& aFrom, const QDate& aBefore) {
    SqlText sql("select count(*) as LESSONS_HELD from TB_TimerEvent where TE_NAME = ");
    // Only enabled timers count, from aFrom inclusive up to aBefore exclusive, compared as stored
    // day texts.
    sql.value(aName) << " and TE_ENABLE <> 0 and TE_DATE >= ";
    sql.value(DayText(aFrom)) << " and TE_DATE < ";
    sql.value(DayText(aBefore));
    return sql;
}

SqlText RecordedSql(const QString& aNo, const QStringList& aMonths) {
    SqlText sql("select min(RF_RECORDED) as RF_RECORDED from TB_Refund where PS_SEQ = ");
    sql.number(aNo) << " and RF_MONTH in (";
    for (qsizetype i = 0; i < aMonths.size(); ++i) {
        if (i) sql << ", ";
        sql.value(aMonths.at(i));
    }
    // Without HAVING, min over no rows would still give one NULL row; with it, no row at all means
    // none of the months has a refund.
    sql << ") having count(*) > 0";
    return sql;
}

SqlText NextSeqSql() {
    // Reads only the largest sequence, NULL on an empty table; the statement itself adds nothing
    // to it.
    return SqlText("select max(RF_SEQ) as RF_SEQ from TB_Refund");
}

SqlText InsertSql(const QString& aSeq, const QString& aNo, const Record& aRecord, const QDateTime& aNow) {
    SqlText sql("Insert Into TB_Refund (RF_SEQ, PS_SEQ, RF_MONTH, MP_SEQ, RF_REASON, RF_NOTICEDAY, "
                "RF_LESSONSPASSED, RF_LESSONS, RF_PAID, RF_AMOUNT, RF_DUEDAY, RF_RECORDED) values (");
    // RF_PAIDBACK is not written here and stays NULL; the due day follows from the notice day
    // through RefundRule::dueDay, five days later.
    sql.number(aSeq) << ", ";
    sql.number(aNo) << ", ";
    sql.value(aRecord.month) << ", ";
    sql.number(aRecord.paymentSeq) << ", ";
    sql.value(codeOf(aRecord.reason)) << ", ";
    sql.value(DayText(aRecord.noticeDay)) << ", ";
    sql.value(qint64(aRecord.paid.lessonsPassed)) << ", ";
    sql.value(qint64(aRecord.paid.lessonsScheduled)) << ", ";
    sql.value(aRecord.paid.paid) << ", ";
    sql.value(aRecord.amount) << ", ";
    sql.value(DayText(RefundRule::dueDay(aRecord.noticeDay))) << ", ";
    sql.value(StampText(aNow)) << ")";
    return sql;
}

} // namespace Refunds
