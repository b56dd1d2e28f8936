/*
 * Writes and reads the roster, settings, lesson timers, monthly payments, refunds and notices,
 * each change taking one of two paths. On the file, a change runs inside ProcessTransaction or
 * RunTransaction: it reads the highest number, inserts, and throws through execIn to undo all of
 * it. On a server, one change's statements go as one group in a single round trip; a row lock on
 * the student and an advisory lock per numbered kind take desks in turn, and the insert takes max
 * plus one itself. Stored notices raise NoticesStored, roster edits RosterChanged, and a pg_notify
 * in the same transaction tells the other desks.
 */
#include "uDBFunction.h"

#include "data/Notices.h"
#include "data/PaymentRule.h"
#include "data/StoredForms.h"
#include "data/uDataBase.h"
#include "db/SqlText.h"
#include "platform/Clock.h"

#include <QRandomGenerator>
#include <algorithm>

namespace {
// The program's own range of the server's advisory locks.
constexpr int NumberLockClass = 0x41540000;

// A statement on its own: a failure comes back as false rather than as execIn's throw.
bool exec(const SqlText& sql) {
    return dmDataBase->ProcessExecSQL(sql, false);
}

// 1 when the query gives a row, 0 when none, -1 when it cannot be opened.
int existsResult(const SqlText& sql) {
    TADOQuery query(dmDataBase->ADOConnection);
    if (!dmDataBase->OpenRead(query, sql)) return -1;
    return query.RecordCount() > 0 ? 1 : 0;
}

// The number after the highest one the open query gives in aField; "1" when there is none.
QString numberAfter(const TADOQuery& query, const QString& aField) {
    // MAX over no rows still gives one row, holding a null, so an empty table or month starts at
    // "1"; a highest of 41 gives "42".
    if (query.RecordCount() == 0 || query.FieldByName(aField).IsNull()) return QStringLiteral("1");
    return QString::number(query.FieldByName(aField).AsLargeInt() + 1);
}

// Inside a transaction: a failure throws and undoes the whole of it.
void execIn(const SqlText& sql) {
    dmDataBase->ADOConnection->Execute(sql, TdmDataBase::StatementTimeoutSeconds);
}

// Nothing is checked here; like execIn it is used inside a transaction, which ends with the
// failure.
void openIn(TADOQuery& query, const SqlText& sql) {
    query.SetSQL(sql);
    query.Open();
}

// aEnable and aNo are written as numbers and aDate as a quoted value; the row is kept, so a
// cancelled timer stays on record with TE_ENABLE 0.
SqlText updateTimerEventEnableSql(const QString& aDate, const QString& aNo, const QString& aEnable) {
    SqlText sql("Update TB_TimerEvent set TE_ENABLE = ");
    sql.number(aEnable) << " "
                        << " Where TE_DATE = ";
    sql.value(aDate) << " "
                     << " AND TE_Seq = ";
    sql.number(aNo) << " ";
    return sql;
}

SqlText nextMonthPaymentSeqSql(const QString& aMonth) {
    SqlText sql("select MAX(MP_SEQ) as MP_SEQ from TB_MonthPaymentList ");
    sql << " Where MP_MONTH = ";
    sql.value(aMonth) << " ";
    return sql;
}

SqlText nextPaymentSetSeqSql() {
    return SqlText("select MAX(PS_SEQ) as PS_SEQ from TB_PaymentSet ");
}

// Newest first, with the higher MP_SEQ first within a month, so the first row is the student's
// latest payment.
SqlText lastMonthPaymentSql(const QString& aNo) {
    SqlText sql("select * from TB_MonthPaymentList ");
    sql << " Where PS_SEQ = ";
    sql.number(aNo) << " "
                    << " order by MP_MONTH DESC,MP_SEQ DESC ";
    return sql;
}

const QStringList LastMonthPaymentColumns{QStringLiteral("MP_MONTH"), QStringLiteral("MP_SEQ"),
                                          QStringLiteral("MP_PAYDAY")};

// Month, number and pay day of the first row; false when there is none.
bool readLastMonthPayment(const TADOQuery& query, QString& aMonth, QString& aSeq, QString& aPayDay) {
    aMonth.clear();
    aSeq.clear();
    aPayDay.clear();
    // Clearing first means that a student with no payments left gives empty texts; cancelPayment
    // stores those as the last paid month and day.
    if (query.RecordCount() == 0) return false;
    aMonth = query.FieldByName(LastMonthPaymentColumns[0]).AsString();
    aSeq = query.FieldByName(LastMonthPaymentColumns[1]).AsString();
    aPayDay = query.FieldByName(LastMonthPaymentColumns[2]).AsString();
    return true;
}

SqlText deleteMonthPaymentSql(const QString& aMonth, const QString& aSeq) {
    SqlText sql("Delete From TB_MonthPaymentList where MP_MONTH = ");
    sql.value(aMonth) << " and MP_SEQ = ";
    sql.number(aSeq) << " ";
    return sql;
}

// Columns and values must stay in the same order; MP_STATE is passed in, and storePayment gives
// "1".
SqlText insertMonthPaymentSql(const QString& aMonth, const QString& aSeq, const QString& aNo,
                              const QString& aPayDay, const QString& aState, const QString& aPayAmt) {
    SqlText sql("Insert Into TB_MonthPaymentList (");
    sql << " MP_MONTH,"
        << " MP_SEQ,"
        << " PS_SEQ,"
        << " MP_PAYDAY,"
        << " MP_STATE,"
        << " MP_AMT) "
        << " VALUES(";
    sql.value(aMonth) << ", ";
    sql.number(aSeq) << ",";
    sql.number(aNo) << ",";
    sql.value(aPayDay) << ",";
    sql.number(aState) << ",";
    sql.number(aPayAmt) << ") ";
    return sql;
}

SqlText insertPaymentSetSql(const QString& aNo, const QString& aName, const QString& aDay,
                            const QString& aPayAmt, const QString& aPhone1, const QString& aPhone2) {
    SqlText sql("Insert Into TB_PaymentSet (");
    sql << " PS_SEQ,"
        << " PS_NAME,"
        << " PS_PHONENUM1,"
        << " PS_PHONENUM2,"
        << " PS_DAY,"
        << " PS_AMT,"
        << " PS_STATE) "
        << " VALUES(";
    // PS_STATE is written as 1, the state that ExistPaymentSetName and the unpaid list read as an
    // active student.
    sql.number(aNo) << ", ";
    sql.value(aName) << ",";
    sql.value(aPhone1) << ",";
    sql.value(aPhone2) << ",";
    sql.number(aDay) << ",";
    sql.number(aPayAmt) << ","
                        << "1) ";
    return sql;
}

const QString PaymentAmountColumn = QStringLiteral("PS_AMT");

SqlText paymentAmountSql(const QString& aNo) {
    SqlText sql("select * from TB_PaymentSet ");
    sql << " Where PS_SEQ = ";
    sql.number(aNo) << " ";
    return sql;
}

// The stored tuition as digits. A value that is no whole number (another program's) is given as
// stored, never as 0.
QString amountText(const TField& amount) {
    bool whole = false;
    const qint64 value = amount.AsLargeInt(&whole);
    // A whole number gives its digits, and so does a null; a stored "12.5" comes back as "12.5",
    // which IsStorableNumber rejects, so MonthPayments marks that student Unfit instead of paying
    // 0.
    return whole || amount.IsNull() ? QString::number(value) : amount.AsString();
}

SqlText updatePaymentSetNumberSql(const QString& aNo, const QString& aField, const QString& aValue) {
    SqlText sql("Update TB_PaymentSet set ");
    // aField goes into the statement as written, so it must be a column name; only the value is
    // written as a number.
    sql << aField << " = ";
    sql.number(aValue) << " "
                       << " Where PS_SEQ = ";
    sql.number(aNo) << " ";
    return sql;
}

SqlText updatePaymentSetTextSql(const QString& aNo, const QString& aField, const QString& aValue) {
    SqlText sql("Update TB_PaymentSet set ");
    sql << aField << " = ";
    sql.value(aValue) << " "
                      << " Where PS_SEQ = ";
    sql.number(aNo) << " ";
    return sql;
}
} // namespace

