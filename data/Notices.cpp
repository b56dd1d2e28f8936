#include "Notices.h"

#include "data/PaymentRule.h"
#include "data/StoredForms.h"

#include "platform/Digits.h"

namespace {

// A phone's text without the separators people type between its digits.
QString withoutSeparators(const char* aPhone) {
    QString sql = QString::fromLatin1(aPhone);
    for (const char* separator : {"-", " ", ".", "(", ")", "/"})
        sql = QStringLiteral("replace(%1, '%2', '')").arg(sql, QLatin1String(separator));
    return sql;
}

// The cause (c) gives EID (the event id without the phone's place), TNAME (the name it was made
// for), SEQ (the student, when known), MONTH, AMOUNT, CAUSE (the key its withdrawals find it by)
// and N, the number of students it is for; the
// one student (p, when N is 1) gives the phones. One row per phone, a phone given twice once; a
// cause without exactly one student, or whose student has no phone, gives one row of place 0 that
// is not sent and says why. One plain statement, no common table: it is prepared at every "셋팅".
// Two phones are one when they differ only in the separators people type ("010-6666-7777" and
// "01066667777").
SqlText insertFor(const char* aKind, const SqlText& aCause, const char* aMatch, const QDateTime& aNow) {
    if (!aCause.valid()) return aCause; // the cause's fault stays, so nothing is sent
    const QString stamp = StampText(aNow);
    SqlText sql("Insert Into TB_Notice (NT_EVENTID, NT_KIND, NT_DATE, NT_OCCURRED, PS_SEQ, NT_NAME, NT_PHONE,"
                " NT_MONTH, NT_AMOUNT, NT_STATE, NT_ATTEMPTS, NT_QUEUED, NT_NEXTTRY, NT_ERROR, NT_CAUSE) "
                "select s.EID || w.PLACE, '");
    sql << aKind << "', ";
    sql.value(DayText(aNow.date())) << ", ";
    sql.value(Notices::OccurredText(aNow))
        << ", coalesce(s.PS_SEQ, s.SEQ), case when w.PLACE = 0 then s.TNAME else s.PS_NAME end,"
        << " case w.PLACE when 1 then s.P1 when 2 then s.P2 else '' end, s.MONTH, s.AMOUNT,"
        << " case when w.PLACE = 0 then ";
    sql.value(Notices::Failed) << " else ";
    sql.value(Notices::Waiting) << " end, 0, ";
    sql.value(stamp) << ", ";
    sql.value(stamp) << ", case when w.PLACE <> 0 then '' when s.N = 0 then '"
                     << "이름이 같은 재원생이 없어 보내지 않았습니다"
                     << "' when s.N > 1 then '"
                     << "이름이 같은 재원생이 둘 이상이라 보내지 않았습니다"
                     << "' else '"
                     << "전화번호가 없어 보내지 않았습니다"
                     << "' end, s.CAUSE "
                     << " from (select c.*, p.PS_SEQ, p.PS_NAME,"
                     << " trim(coalesce(p.PS_PHONENUM1, '')) as T1, trim(coalesce(p.PS_PHONENUM2, '')) as T2,"
                     << " p.PS_PHONENUM1 as P1, p.PS_PHONENUM2 as P2 from (" << aCause << ") c"
                     << " left join TB_PaymentSet p on c.N = 1 and " << aMatch << ") s,"
                     << " (select 1 as PLACE union all select 2 union all select 0) w"
                     << " where (w.PLACE = 1 and s.N = 1 and s.T1 <> '')"
                     << " or (w.PLACE = 2 and s.N = 1 and s.T2 <> '' and " << withoutSeparators("s.T2")
                     << " <> " << withoutSeparators("s.T1") << ")"
                     << " or (w.PLACE = 0 and (s.N <> 1 or (s.T1 = '' and s.T2 = '')))"
                     << " on conflict do nothing";
    return sql;
}

// A payment's cause key, of TB_MonthPaymentList's columns (with their prefix).
QString paymentCause(const char* aPrefix) {
    return QStringLiteral("'%1:' || %2MP_MONTH || ':' || %2MP_SEQ")
        .arg(QLatin1String(Notices::Payment), QLatin1String(aPrefix));
}

// A timer's notice; aWhich finds its row in TB_TimerEvent. The event id is made from the row itself.
SqlText timerNotice(const char* aKind, const SqlText& aWhich, const QDateTime& aNow) {
    if (!aWhich.valid()) return aWhich;
    SqlText cause("select '");
    cause << aKind << ":' || TE_DATE || ':' || TE_Seq || ':' as EID, TE_NAME as TNAME,"
          << " CAST(NULL as integer) as SEQ, CAST(NULL as varchar(6)) as MONTH, CAST(NULL as integer) as "
             "AMOUNT,"
          << " 'timer:' || TE_DATE || ':' || TE_Seq as CAUSE,"
          << " (select count(*) from TB_PaymentSet q where q.PS_STATE = 1"
          << " and trim(q.PS_NAME) = trim(TE_NAME)) as N"
          << " from TB_TimerEvent where " << aWhich << " AND TE_ENABLE = 1";
    return insertFor(aKind, cause, "p.PS_STATE = 1 and trim(p.PS_NAME) = trim(c.TNAME)", aNow);
}

// A payment's notice; aWhich finds its row in TB_MonthPaymentList (mp). A payment cancelled may
// leave its number to the next one: the time in the event id tells the two apart.
SqlText paymentNotice(const SqlText& aWhich, const QDateTime& aNow) {
    if (!aWhich.valid()) return aWhich;
    SqlText cause("select '");
    cause << Notices::Payment << ":' || mp.MP_MONTH || ':' || mp.MP_SEQ || ";
    cause.value(QLatin1Char(':') + StampText(aNow) + QLatin1Char(':'))
        << " as EID,"
        << " (select PS_NAME from TB_PaymentSet q where q.PS_SEQ = mp.PS_SEQ) as TNAME,"
        << " mp.PS_SEQ as SEQ, mp.MP_MONTH as MONTH, mp.MP_AMT as AMOUNT,"
        << " " << paymentCause("mp.") << " as CAUSE,"
        << " (select count(*) from TB_PaymentSet q where q.PS_SEQ = mp.PS_SEQ) as N"
        << " from TB_MonthPaymentList mp where " << aWhich;
    return insertFor(Notices::Payment, cause, "p.PS_SEQ = c.SEQ", aNow);
}

// Withdraws the notices of the cause aCause gives, not yet sent; on a server one being sent just
// now is left to its sender rather than waited for. (Notices stored before the cause's column was
// added are withdrawn by their sender, which reads their cause again.)
SqlText withdraw(const SqlText& aCause, bool bServer) {
    SqlText which(" NT_CAUSE = ");
    which << aCause << " and NT_STATE <> ";
    which.value(Notices::Sent);
    if (!aCause.valid()) return aCause;
    if (!bServer) return SqlText("Delete From TB_Notice where") << which;
    return SqlText("Delete From TB_Notice where NT_EVENTID in (select NT_EVENTID from TB_Notice where")
           << which << " for update skip locked)";
}

const QString PaidReason = QStringLiteral("그 달 수강료가 수납되어 보내지 않았습니다");

// The start of an update that withdraws waiting notices, aReason the expression of why.
SqlText withdrawing(const SqlText& aReason) {
    SqlText sql("Update TB_Notice set NT_STATE = ");
    sql.value(Notices::Withdrawn) << ", NT_ERROR = " << aReason << " where NT_STATE = ";
    sql.value(Notices::Waiting) << " and ";
    return sql;
}

// Withdraws the notice aWhich finds when one of aGone holds, with the reason of the first that does.
SqlText withdrawnWhen(const SqlText& aWhich, const QList<QPair<SqlText, QString>>& aGone) {
    SqlText reason("case");
    SqlText any("(");
    for (qsizetype i = 0; i < aGone.size(); ++i) {
        const auto& [condition, why] = aGone.at(i);
        if (!condition.valid()) return condition;
        reason << " when " << condition << " then ";
        reason.value(why);
        any << (i ? " or " : "") << condition;
    }
    return withdrawing(reason << " end") << aWhich << " and " << any << ")";
}

// The active students' unpaid notice of aMonth; the conditions on who owes it follow.
SqlText unpaidOf(const QString& aMonth) {
    SqlText cause("select 'unpaid:' || PS_SEQ || ");
    cause.value(QLatin1Char(':') + aMonth + QLatin1Char(':')) << " as EID, PS_NAME as TNAME, PS_SEQ as SEQ, ";
    cause.value(aMonth) << " as MONTH, PS_AMT as AMOUNT, 'unpaid:' || PS_SEQ || ";
    cause.value(QLatin1Char(':') + aMonth) << " as CAUSE, 1 as N from TB_PaymentSet where PS_STATE = 1 ";
    return cause;
}

SqlText eventIdIs(const QString& aEventId) {
    SqlText which("NT_EVENTID = ");
    which.value(aEventId);
    return which;
}

// The notice as the sender read it: neither claimed by another desk nor sent again since.
SqlText asRead(const QString& aEventId, int aAttempts, const QString& aQueued) {
    SqlText which = eventIdIs(aEventId);
    which << " and NT_ATTEMPTS = ";
    which.value(aAttempts) << " and NT_QUEUED = ";
    which.value(aQueued);
    return which;
}

} // namespace

