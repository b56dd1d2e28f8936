/*
 * Keeps the running class timers as owned entries in FEntries and mirrors each one as a grid row
 * whose hidden key column holds the timer number. A timer added here is stored first. On a server,
 * a failed store lists it under a negative number, and if the connection is lost it is also queued
 * in FAway; StoreAwayTimers writes that queue once the server is back and renumbers the entry
 * through its serial. Countdown marks due timers, RaiseDue hands them over and removes them, and
 * TakeServerTimers rereads the server's running timers when the database's news counter has moved.
 * The busy flags make TakeServerTimers retry later, and DeleteAlaramState waits out a countdown
 * pass.
 */
#include "uTimerList.h"

#include "data/StoredForms.h"
#include "data/uDBFunction.h"
#include "data/uDataBase.h"
#include "db/SqlText.h"
#include "grid/GridRows.h"
#include "grid/PendingEvents.h"
#include "grid/TAdvStringGrid.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace {

// The columns a running timer is read from; a table without one of them lists no timer.
const QStringList RunningTimerColumns{QStringLiteral("TE_DATE"), QStringLiteral("TE_Seq"),
                                      QStringLiteral("TE_NAME"), QStringLiteral("TE_STARTTIME"),
                                      QStringLiteral("TE_ENDTIME")};
constexpr int TimerColumnName = 0;
constexpr int TimerColumnStart = 1;
constexpr int TimerColumnEnd = 2;
constexpr int TimerColumnLeft = 3;
constexpr int TimerColumnCancel = 4;
constexpr int TimerColumnKey = TTimerList::KeyColumn;
// A timer in its last minutes is coloured, so the desk sees who is about to leave.
constexpr qint64 EndingSeconds = 5 * 60;
const QColor EndingColor(0xff, 0xd5, 0x9e);

QString clockText(const QDateTime& time) {
    return time.toString(QStringLiteral("HH:mm"));
}

// The time-of-day part of what is left, whole seconds cut off: a day and an hour shows as one hour.
QString remainingText(const QDateTime& end, const QDateTime& now) {
    // Example: an end 90002.9 s ahead gives 90002 s, and 90002 % 86400 = 3602, shown as
    // "01:00:02"; an end already past clamps to 0, shown as "00:00:00".
    const qint64 seconds = qMax<qint64>(0, now.msecsTo(end) / 1000) % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// "yyyymmddhhnnss" read by position; invalid when the text is not such a stamp.
QDateTime parseStamp(const QString& text) {
    // The length and digit check keeps mid/toInt off short text; digits naming month 13 or hour 25
    // still give an invalid QDate or QTime, hence an invalid QDateTime, which AddTimerOfRow
    // rejects.
    if (text.size() != 14 || !IsNumeric(text)) return QDateTime();
    const auto part = [&text](int from, int length) { return text.mid(from, length).toInt(); };
    return QDateTime(QDate(part(0, 4), part(4, 2), part(6, 2)), QTime(part(8, 2), part(10, 2), part(12, 2)));
}

} // namespace

TTimerList::TTimerList(TAdvStringGrid* aGrid, QObject* parent)
    : QObject(parent)
    , sg_list(aGrid) {}

void TTimerList::Reset() {
    FEntries.clear();
    FAway.clear();
    L_nTimerNo = 0;
    // Numbering restarts at 0 until TakeNextSeqNo moves it on to today's highest stored number.
    InitStringGrid(sg_list, TimerColumnKey, 2, false);
}

void TTimerList::Clear() {
    while (!FEntries.empty())
        FEntries.pop_back();
    runningChanged();
}

void TTimerList::runningChanged() {
    Q_EMIT RunningChanged(!FEntries.empty());
}

std::vector<SqlText> TTimerList::StartReads(const QDateTime& aNow) {
    return {NextSeqNoSql(), RunningTimersSql(aNow)};
}

SqlText TTimerList::NextSeqNoSql() {
    SqlText sql("select Max(TE_Seq) as TE_Seq from TB_TimerEvent ");
    sql << " where TE_DATE = ";
    // Uses the clock's own day rather than a time given by the caller.
    sql.value(DayText(Clock::today())) << " ";
    return sql;
}