bool TdmDBFunction::InsertConfig(const QString& aGroup, const QString& aCode, const QString& aValue,
                                 const QString& aDetail) {
    SqlText sql("Insert Into TB_CONFIG (");
    sql << " CO_CONFIGGROUP,"
        << " CO_CONFIGCODE,"
        << " CO_CONFIGVALUE,"
        << " CO_CONFIGDETAIL) "
        << " VALUES(";
    sql.value(aGroup) << ", ";
    sql.value(aCode) << ", ";
    sql.value(aValue) << ",";
    sql.value(aDetail) << ") ";
    return exec(sql);
}

bool TdmDBFunction::UpdateConfig(const QString& aGroup, const QString& aCode, const QString& aField,
                                 const QString& aValue) {
    SqlText sql("Update TB_CONFIG set ");
    // As in the roster updates, aField is placed as written and only the value is quoted.
    sql << aField << " = ";
    sql.value(aValue) << " ";
    sql << " Where CO_CONFIGGROUP = ";
    sql.value(aGroup) << " "
                      << " AND CO_CONFIGCODE = ";
    sql.value(aCode) << " ";
    return exec(sql);
}

namespace {
// New timers start enabled (TE_ENABLE 1); CancelTimerEvent later sets 0 rather than deleting the
// row.
SqlText insertTimerEventSql(const QString& aDate, const QString& aNo, const QString& aName,
                            const QString& aStartTime, const QString& aEndTime) {
    SqlText sql("Insert Into TB_TimerEvent (");
    sql << " TE_DATE,"
        << " TE_Seq,"
        << " TE_NAME,"
        << " TE_STARTTIME,"
        << " TE_ENDTIME,"
        << " TE_ENABLE) "
        << " VALUES(";
    sql.value(aDate) << ", ";
    sql.number(aNo) << ", ";
    sql.value(aName) << ",";
    sql.value(aStartTime) << ",";
    sql.value(aEndTime) << ","
                        << "1) ";
    return sql;
}

// Desks sharing a server learn that the timers of the day changed when the change is stored; the
// notice is sent in the change's own transaction.
SqlText timersNoticeSql() {
    // The payload is this process's mark from TimersNoticeOfThisDesk, the same for every notice it
    // sends.
    SqlText sql("select pg_notify(");
    sql.value(TdmDBFunction::TimersChannel) << ", ";
    sql.value(TdmDBFunction::TimersNoticeOfThisDesk()) << ")";
    return sql;
}

// Desks that send notices learn of one stored at another desk; sent in the notice's own transaction.
SqlText noticesNoticeSql() {
    // The same mark as the timers notice, sent on the notices channel instead.
    SqlText sql("select pg_notify(");
    sql.value(TdmDBFunction::NoticesChannel) << ", ";
    sql.value(TdmDBFunction::TimersNoticeOfThisDesk()) << ")";
    return sql;
}

// Notices stored are told to this desk's sender as their transaction ends; aStored is passed on.
bool toldToSender(bool aStored) {
    if (aStored) Q_EMIT dmDataBase->NoticesStored();
    return aStored;
}

// Also when it failed: part of a batch may have been stored.
bool rosterEdited(bool aStored) {
    Q_EMIT dmDataBase->RosterChanged();
    return aStored;
}

// Statements storing notices as one transaction, the other desks told on a server.
bool storeNotices(const std::vector<SqlText>& aStatements) {
    // On the file no other desk listens, so the pg_notify is added only on a server, as the
    // transaction's last statement.
    return toldToSender(dmDataBase->ProcessTransaction([&] {
        for (const SqlText& sql : aStatements)
            execIn(sql);
        if (dmDataBase->ADOConnection->IsServer()) execIn(noticesNoticeSql());
    }));
}

// A change of the timers on the server as one group with the other desks' notice: one round trip.
// False when it failed (told); the group's results otherwise.
bool storeTimersChange(std::vector<SqlText> aChange, DbGroupResult& oResult) {
    // Appended last, so the notice is part of the same transaction and goes out only if the change
    // commits.
    aChange.push_back(timersNoticeSql());
    dmDataBase->ProcessBatch([&](TdmDataBase::Failures& failures) {
        // One group is sent, so front() is its result.
        oResult = std::move(dmDataBase->RunGroups({aChange}, failures).front());
    });
    // A group that gave no rows is taken as not stored.
    return !oResult.error && !oResult.rows.empty();
}

// What a desk numbers as the highest number so far plus one.
enum class Numbered { TimersOfDay = 1, PaymentsOfMonth = 2, Roster = 3, Refunds = 4 };

// On a server, the first statement of a transaction that numbers aWhat (of the day or month aKey):
// the desks take such a number one after another, each seeing the one before stored, so no two
// take the same one and none has to try again. Held to the end of the transaction. (The file has
// one writer at a time anyway.)
SqlText numberLockSql(Numbered aWhat, const QString& aKey) {
    // Two keys: the class plus the kind's number (Roster gives the class plus 3), and a hash of
    // the day, month or table name, so two months number their payments without waiting on each
    // other.
    SqlText sql("select pg_advisory_xact_lock(");
    sql << QString::number(NumberLockClass + int(aWhat)) << ", hashtext(";
    sql.value(aKey) << "))";
    return sql;
}

// Every desk of the student's works on it one after another: a payment and a cancel at two desks
// at once end as one after the other would. (The file has one writer at a time anyway.)
SqlText lockStudentSql(const QString& aNo) {
    SqlText sql("select PS_SEQ from TB_PaymentSet where PS_SEQ = ");
    // The row lock is held to the end of the transaction; a second desk's lock on the same student
    // waits until then.
    sql.number(aNo) << " for update";
    return sql;
}

void lockStudent(const QString& aNo) {
    // Only a server takes row locks; on the file the transaction alone orders the desks.
    if (!dmDataBase->ADOConnection->IsServer()) return;
    TADOQuery query(dmDataBase->ADOConnection);
    openIn(query, lockStudentSql(aNo));
}

// Inside a transaction: the month's next number, the row, the last paid month and day.
void storePayment(const QString& aMonth, const QString& aNo, const QString& aPayAmt, const QDate& aToday) {
    // The lock comes first, so the month's number and the last paid fields are read only after
    // another desk's work on this student has ended.
    lockStudent(aNo);
    TADOQuery query(dmDataBase->ADOConnection);
    openIn(query, nextMonthPaymentSeqSql(aMonth));
    // A month whose highest MP_SEQ is 7 gives "8"; numbers run per month, not per student.
    const QString seq = numberAfter(query, QStringLiteral("MP_SEQ"));
    execIn(insertMonthPaymentSql(aMonth, seq, aNo, DayText(aToday), QStringLiteral("1"), aPayAmt));
    // The last paid month and day come from aToday, not from aMonth.
    execIn(updatePaymentSetTextSql(aNo, QStringLiteral("PS_LASTPAYMONTH"), MonthText(aToday)));
    execIn(updatePaymentSetTextSql(aNo, QStringLiteral("PS_LASTPAYDAY"), DayText(aToday)));
    execIn(Notices::PaymentSql(aMonth, seq, Clock::now())); // notice
    execIn(Notices::WithdrawUnpaidSql(aNo, aMonth, aToday));
    // The pg_notify is the last statement, so it goes out only with the payment.
    if (dmDataBase->ADOConnection->IsServer()) execIn(noticesNoticeSql());
}

// Inside a transaction: the newest payment goes, the last paid month and day roll back; false when
// there is none.
bool cancelPayment(const QString& aNo) {
    lockStudent(aNo);
    TADOQuery query(dmDataBase->ADOConnection);
    QString month, seq, payDay;
    // After the delete the same query is read again, so the row it now gives first is the payment
    // before the one removed.
    openIn(query, lastMonthPaymentSql(aNo));
    if (!readLastMonthPayment(query, month, seq, payDay)) return false;
    execIn(deleteMonthPaymentSql(month, seq));
    execIn(Notices::WithdrawPaymentSql(month, seq, dmDataBase->ADOConnection->IsServer())); // notice
    openIn(query, lastMonthPaymentSql(aNo));
    // Its result is ignored on purpose: with no earlier payment the cleared texts store an empty
    // last paid month and day.
    readLastMonthPayment(query, month, seq, payDay);
    execIn(updatePaymentSetTextSql(aNo, QStringLiteral("PS_LASTPAYMONTH"), month));
    execIn(updatePaymentSetTextSql(aNo, QStringLiteral("PS_LASTPAYDAY"), payDay));
    return true;
}

// A payment on the server as one group, sent with the others: the number is taken by the insert
// itself, so nothing waits for an answer in between.
std::vector<SqlText> serverPaymentGroup(const QString& aMonth, const QString& aNo, const QString& aPayAmt,
                                        const QDate& aToday) {
    // The number comes from the same statement: with no rows for the month, coalesce gives 0 + 1 =
    // 1; with the highest at 7, it gives 8.
    SqlText insert("Insert Into TB_MonthPaymentList (MP_MONTH, MP_SEQ, PS_SEQ, MP_PAYDAY, MP_STATE, MP_AMT) "
                   "select ");
    insert.value(aMonth) << ", coalesce(max(MP_SEQ), 0) + 1, ";
    insert.number(aNo) << ", ";
    insert.value(DayText(aToday)) << ", 1, ";
    insert.number(aPayAmt) << " from TB_MonthPaymentList where MP_MONTH = ";
    insert.value(aMonth);
    SqlText update("Update TB_PaymentSet set PS_LASTPAYMONTH = ");
    update.value(MonthText(aToday)) << ", PS_LASTPAYDAY = ";
    update.value(DayText(aToday)) << " Where PS_SEQ = ";
    update.number(aNo);
    // The order matters: the student's lock and the month's number lock come before the insert, so
    // the insert's max is taken only while both are held.
    return {lockStudentSql(aNo),
            numberLockSql(Numbered::PaymentsOfMonth, aMonth),
            insert,
            update,
            Notices::StudentsNewestPaymentSql(aMonth, aNo, Clock::now()), // notice
            Notices::WithdrawUnpaidSql(aNo, aMonth, aToday),
            noticesNoticeSql()};
}

// A cancel on the server as one group: the newest payment goes and the one before it (read before
// the delete) becomes the last paid; its one row counts the payments removed (0 or 1).
std::vector<SqlText> serverCancelGroup(const QString& aNo) {
    // With " offset 1" the part reads "limit 1 offset 1", the second newest payment.
    const auto newest = [&](const char* columns, const char* offset) {
        SqlText part("select ");
        part << columns << " from TB_MonthPaymentList where PS_SEQ = ";
        part.number(aNo) << " order by MP_MONTH desc, MP_SEQ desc limit 1" << offset;
        return part;
    };
    // Every part of one statement sees the same snapshot, so before still sees the newest row and
    // its offset 1 skips it, even though gone deletes that row.
    SqlText cancel("with newest as (");
    cancel << newest("MP_MONTH, MP_SEQ", "") << "), gone as (delete from TB_MonthPaymentList p using newest "
           << "where p.MP_MONTH = newest.MP_MONTH and p.MP_SEQ = newest.MP_SEQ returning 1), before as ("
           << newest("MP_MONTH, MP_PAYDAY", " offset 1") << "), rolled as (update TB_PaymentSet set "
           << "PS_LASTPAYMONTH = coalesce((select MP_MONTH from before), ''), "
           << "PS_LASTPAYDAY = coalesce((select MP_PAYDAY from before), '') where PS_SEQ = ";
    cancel.number(aNo) << " and exists (select 1 from gone) returning 1) select count(*) from gone";
    // The cancel's single row is the group's last result, which LastMonthPaymentCancels reads as
    // the count removed.
    return {lockStudentSql(aNo), Notices::WithdrawStudentsNewestPaymentSql(aNo), cancel}; // notice
}

// On a server: statements as one transaction in one round trip; whether it was stored (a failure
// told).
bool storedAsOneGroup(const std::vector<SqlText>& aGroup) {
    bool stored = false;
    dmDataBase->ProcessBatch([&](TdmDataBase::Failures& failures) {
        // Only the error is read; rows are not looked at.
        stored = !dmDataBase->RunGroups({aGroup}, failures).front().error;
    });
    return stored;
}

// The tuition one read gave as digits (0 for none); empty when the read failed (noted).
QString amountFrom(const DbGroupResult& aRead, TdmDataBase::Failures& oFailures) {
    if (aRead.error) return QString();
    const DbRows& rows = aRead.rows.front();
    for (int c = 0; c < rows.columns.size(); ++c) {
        // The column is found case-insensitively; a read that gives no row means no roster entry
        // and gives "0".
        if (rows.columns.at(c).compare(PaymentAmountColumn, Qt::CaseInsensitive) != 0) continue;
        if (rows.rowCount == 0) return QStringLiteral("0");
        return amountText(TField(rows.text(size_t(c)), rows.isNull(size_t(c))));
    }
    // A read without PS_AMT is recorded as a failure and gives an empty text, which MonthPayments
    // leaves as Failed.
    oFailures.read(EDatabaseError(QStringLiteral("no such column: ") + PaymentAmountColumn));
    return QString();
}
} // namespace