namespace Notices {

QList<SqlText> SchemaSql() {
    return {CreateTableSql(),
            // the sender's look for due notices
            SqlText("Create Index IX_Notice_Due on TB_Notice (NT_STATE, NT_NEXTTRY)"),
            // a timer's name matched against the roster's at every "셋팅"
            SqlText("Create Index IX_PaymentSet_Name on TB_PaymentSet ((trim(PS_NAME)))")};
}

QList<SqlText> VersionFiveSql() {
    return {SqlText("ALTER TABLE TB_Notice ADD NT_DELIVERED varchar(100)"),
            SqlText("ALTER TABLE TB_Notice ADD NT_CAUSE varchar(200)"),
            // the withdrawals of a cause's notices
            SqlText("Create Index IX_Notice_Cause on TB_Notice (NT_CAUSE)")};
}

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
    SqlText which("TE_DATE = ");
    which.value(aDate) << " AND TE_Seq = ";
    which.number(aNo);
    return timerNotice(aKind, which, aNow);
}

SqlText NewTimerSql(const char* aKind, const QString& aDate, const QString& aName, const QString& aStartTime,
                    const QDateTime& aNow) {
    SqlText which("TE_DATE = ");
    which.value(aDate) << " AND TE_Seq = (select max(TE_Seq) from TB_TimerEvent where TE_DATE = ";
    which.value(aDate) << " AND TE_NAME = ";
    which.value(aName) << " AND TE_STARTTIME = ";
    which.value(aStartTime) << ")";
    return timerNotice(aKind, which, aNow);
}