int TTimerList::GetNextSeqNo() {
    // A failed read or no row gives 0, so numbering then starts at 1.
    if (!dmDataBase->OpenQuery(*dmDataBase->ADOTempQuery, NextSeqNoSql()) ||
        dmDataBase->ADOTempQuery->RecordCount() == 0)
        return 0;
    return dmDataBase->ADOTempQuery->FieldByName(QStringLiteral("TE_Seq")).AsInteger();
}

SqlText TTimerList::RunningTimersSql(const QDateTime& aNow) {
    SqlText sql("select * from TB_TimerEvent ");
    sql << " where TE_DATE = ";
    sql.value(DayText(aNow.date())) << " "
                                    << " AND TE_ENABLE = 1 "
                                    << " AND TE_ENDTIME > ";
    // Only enabled timers of aNow's day that have not ended are read; a timer set before midnight
    // is stored under its start day and so is not found by this read afterwards.
    sql.value(StampText(aNow)) << " "
                               << " order by TE_Seq";
    return sql;
}

void TTimerList::Add(const QString& aName, qint64 aMinutes) {
    auto record = std::make_unique<TAlaramState>();
    record->SetName(aName);
    record->SetStartTime(Clock::now());
    record->SetEndTime(Clock::now().addSecs(aMinutes * 60));
    record->SetDay(DayText(record->StartTime().date()));
    record->SetAlarmSound(0);
    // another desk on the same server may have taken the number meanwhile: the next free one
    int no = L_nTimerNo + 1;
    const bool stored = TdmDBFunction::StoreTimerEvent(
        record->Day(), no, aName, StampText(record->StartTime()), StampText(record->EndTime()));
    const bool server = dmDataBase->ADOConnection->IsServer();
    // Example on a server: with L_nTimerNo 7, a failed store leaves the counter at 7 and lists the
    // timer as -1, then -2 for the next such one. On a local file the number is taken whether or
    // not the store succeeded.
    if (stored || !server)
        L_nTimerNo = no;
    else
        no = --L_nAwayNo; // the number the server gives it later may be any other desk's now
    record->SetNo(no);
    if (HasTimer(QString::number(no))) return; // listed already by the server's news of it
    // The reference is taken before the move; the record stays where it is inside its unique_ptr
    // in FEntries, so it is still valid for keepForServer.
    const TAlaramState& shown = *record;
    const int serial = listed(std::move(record), stored);
    // A failed store while the connection is not Lost() is not queued, so that timer stays on this
    // desk only.
    if (!stored && server && dmDataBase->ADOConnection->Lost()) keepForServer(serial, shown);
    runningChanged();
}

int TTimerList::listed(std::unique_ptr<TAlaramState> aRecord, bool aStored) {
    const TAlaramState& shown = *aRecord;
    // L_nLastSerial is never reset, so serials stay unique for the object's life and start at 1.
    FEntries.push_back({QString::number(shown.No()), std::move(aRecord), aStored, ++L_nLastSerial});
    AddStringGrid(shown);
    return L_nLastSerial;
}

TTimerEntry* TTimerList::entryOf(int aSerial) {
    for (TTimerEntry& entry : FEntries)
        if (entry.serial == aSerial) return &entry;
    return nullptr;
}

TTimerList::TAwayTimer* TTimerList::awayTimer(int aSerial) {
    for (TAwayTimer& away : FAway)
        if (away.serial == aSerial) return &away;
    return nullptr;
}

void TTimerList::keepForServer(int aSerial, const TAlaramState& aRecord) {
    FAway.push_back({aSerial, aRecord.Day(), aRecord.Name(), StampText(aRecord.StartTime()),
                     StampText(aRecord.EndTime())});
    // Only the first queued timer asks for the callback; while StoreAwayTimers runs, it asks again
    // at its end if any remain.
    if (FAway.size() == 1 && !L_bStoringAway) askToStoreWhenBack();
}

void TTimerList::askToStoreWhenBack() {
    // The QPointer stops the callback from reaching a list destroyed before the server returns.
    dmDataBase->WhenServerBack([list = QPointer<TTimerList>(this)] {
        if (list) list->StoreAwayTimers();
    });
}