const QString& TdmDBFunction::TimersNoticeOfThisDesk() {
    // Made once per process from a 64-bit random number written in base 36; each later call
    // returns the same text.
    static const QString mark = QString::number(QRandomGenerator::system()->generate64(), 36);
    return mark;
}

// On the server the number is taken by the insert itself: the next one free that day, aNo at the
// least.
bool TdmDBFunction::StoreTimerEvent(const QString& aDate, int& aNo, const QString& aName,
                                    const QString& aStartTime, const QString& aEndTime) {
    // On the file aNo is stored as given and left unchanged.
    if (!dmDataBase->ADOConnection->IsServer())
        return storeNotices({insertTimerEventSql(aDate, QString::number(aNo), aName, aStartTime, aEndTime),
                             Notices::TimerSql(Notices::Arrival, aDate, QString::number(aNo), Clock::now())});
    SqlText insert(
        "Insert Into TB_TimerEvent (TE_DATE, TE_Seq, TE_NAME, TE_STARTTIME, TE_ENDTIME, TE_ENABLE) "
        "select ");
    // greatest(aNo, max + 1): asking for 5 when 7 is the highest gives 8, while asking for 10
    // gives 10.
    insert.value(aDate) << ", greatest(";
    insert.value(aNo) << ", coalesce(max(TE_Seq), 0) + 1), ";
    insert.value(aName) << ", ";
    insert.value(aStartTime) << ", ";
    insert.value(aEndTime) << ", 1 from TB_TimerEvent where TE_DATE = ";
    insert.value(aDate) << " returning TE_Seq";
    const SqlText arrival =
        Notices::NewTimerSql(Notices::Arrival, aDate, aName, aStartTime, Clock::now()); // notice
    DbGroupResult stored;
    // Sent as lock, insert, arrival notice and notices notice, with the timers notice appended
    // last; the insert's returning row is therefore result 1.
    if (!toldToSender(storeTimersChange(
            {numberLockSql(Numbered::TimersOfDay, aDate), insert, arrival, noticesNoticeSql()}, stored)))
        return false;
    const DbRows& number = stored.rows.at(1);
    // aNo is changed only when the insert returned its number.
    if (number.rowCount > 0) aNo = QString::fromUtf8(number.text(0)).toInt();
    return true;
}

