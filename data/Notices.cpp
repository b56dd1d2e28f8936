#include "Notices.h"

#include "data/PaymentRule.h"
#include "data/uFunction.h"

namespace {

// The cause (c) gives EID (the event id without the phone's place), NAME, SEQ (the student, when
// known), MONTH and AMOUNT; the students it goes to (m) give EID, PS_SEQ, PS_NAME, P1 and P2.
// One row per phone of the one student of each cause; a cause without exactly one student, or
// whose student has no phone, gives one row of place 0 that is not sent and says why. A phone
// given twice goes once.
SqlText insertFor(const char* aKind, const SqlText& aCause, const char* aMatch, const QDateTime& aNow) {
    const QString stamp = StampText(aNow);
    SqlText sql("WITH c AS (");
    sql << aCause.text() << "), "
        << "m AS (select c.EID, p.PS_SEQ, p.PS_NAME, p.PS_PHONENUM1 as P1, p.PS_PHONENUM2 as P2 "
        << " from c join TB_PaymentSet p on " << aMatch << ") "
        << "Insert Into TB_Notice (NT_EVENTID, NT_KIND, NT_DATE, NT_OCCURRED, PS_SEQ, NT_NAME, NT_PHONE,"
        << " NT_MONTH, NT_AMOUNT, NT_STATE, NT_ATTEMPTS, NT_QUEUED, NT_NEXTTRY, NT_ERROR) "
        << "select r.EID, '" << aKind << "', '";
    sql.escaped(DayText(aNow.date())) << "', '";
    sql.escaped(Notices::OccurredText(aNow)) << "', r.SEQ, r.NAME, r.PHONE, r.MONTH, r.AMOUNT, r.STATE, 0, '";
    sql.escaped(stamp) << "', '";
    sql.escaped(stamp) << "', r.REASON from ("
                       << " select c.EID || '1' as EID, m.PS_SEQ as SEQ, m.PS_NAME as NAME, m.P1 as PHONE,"
                       << " c.MONTH as MONTH, c.AMOUNT as AMOUNT, '";
    sql.escaped(Notices::Waiting) << "' as STATE, '' as REASON "
                                  << " from c join m on m.EID = c.EID "
                                  << " where (select count(*) from m x where x.EID = c.EID) = 1 "
                                  << " and trim(coalesce(m.P1, '')) <> '' "
                                  << " union all "
                                  << " select c.EID || '2', m.PS_SEQ, m.PS_NAME, m.P2, c.MONTH, c.AMOUNT, '";
    sql.escaped(Notices::Waiting) << "', '' "
                                  << " from c join m on m.EID = c.EID "
                                  << " where (select count(*) from m x where x.EID = c.EID) = 1 "
                                  << " and trim(coalesce(m.P2, '')) <> '' "
                                  << " and trim(coalesce(m.P2, '')) <> trim(coalesce(m.P1, '')) "
                                  << " union all "
                                  << " select c.EID || '0', c.SEQ, c.NAME, '', c.MONTH, c.AMOUNT, '";
    sql.escaped(Notices::Failed) << "', case when k.N = 0 then '"
                                 << "이름이 같은 재원생이 없어 보내지 않았습니다"
                                 << "' when k.N > 1 then '"
                                 << "이름이 같은 재원생이 둘 이상이라 보내지 않았습니다"
                                 << "' else '"
                                 << "전화번호가 없어 보내지 않았습니다"
                                 << "' end "
                                 << " from c join (select c2.EID as EID,"
                                 << " (select count(*) from m x where x.EID = c2.EID) as N,"
                                 << " (select count(*) from m x where x.EID = c2.EID"
                                 << " and (trim(coalesce(x.P1, '')) <> '' or trim(coalesce(x.P2, '')) <> '')) as PHONES"
                                 << " from c c2) k on k.EID = c.EID "
                                 << " where k.N <> 1 or k.PHONES = 0 "
                                 << ") r where 1 = 1 on conflict do nothing";
    if (!aCause.valid()) return aCause; // the cause's fault stays, so nothing is sent
    return sql;
}

} // namespace