// Runs before any other statement of this desk once the server is back, so each takes the next
// number free then. The server's news waits meanwhile: it would list them a second time.
void TTimerList::StoreAwayTimers() {
    L_bStoringAway = true;
    while (!FAway.empty()) {
        const TAwayTimer away = FAway.front(); // the list may grow while the statement waits
        if (away.cancelled) {
            // Cancelled before it could be stored: it is dropped and never written.
            FAway.erase(FAway.begin());
            continue;
        }
        int no = L_nTimerNo + 1;
        // A failure with the connection lost again keeps this timer and the rest queued, and a new
        // callback is asked for below; any other failure drops it, leaving it only here under its
        // negative number.
        if (!TdmDBFunction::StoreTimerEvent(away.day, no, away.name, away.startTime, away.endTime)) {
            if (!dmDataBase->ADOConnection->Lost()) FAway.erase(FAway.begin()); // kept here only
            break;
        }
        L_nTimerNo = qMax(L_nTimerNo, no);
        // Looked up again after the store, because Cancel may have set the flag while the
        // statement waited; a timer stored but cancelled meanwhile is cancelled on the server
        // under the number it just got.
        const TAwayTimer* after = awayTimer(away.serial);
        const bool cancelled = !after || after->cancelled; // while it was being stored
        if (after) FAway.erase(FAway.begin());
        if (cancelled)
            TdmDBFunction::CancelTimerEvent(away.day, QString::number(no));
        else
            storedAs(away.serial, no);
    }
    L_bStoringAway = false;
    if (!FAway.empty()) askToStoreWhenBack();
}

// The entry, if still listed (its alarm may have been raised meanwhile), takes its stored number.
void TTimerList::storedAs(int aSerial, int aNo) {
    TTimerEntry* entry = entryOf(aSerial);
    if (!entry) return;
    // The row is found under the old negative key before the key changes, then rewritten so later
    // lookups by number find it.
    const int row = findGridRow(entry->key);
    entry->key = QString::number(aNo);
    entry->record->SetNo(aNo);
    entry->stored = true;
    if (row > 0) sg_list->SetCells(TimerColumnKey, row, entry->key);
}

// Lists the query's current row as a running timer, unless it is listed already; false for a
// damaged stamp, which cannot be counted down.
bool TTimerList::AddTimerOfRow(const TADOQuery& oQuery) {
    const QString key = oQuery.FieldByName(QStringLiteral("TE_Seq")).AsString();
    // A timer already listed returns true without reading its row, so rereads of the server's list
    // add only new timers.
    if (HasTimer(key)) return true;
    auto record = std::make_unique<TAlaramState>();
    record->SetName(oQuery.FieldByName(QStringLiteral("TE_NAME")).AsString());
    record->SetStartTime(parseStamp(oQuery.FieldByName(QStringLiteral("TE_STARTTIME")).AsString()));
    record->SetEndTime(parseStamp(oQuery.FieldByName(QStringLiteral("TE_ENDTIME")).AsString()));
    record->SetNo(oQuery.FieldByName(QStringLiteral("TE_Seq")).AsInteger());
    record->SetDay(oQuery.FieldByName(QStringLiteral("TE_DATE")).AsString());
    // The record is dropped unlisted; the caller learns of it only through false.
    if (!record->StartTime().isValid() || !record->EndTime().isValid()) return false;
    listed(std::move(record), true);
    return true;
}

bool TTimerList::LoadTimeEvent(const QDateTime& aNow, quint64 aNews) {
    TADOQuery& query = *dmDataBase->ADOTempQuery;
    // A failed read returns true without moving L_nNewsRead, so the server's next news is still
    // taken.
    if (!dmDataBase->OpenQuery(query, RunningTimersSql(aNow), RunningTimerColumns)) return true;
    // Marks the news this read covers, so TakeServerTimers skips news up to it.
    L_nNewsRead = aNews;
    query.First();
    PendingEvents::forEachStep(
        query.RecordCount(),
        [&](int) {
            AddTimerOfRow(query);
            query.Next();
        },
        [this] { return !L_bClose; });
    runningChanged();
    return true;
}

bool TTimerList::HasTimer(const QString& aNo) const {
    for (const TTimerEntry& entry : FEntries)
        if (entry.key == aNo) return true;
    return false;
}