bool TdmDBFunction::CancelTimerEvent(const QString& aDate, const QString& aNo) {
    // On the file the cancel sends no pg_notify, as no other desk listens.
    if (!dmDataBase->ADOConnection->IsServer())
        return exec(updateTimerEventEnableSql(aDate, aNo, QStringLiteral("0")));
    DbGroupResult cancelled;
    return storeTimersChange({updateTimerEventEnableSql(aDate, aNo, QStringLiteral("0"))}, cancelled);
}

// 1 when an active student of that exact name exists, 0 when none does, -1 when the read failed.
int TdmDBFunction::ExistPaymentSetName(const QString& aName) {
    SqlText sql("select * from TB_PaymentSet ");
    sql << " where PS_STATE = 1 "
        << " AND PS_NAME = ";
    sql.value(aName) << " ";
    return existsResult(sql);
}

SqlText TdmDBFunction::ExistNonPaymentSql() {
    SqlText sql("select * from TB_PaymentSet ");
    sql << " where PS_STATE = 1  ";
    // Unpaid is judged against Clock::today(), so the same roster can give a different list on
    // another day.
    PaymentRule::appendUnpaidCondition(sql, Clock::today());
    sql << " order by PS_DAY,PS_NAME";
    return sql;
}

int TdmDBFunction::ExistNonPayment(QStringList* oNames) {
    const QString nameColumn = QStringLiteral("PS_NAME");
    QStringList names;
    TADOQuery query(dmDataBase->ADOConnection);
    const bool read = dmDataBase->OpenRead(query, ExistNonPaymentSql(), {nameColumn});
    // After a failed read the loop never runs and the names stay empty.
    const int name = read ? query.FieldIndex(nameColumn) : -1;
    for (int row = 0; read && row < query.RecordCount(); ++row, query.Next())
        names << query.Field(name).AsString();
    // oNames may be null; when it is not, it is overwritten, with an empty list on failure.
    if (oNames) *oNames = names;
    return !read ? -1 : names.isEmpty() ? 0 : 1;
}