SqlText PaymentSql(const QString& aMonth, const QString& aSeq, const QDateTime& aNow) {
    SqlText which("mp.MP_MONTH = ");
    which.value(aMonth) << " AND mp.MP_SEQ = ";
    which.number(aSeq);
    return paymentNotice(which, aNow);
}

SqlText StudentsNewestPaymentSql(const QString& aMonth, const QString& aNo, const QDateTime& aNow) {
    SqlText which("mp.MP_MONTH = ");
    which.value(aMonth) << " AND mp.MP_SEQ = (select max(MP_SEQ) from TB_MonthPaymentList where MP_MONTH = ";
    which.value(aMonth) << " AND PS_SEQ = ";
    which.number(aNo) << ")";
    return paymentNotice(which, aNow);
}

SqlText WithdrawPaymentSql(const QString& aMonth, const QString& aSeq, bool bServer) {
    SqlText cause;
    if (!isAllDigits(aSeq)) return cause.number(aSeq); // faulty, so nothing is sent
    cause.value(QLatin1String(Payment) + QLatin1Char(':') + aMonth + QLatin1Char(':') + aSeq);
    return withdraw(cause, bServer);
}

SqlText WithdrawStudentsNewestPaymentSql(const QString& aNo) {
    SqlText cause("(select ");
    cause << paymentCause("") << " from TB_MonthPaymentList where PS_SEQ = ";
    cause.number(aNo) << " order by MP_MONTH desc, MP_SEQ desc limit 1)";
    return withdraw(cause, true);
}