namespace Notices {

SqlText CreateTableSql() {
    return SqlText("Create Table TB_Notice(") << " NT_EVENTID varchar(200) NOT NULL,"
                                              << " NT_KIND varchar(20) NOT NULL,"
                                              << " NT_DATE varchar(8) NOT NULL,"
                                              << " NT_OCCURRED varchar(30) NOT NULL,"
                                              << " PS_SEQ integer,"
                                              << " NT_NAME varchar(100),"
                                              << " NT_PHONE varchar(100),"
                                              << " NT_MONTH varchar(6),"
                                              << " NT_AMOUNT integer,"
                                              << " NT_STATE varchar(10) NOT NULL,"
                                              << " NT_ATTEMPTS integer NOT NULL,"
                                              << " NT_QUEUED varchar(14) NOT NULL,"
                                              << " NT_NEXTTRY varchar(14),"
                                              << " NT_ERROR varchar(500),"
                                              << " NT_SENTAT varchar(14),"
                                              << " PRIMARY KEY (NT_EVENTID) "
                                              << " ) ";
}

SqlText TimerSql(const char* aKind, const QString& aDate, const QString& aNo, const QDateTime& aNow) {
    SqlText cause("select '");
    cause << aKind << ":";
    cause.escaped(aDate) << ":";
    cause.digits(aNo) << ":' as EID, TE_NAME as NAME, CAST(NULL as integer) as SEQ,"
                      << " CAST(NULL as varchar(6)) as MONTH, CAST(NULL as integer) as AMOUNT "
                      << " from TB_TimerEvent where TE_DATE = '";
    cause.escaped(aDate) << "' AND TE_Seq = ";
    cause.digits(aNo) << " AND TE_ENABLE = 1";
    return insertFor(aKind, cause, "p.PS_STATE = 1 and trim(p.PS_NAME) = trim(c.NAME)", aNow);
}

// A payment cancelled may leave its number to the next one: the time tells the two apart.
SqlText PaymentSql(const QString& aMonth, const QString& aSeq, const QDateTime& aNow) {
    SqlText cause("select '");
    cause << Payment << ":";
    cause.escaped(aMonth) << ":";
    cause.digits(aSeq) << ":";
    cause.escaped(StampText(aNow)) << ":' as EID,"
                                   << " (select PS_NAME from TB_PaymentSet s where s.PS_SEQ = mp.PS_SEQ) as NAME,"
                                   << " mp.PS_SEQ as SEQ, mp.MP_MONTH as MONTH, mp.MP_AMT as AMOUNT "
                                   << " from TB_MonthPaymentList mp where mp.MP_MONTH = '";
    cause.escaped(aMonth) << "' AND mp.MP_SEQ = ";
    cause.digits(aSeq);
    return insertFor(Payment, cause, "p.PS_SEQ = c.SEQ", aNow);
}

SqlText WithdrawPaymentSql(const QString& aMonth, const QString& aSeq, bool bServer) {
    SqlText which(" NT_EVENTID like '");
    which << Payment << ":";
    which.escaped(aMonth) << ":";
    which.digits(aSeq) << ":%' and NT_STATE <> '";
    which.escaped(Sent) << "'";
    if (!bServer) return SqlText("Delete From TB_Notice where") << which.text();
    return SqlText("Delete From TB_Notice where NT_EVENTID in (select NT_EVENTID from TB_Notice where")
           << which.text() << " for update skip locked)";
}

SqlText UnpaidSql(int aDays, const QDateTime& aNow) {
    const QString month = MonthText(aNow.date());
    SqlText cause("select 'unpaid:' || PS_SEQ || ':");
    cause.escaped(month) << ":' as EID, PS_NAME as NAME, PS_SEQ as SEQ, '";
    cause.escaped(month) << "' as MONTH, PS_AMT as AMOUNT from TB_PaymentSet where PS_STATE = 1 ";
    PaymentRule::appendUnpaidCondition(cause, aNow.date());
    cause << " AND PS_DAY <= ";
    cause.digits(QString::number(qMax(0, aNow.date().day() - aDays)));
    return insertFor(Unpaid, cause, "p.PS_SEQ = c.SEQ", aNow);
}

SqlText TestSql(const QString& aPhone, const QDateTime& aNow) {
    const QString stamp = StampText(aNow);
    SqlText sql("Insert Into TB_Notice (NT_EVENTID, NT_KIND, NT_DATE, NT_OCCURRED, NT_NAME, NT_PHONE,"
                " NT_STATE, NT_ATTEMPTS, NT_QUEUED, NT_NEXTTRY, NT_ERROR) values ('");
    sql << Test << ":";
    sql.escaped(aNow.toString(QStringLiteral("yyyyMMddHHmmsszzz"))) << "', '" << Test << "', '";
    sql.escaped(DayText(aNow.date())) << "', '";
    sql.escaped(OccurredText(aNow)) << "', '', '";
    sql.escaped(aPhone) << "', '";
    sql.escaped(Waiting) << "', 0, '";
    sql.escaped(stamp) << "', '";
    sql.escaped(stamp) << "', '') on conflict do nothing";
    return sql;
}

QDateTime NextTry(const QDateTime& aQueued, int aAttempts, const QDateTime& aNow) {
    static const int pauseMinutes[] = {1, 5, 15, 60};
    const int pause = pauseMinutes[qBound(1, aAttempts, 4) - 1];
    const QDateTime next = aNow.addSecs(pause * 60);
    return next > aQueued.addSecs(TryingSeconds) ? QDateTime() : next;
}

QString OccurredText(const QDateTime& aTime) {
    const QDateTime local = aTime.toLocalTime();
    const int offset = local.offsetFromUtc() / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2").arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0')).arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
}

} // namespace Notices