// A timer already due stays: every desk raises its own alarm.
void TTimerList::TakeServerTimers() {
    if (L_bClose) return;
    // A countdown, a hand-over, a reread or a store of away timers under way, or the start's reads
    // held through HoldServerNews, delays the reread by SyncRetryMs rather than interleaving with
    // it.
    if (L_bSyncingTimers || L_bAlarmTimer || L_bRaisingAlarms || L_bStoringAway) {
        QTimer::singleShot(SyncRetryMs, this, &TTimerList::TakeServerTimers);
        return;
    }
    const quint64 news = dmDataBase->TimerNews();
    if (news <= L_nNewsRead) return;
    L_bSyncingTimers = true;
    const QDateTime now = Clock::now();
    TADOQuery query(dmDataBase->ADOConnection);
    const bool opened = dmDataBase->OpenQuery(query, RunningTimersSql(now), RunningTimerColumns);
    if (opened) {
        L_nSyncFailures = 0;
        // Example: failures 1 to 3 each retry after 2500 ms; the fourth resets the count and waits
        // for the next news.
        L_nNewsRead = news;
    } else if (++L_nSyncFailures <= SyncAttemptsAfterFailure)
        QTimer::singleShot(SyncAfterFailureMs, this, &TTimerList::TakeServerTimers);
    else
        L_nSyncFailures = 0; // the next news starts again
    if (opened && !L_bClose) {
        QStringList running;
        for (query.First(); !query.Eof(); query.Next()) {
            const QString key = query.FieldByName(QStringLiteral("TE_Seq")).AsString();
            running << key;
            AddTimerOfRow(query);
        }
        QStringList cancelled;
        // Only stored entries still counting down and not yet ended that the server no longer
        // lists count as cancelled elsewhere; negative-keyed and due entries stay.
        for (const TTimerEntry& entry : FEntries)
            if (entry.stored && entry.record->AlarmSound() == 0 && entry.record->EndTime() > now &&
                !running.contains(entry.key))
                cancelled << entry.key;
        for (const QString& key : cancelled) {
            DeleteStringGrid(key);
            DeleteAlaramState(key);
        }
        runningChanged();
    }
    L_bSyncingTimers = false;
}

void TTimerList::AddStringGrid(const TAlaramState& oAlaramState) {
    // The last row is reused when its key cell is empty, as DeleteStringGrid leaves it when the
    // list empties; otherwise a row is appended.
    int row = sg_list->RowCount() - 1;
    if (!sg_list->Cells(TimerColumnKey, row).isEmpty()) {
        sg_list->SetRowCount(sg_list->RowCount() + 1);
        row = sg_list->RowCount() - 1;
    }
    sg_list->SetCells(TimerColumnName, row, oAlaramState.Name());
    sg_list->SetCells(TimerColumnStart, row, clockText(oAlaramState.StartTime()));
    sg_list->SetCells(TimerColumnEnd, row, clockText(oAlaramState.EndTime()));
    sg_list->SetCells(TimerColumnLeft, row, remainingText(oAlaramState.EndTime(), Clock::now()));
    sg_list->AddButton(TimerColumnCancel, row, QStringLiteral("취소"));
    sg_list->SetCells(TimerColumnKey, row, QString::number(oAlaramState.No()));
    Q_EMIT TimerListed();
}

bool TTimerList::Countdown() {
    // Read by DeleteAlaramState and TakeServerTimers, which wait or retry while it is set.
    L_bAlarmTimer = true;
    bool due = false;
    // Walks from the newest entry, matching the rows bottom-up, so findGridRow, starting just
    // above the row found last, usually hits at its first look.
    for (auto entry = FEntries.rbegin(); entry != FEntries.rend(); ++entry) {
        TAlaramState& record = *entry->record;
        // Due or raised entries are skipped, so each timer falls due only once.
        if (record.AlarmSound() != 0) continue;
        const QDateTime now = Clock::now();
        if (now >= record.EndTime()) {
            record.SetAlarmSound(1);
            StringGridTimeRefresh(QString::number(record.No()), QStringLiteral("00:00:00"));
            due = true;
        } else {
            StringGridTimeRefresh(QString::number(record.No()), remainingText(record.EndTime(), now));
        }
        // Example: an end 299 s ahead, or one already past (negative seconds), colours the row.
        if (now.secsTo(record.EndTime()) <= EndingSeconds) MarkEnding(QString::number(record.No()));
    }
    L_bAlarmTimer = false;
    return due;
}