// The state is read inside the update rather than in its condition, so the cause's index finds
// the rows whatever the number of waiting notices.
SqlText WithdrawUnpaidSql(const QString& aNo, const QString& aMonth, const QDate& aToday) {
    QStringList months{aMonth, MonthText(aToday), PaymentRule::previousMonth(aToday)};
    months.removeDuplicates();
    SqlText waiting("case when NT_STATE = ");
    waiting.value(Waiting) << " then ";
    SqlText sql("Update TB_Notice set NT_ERROR = ");
    sql << waiting;
    sql.value(PaidReason) << " else NT_ERROR end, NT_STATE = " << waiting;
    sql.value(Withdrawn) << " else NT_STATE end where NT_CAUSE in (";
    if (!isAllDigits(aNo)) return sql.number(aNo); // faulty, so nothing is sent
    for (qsizetype i = 0; i < months.size(); ++i) {
        sql << (i ? ", " : "");
        sql.value(QLatin1String(Unpaid) + QLatin1Char(':') + aNo + QLatin1Char(':') + months.at(i));
    }
    return sql << ")";
}

SqlText WithdrawIfCauseGoneSql(const QString& aEventId, int aAttempts, const QString& aQueued) {
    const QStringList part = aEventId.split(QLatin1Char(':'));
    const QString kind = part.first();
    SqlText cause;
    if ((kind == QLatin1String(Arrival) || kind == QLatin1String(ClassEnd)) && part.size() == 4) {
        cause << "not exists (select 1 from TB_TimerEvent where TE_DATE = ";
        cause.value(part.at(1)) << " and TE_Seq = ";
        cause.number(part.at(2)) << " and TE_ENABLE = 1)";
        return withdrawnWhen(asRead(aEventId, aAttempts, aQueued),
                             {{cause, QStringLiteral("알람이 취소되어 보내지 않았습니다")}});
    }
    if (kind == QLatin1String(Payment) && part.size() == 5) {
        cause << "not exists (select 1 from TB_MonthPaymentList where MP_MONTH = ";
        cause.value(part.at(1)) << " and MP_SEQ = ";
        cause.number(part.at(2)) << ")";
        return withdrawnWhen(asRead(aEventId, aAttempts, aQueued),
                             {{cause, QStringLiteral("수납이 취소되어 보내지 않았습니다")}});
    }
    if (kind == QLatin1String(Unpaid) && part.size() == 4) {
        SqlText removed("not exists (select 1 from TB_PaymentSet where PS_SEQ = ");
        removed.number(part.at(1)) << " and PS_STATE = 1)";
        SqlText paid("exists (select 1 from TB_PaymentSet where PS_SEQ = ");
        paid.number(part.at(1)) << " and PS_LASTPAYMONTH >= ";
        paid.value(part.at(2)) << ")";
        return withdrawnWhen(
            asRead(aEventId, aAttempts, aQueued),
            {{removed, QStringLiteral("재원생이 아니어서 보내지 않았습니다")}, {paid, PaidReason}});
    }
    return cause;
}

SqlText ClaimSql(const QString& aEventId, int aAttempts, const QString& aQueued, const QDateTime& aNextTry) {
    SqlText sql("Update TB_Notice set NT_ATTEMPTS = ");
    sql.value(aAttempts + 1) << ", NT_NEXTTRY = ";
    sql.value(StampText(aNextTry)) << " where " << asRead(aEventId, aAttempts, aQueued) << " and NT_STATE = ";
    sql.value(Waiting);
    return sql;
}