bool TdmDBFunction::UpdatePaymentSetNumber(const QString& aNo, const QString& aField, const QString& aValue) {
    // rosterEdited signals even a failed update, then passes its result on.
    return rosterEdited(exec(updatePaymentSetNumberSql(aNo, aField, aValue)));
}

bool TdmDBFunction::UpdatePaymentSetText(const QString& aNo, const QString& aField, const QString& aValue) {
    return rosterEdited(exec(updatePaymentSetTextSql(aNo, aField, aValue)));
}

// On the file each student's read and payment in turn, as one at a time would send them; on a
// server every read at once, then every payment at once.
TdmDataBase::Batch<TdmDBFunction::PaymentResults>
TdmDBFunction::MonthPayments(const QString& aMonth, const QStringList& aNos, const QDate& aToday) {
    // Every student starts as Failed and becomes Stored or Unfit only once it is known.
    auto results = std::make_shared<PaymentResults>(size_t(aNos.size()), PaymentResult::Failed);
    const bool server = dmDataBase->ADOConnection->IsServer();
    return {results, [results, server, aMonth, aNos, aToday](TdmDataBase::Failures& failures) {
                const auto amountOf = [&](const DbGroupResult& aRead, size_t i) {
                    const QString amount = amountFrom(aRead, failures);
                    // An amount that reads but cannot be stored, such as "-5", "12.5" or
                    // 3000000000, marks the student Unfit and gives an empty text, so no payment
                    // is made for them.
                    if (!amount.isEmpty() && !IsStorableNumber(amount)) (*results)[i] = PaymentResult::Unfit;
                    return (*results)[i] == PaymentResult::Unfit ? QString() : amount;
                };
                const auto tellSender = [&results] {
                    // The sender is told once per batch when at least one payment was stored.
                    toldToSender(std::count(results->begin(), results->end(), PaymentResult::Stored) > 0);
                };
                if (!server) {
                    for (qsizetype i = 0; i < aNos.size(); ++i) {
                        const auto read =
                            dmDataBase->RunGroups({{paymentAmountSql(aNos[i])}}, failures, true);
                        const QString amount = amountOf(read.front(), size_t(i));
                        // An empty amount, from a failed read or an Unfit student, skips the
                        // payment; each payment is its own transaction, so one failure leaves the
                        // others stored.
                        if (!amount.isEmpty() &&
                            dmDataBase->RunTransaction([&] { storePayment(aMonth, aNos[i], amount, aToday); },
                                                       failures))
                            (*results)[size_t(i)] = PaymentResult::Stored;
                    }
                    return tellSender();
                }
                std::vector<std::vector<SqlText>> reads, payments;
                for (const QString& no : aNos)
                    reads.push_back({paymentAmountSql(no)});
                const std::vector<DbGroupResult> amounts = dmDataBase->RunGroups(reads, failures, true);
                // paid maps each payment group back to its student: for students A, B and C with B
                // Unfit, groups go for A and C, paid is {0, 2}, and stored[1] sets results[2].
                std::vector<size_t> paid;
                for (size_t i = 0; i < amounts.size(); ++i) {
                    const QString amount = amountOf(amounts[i], i);
                    if (amount.isEmpty()) continue;
                    payments.push_back(serverPaymentGroup(aMonth, aNos[qsizetype(i)], amount, aToday));
                    paid.push_back(i);
                }
                const std::vector<DbGroupResult> stored = dmDataBase->RunGroups(payments, failures);
                for (size_t p = 0; p < paid.size(); ++p)
                    if (!stored[p].error) (*results)[paid[p]] = PaymentResult::Stored;
                tellSender();
            }};
}