// The countdown looks the rows up from the last to the first, so the search starts just above the
// row found last and goes round; every key is listed once.
int TTimerList::findGridRow(const QString& aNo) const {
    const int rows = sg_list->RowCount() - 1;
    // Rows 1 to rows hold timers under the header. Example: 4 rows with L_nLastGridRow 3 are
    // searched in the order 2, 1, 4, 3; at 0 the search starts at 1.
    int row = qBound(1, L_nLastGridRow - 1, qMax(rows, 1));
    for (int looked = 0; looked < rows; ++looked) {
        if (sg_list->Cells(TimerColumnKey, row) == aNo) {
            L_nLastGridRow = row;
            return row;
        }
        row = row > 1 ? row - 1 : rows;
    }
    return -1;
}

void TTimerList::StringGridTimeRefresh(const QString& aNo, const QString& aRemindTime) {
    const int row = findGridRow(aNo);
    if (row > 0) sg_list->SetCells(TimerColumnLeft, row, aRemindTime);
}

void TTimerList::MarkEnding(const QString& aNo) {
    const int row = findGridRow(aNo);
    if (row > 0) sg_list->SetRowColor(row, EndingColor);
}

TTimerList::TRowTimer TTimerList::RowTimer(int aRow) const {
    const QString key = sg_list->Cells(TimerColumnKey, aRow);
    for (const TTimerEntry& entry : FEntries)
        if (entry.key == key)
            return {sg_list->Cells(TimerColumnName, aRow), key, entry.record->Day(), entry.serial};
    // A row with no entry, such as the blank one, gets serial 0, which no entry has, and today's
    // day.
    return {sg_list->Cells(TimerColumnName, aRow), key, DayText(Clock::today())};
}

// The entry may have been stored meanwhile under the server's number: its key now says which.
void TTimerList::Cancel(const TRowTimer& aTimer) {
    const TTimerEntry* entry = entryOf(aTimer.serial);
    const QString key = entry ? entry->key : aTimer.key;
    // An away timer is only flagged, and StoreAwayTimers then drops it or cancels it once stored.
    if (TAwayTimer* away = awayTimer(aTimer.serial))
        away->cancelled = true;
    else if (IsNumeric(key)) // below zero: never stored
        TdmDBFunction::CancelTimerEvent(aTimer.day, key);
    DeleteAlaramState(key);
    DeleteStringGrid(key);
}

void TTimerList::DeleteAlaramState(const QString& aNo) {
    // Waits, pumping events, while a countdown pass is marked running, so an entry is not erased
    // under Countdown's iteration; SetClosing ends the wait.
    while (L_bAlarmTimer && !L_bClose) {
        QThread::msleep(1);
        QCoreApplication::processEvents();
    }
    // Matched by number from the newest entry; a key that is not a number reads as 0.
    const int no = aNo.toInt();
    for (auto entry = FEntries.rbegin(); entry != FEntries.rend(); ++entry) {
        if (entry->record->No() == no) {
            // std::next(entry).base() is the forward iterator of the element entry points at.
            FEntries.erase(std::next(entry).base());
            runningChanged();
            return;
        }
    }
}

void TTimerList::DeleteStringGrid(const QString& aNo) {
    const int row = findGridRow(aNo);
    if (row < 0) return;
    sg_list->ClearRow(row);
    // The grid keeps its header and one row, so the last timer's row is only cleared and
    // AddStringGrid reuses it.
    if (sg_list->RowCount() > 2) sg_list->RemoveRows(row, 1);
}

void TTimerList::RaiseDue(const std::function<void(const TAlaramState&)>& aRaise) {
    L_bRaisingAlarms = true;
    // Indexes from the end, so erasing entry i leaves the entries below i in place;
    // L_bRaisingAlarms holds TakeServerTimers off while aRaise runs.
    for (int i = int(FEntries.size()) - 1; i >= 0; --i) {
        TAlaramState& record = *FEntries[size_t(i)].record;
        if (record.AlarmSound() != 1) continue;
        // Set before aRaise, so a later pass does not hand the same timer over again.
        record.SetAlarmSound(2);
        aRaise(record);
        const QString key = QString::number(record.No()); // stored meanwhile, it has the server's
        DeleteStringGrid(key);
        DeleteAlaramState(key);
    }
    L_bRaisingAlarms = false;
}