SqlText NextTrySql(const QString& aEventId, int aAttempts, const QDateTime& aNextTry) {
    SqlText sql("Update TB_Notice set NT_ATTEMPTS = ");
    sql.value(aAttempts) << ", NT_NEXTTRY = ";
    sql.value(StampText(aNextTry)) << " where " << eventIdIs(aEventId) << " and NT_STATE = ";
    sql.value(Waiting);
    return sql;
}

SqlText UnpaidSql(int aDays, const QDateTime& aNow) {
    const QDate today = aNow.date();
    SqlText cause = unpaidOf(MonthText(today));
    PaymentRule::appendUnpaidCondition(cause, today);
    cause << " AND PS_DAY <= ";
    cause.value(qMax(0, today.day() - aDays));
    // Last month's, whose days run into this month: a payment day past that month's last day
    // counts as the last day.
    const QDate lastMonth = today.addMonths(-1);
    const int lastDay = lastMonth.daysInMonth();
    const int dueBy = lastDay - aDays + today.day(); // the latest payment day due by today
    if (dueBy < 1) return insertFor(Unpaid, cause, "p.PS_SEQ = c.SEQ", aNow);
    cause << " union all " << unpaidOf(MonthText(lastMonth))
          << " AND (PS_LASTPAYMONTH is NULL OR PS_LASTPAYMONTH < ";
    cause.value(MonthText(lastMonth)) << ") AND PS_DAY > ";
    cause.value(qMax(0, lastDay - aDays));
    if (dueBy < lastDay) {
        cause << " AND PS_DAY <= ";
        cause.value(dueBy);
    }
    return insertFor(Unpaid, cause, "p.PS_SEQ = c.SEQ", aNow);
}

SqlText ResendSql(const QStringList& aEventIds, const QDateTime& aNow) {
    const QString now = StampText(aNow);
    SqlText sql("Update TB_Notice set NT_STATE = ");
    sql.value(Waiting) << ", NT_ATTEMPTS = 0, NT_ERROR = '', NT_QUEUED = ";
    sql.value(now) << ", NT_NEXTTRY = ";
    sql.value(now) << " where NT_STATE = ";
    sql.value(Failed) << " and NT_EVENTID not like '%:0' and NT_EVENTID in (";
    for (int i = 0; i < aEventIds.size(); ++i) {
        sql << (i ? ", " : "");
        sql.value(aEventIds.at(i));
    }
    return sql << ")";
}

SqlText FirstWaitingSql() {
    SqlText sql("select NT_EVENTID, NT_KIND, NT_OCCURRED, PS_SEQ, NT_NAME, NT_PHONE, NT_MONTH, NT_AMOUNT,"
                " NT_ATTEMPTS, NT_QUEUED, NT_DELIVERED, NT_NEXTTRY from TB_Notice where NT_STATE = ");
    sql.value(Waiting) << " order by NT_NEXTTRY, NT_EVENTID limit 1";
    return sql;
}

SqlText TestSql(const QString& aPhone, const QDateTime& aNow) {
    const QString stamp = StampText(aNow);
    SqlText sql("Insert Into TB_Notice (NT_EVENTID, NT_KIND, NT_DATE, NT_OCCURRED, NT_NAME, NT_PHONE,"
                " NT_STATE, NT_ATTEMPTS, NT_QUEUED, NT_NEXTTRY, NT_ERROR) values (");
    sql.value(QLatin1String(Test) + QLatin1Char(':') + aNow.toString(QStringLiteral("yyyyMMddHHmmsszzz")))
        << ", '" << Test << "', ";
    sql.value(DayText(aNow.date())) << ", ";
    sql.value(OccurredText(aNow)) << ", '', ";
    sql.value(aPhone) << ", ";
    sql.value(Waiting) << ", 0, ";
    sql.value(stamp) << ", ";
    sql.value(stamp) << ", '') on conflict do nothing";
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
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
               .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
}

} // namespace Notices