TdmDataBase::Batch<TdmDBFunction::CancelResults>
TdmDBFunction::LastMonthPaymentCancels(const QStringList& aNos) {
    // Failed stays only where a transaction or group failed.
    auto results = std::make_shared<CancelResults>(size_t(aNos.size()), CancelResult::Failed);
    const bool server = dmDataBase->ADOConnection->IsServer();
    return {results, [results, server, aNos](TdmDataBase::Failures& failures) {
                if (!server) {
                    for (qsizetype i = 0; i < aNos.size(); ++i) {
                        bool found = false;
                        if (dmDataBase->RunTransaction([&] { found = cancelPayment(aNos[i]); }, failures))
                            (*results)[size_t(i)] = found ? CancelResult::Cancelled : CancelResult::NoPayment;
                    }
                    return;
                }
                std::vector<std::vector<SqlText>> cancels;
                for (const QString& no : aNos)
                    cancels.push_back(serverCancelGroup(no));
                const std::vector<DbGroupResult> done = dmDataBase->RunGroups(cancels, failures);
                for (size_t i = 0; i < done.size(); ++i) {
                    if (done[i].error) continue;
                    const DbRows& removed = done[i].rows.back();
                    // The count comes back as text, so "0" means nothing was removed.
                    const bool found = removed.rowCount > 0 && removed.text(0) != "0";
                    (*results)[i] = found ? CancelResult::Cancelled : CancelResult::NoPayment;
                }
            }};
}

namespace {

// Groups of statements as one batch, each its own transaction.
TdmDataBase::Batch<TdmDBFunction::GroupResults> groupsBatch(std::vector<std::vector<SqlText>> aGroups) {
    // A failed group shows only in its own result; the others are still sent.
    auto results = std::make_shared<TdmDBFunction::GroupResults>();
    return {results, [results, groups = std::move(aGroups)](TdmDataBase::Failures& failures) {
                *results = dmDataBase->RunGroups(groups, failures);
            }};
}

} // namespace

TdmDataBase::Batch<TdmDBFunction::GroupResults>
TdmDBFunction::PaymentSetNumberUpdates(const QStringList& aNos, const QString& aField,
                                       const QString& aValue) {
    std::vector<std::vector<SqlText>> updates;
    for (const QString& no : aNos)
        updates.push_back({updatePaymentSetNumberSql(no, aField, aValue)});
    TdmDataBase::Batch<GroupResults> batch = groupsBatch(std::move(updates));
    return {batch.result, [work = std::move(batch.work)](TdmDataBase::Failures& failures) {
                work(failures);
                // The roster is signalled once after the whole batch, whatever the groups'
                // results.
                rosterEdited(true);
            }};
}

TdmDataBase::Batch<TdmDBFunction::GroupResults>
TdmDBFunction::MonthPaymentDeletes(const QList<QPair<QString, QString>>& aPayments) {
    std::vector<std::vector<SqlText>> deletes;
    const bool server = dmDataBase->ADOConnection->IsServer();
    for (const auto& [month, seq] : aPayments)
        deletes.push_back(
            {deleteMonthPaymentSql(month, seq), Notices::WithdrawPaymentSql(month, seq, server)});
    return groupsBatch(std::move(deletes));
}

TdmDataBase::Batch<TdmDBFunction::GroupResults> TdmDBFunction::ClassEndNotices(const QString& aDate,
                                                                               int aNo) {
    std::vector<SqlText> notices{
        Notices::TimerSql(Notices::ClassEnd, aDate, QString::number(aNo), Clock::now())};
    // The pg_notify is added only on a server, last in the same group.
    if (dmDataBase->ADOConnection->IsServer()) notices.push_back(noticesNoticeSql());
    auto results = std::make_shared<GroupResults>();
    return {results, [results, notices](TdmDataBase::Failures& failures) {
                *results = dmDataBase->RunGroups({notices}, failures);
                // The sender is told only when the group was stored.
                toldToSender(!results->front().error);
            }};
}

bool TdmDBFunction::StoreTestNotice(const QString& aPhone) {
    return storeNotices({Notices::TestSql(aPhone, Clock::now())});
}

bool TdmDBFunction::ResendNotices(const QStringList& aEventIds) {
    // An empty list stores nothing and counts as success.
    return aEventIds.isEmpty() || storeNotices({Notices::ResendSql(aEventIds, Clock::now())});
}

bool TdmDBFunction::AddPaymentSet(const QString& aName, const QString& aDay, const QString& aPayAmt,
                                  const QString& aPhone1, const QString& aPhone2) {
    if (dmDataBase->ADOConnection->IsServer()) {
        // The new number is max plus one, taken by the insert itself; the Roster lock keyed by the
        // table name keeps two desks from taking the same one.
        SqlText insert(
            "Insert Into TB_PaymentSet (PS_SEQ, PS_NAME, PS_PHONENUM1, PS_PHONENUM2, PS_DAY, PS_AMT, "
            "PS_STATE) select coalesce(max(PS_SEQ), 0) + 1, ");
        insert.value(aName) << ", ";
        insert.value(aPhone1) << ", ";
        insert.value(aPhone2) << ", ";
        insert.number(aDay) << ", ";
        insert.number(aPayAmt) << ", 1 from TB_PaymentSet";
        return rosterEdited(
            storedAsOneGroup({numberLockSql(Numbered::Roster, QStringLiteral("TB_PaymentSet")), insert}));
    }
    // On the file the highest PS_SEQ is read and the row inserted in one transaction; the roster
    // is signalled either way.
    return rosterEdited(dmDataBase->ProcessTransaction([&] {
        TADOQuery query(dmDataBase->ADOConnection);
        openIn(query, nextPaymentSetSeqSql());
        execIn(insertPaymentSetSql(numberAfter(query, QStringLiteral("PS_SEQ")), aName, aDay, aPayAmt,
                                   aPhone1, aPhone2));
    }));
}

bool TdmDBFunction::ReadOpenPayments(const QString& aNo, int aDefaultLessons, QList<OpenPayment>& oPayments) {
    oPayments.clear();
    TADOQuery query(dmDataBase->ADOConnection);
    if (!dmDataBase->OpenRead(query, Refunds::OpenPaymentsSql(aNo))) return false;
    for (query.First(); !query.Eof(); query.Next()) {
        OpenPayment payment;
        payment.month = query.FieldByName(QStringLiteral("MP_MONTH")).AsString();
        payment.seq = query.FieldByName(QStringLiteral("MP_SEQ")).AsString();
        payment.paid.month = payment.month;
        payment.paid.payDay = query.FieldByName(QStringLiteral("PS_DAY")).AsInteger();
        // The paid amount is read as a 64-bit integer without checking that it is whole.
        payment.paid.paid = query.FieldByName(QStringLiteral("MP_AMT")).AsLargeInt();
        payment.paid.paidOn = QDate::fromString(query.FieldByName(QStringLiteral("MP_PAYDAY")).AsString(),
                                                QStringLiteral("yyyyMMdd"));
        const TField& lessons = query.FieldByName(QStringLiteral("PS_LESSONS"));
        // A null PS_LESSONS falls back to the settings' lessons per period passed in.
        payment.paid.lessonsScheduled = lessons.IsNull() ? aDefaultLessons : lessons.AsInteger();
        oPayments << payment;
    }
    return true;
}

int TdmDBFunction::LessonsHeld(const QString& aName, const QDate& aFrom, const QDate& aBefore) {
    TADOQuery query(dmDataBase->ADOConnection);
    // A failed read and a read with no row both give -1, so -1 means the count is unknown, never
    // zero lessons.
    if (!dmDataBase->OpenRead(query, Refunds::LessonsHeldSql(aName, aFrom, aBefore)) ||
        query.RecordCount() == 0)
        return -1;
    return query.FieldByName(QStringLiteral("LESSONS_HELD")).AsInteger();
}

TdmDBFunction::RefundResult
TdmDBFunction::StoreRefunds(const QString& aNo, const QList<Refunds::Record>& aRecords, QString& oMessage) {
    QStringList months;
    for (const Refunds::Record& record : aRecords) {
        // Every record is checked before anything is written; the first problem found is returned
        // with its message, and nothing is stored.
        oMessage = RefundRule::problemOf(record.paid, record.noticeDay);
        if (!oMessage.isEmpty()) return RefundResult::Unfit;
        months << record.month;
    }
    // No records: nothing is written and oMessage is left as it was.
    if (aRecords.isEmpty()) return RefundResult::Stored;
    RefundResult result = RefundResult::Failed;
    const bool done = dmDataBase->ProcessTransaction([&] {
        // Two desks refunding the student at once: the second sees the first's refund here.
        lockStudent(aNo);
        TADOQuery query(dmDataBase->ADOConnection);
        openIn(query, Refunds::RecordedSql(aNo, months));
        if (query.RecordCount() > 0) {
            // The day the earlier refund was recorded is returned in oMessage, and the lambda ends
            // without writing.
            oMessage = query.FieldByName(QStringLiteral("RF_RECORDED")).AsString();
            result = RefundResult::AlreadyRecorded;
            return;
        }
        if (dmDataBase->ADOConnection->IsServer())
            openIn(query, numberLockSql(Numbered::Refunds, QStringLiteral("TB_Refund")));
        openIn(query, Refunds::NextSeqSql());
        // Numbers are consecutive across the records: with 11 the highest, three records get 12,
        // 13 and 14.
        qint64 seq = numberAfter(query, QStringLiteral("RF_SEQ")).toLongLong();
        for (const Refunds::Record& record : aRecords)
            execIn(Refunds::InsertSql(QString::number(seq++), aNo, record, Clock::now()));
        result = RefundResult::Stored;
    });
    // A failed transaction gives Failed whatever result was set inside it, AlreadyRecorded
    // included.
    return done ? result : RefundResult::Failed;
}
