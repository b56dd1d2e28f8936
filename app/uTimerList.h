#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class SqlText;
class TADOQuery;
class TAdvStringGrid;

// One running class timer.
class TAlaramState {
public:
    const QString& Name() const { return FName; }
    void SetName(const QString& aName) { FName = aName; }
    const QDateTime& StartTime() const { return FStartTime; }
    void SetStartTime(const QDateTime& aTime) { FStartTime = aTime; }
    int No() const { return FNo; }
    void SetNo(int aNo) { FNo = aNo; }
    // The day the timer is stored under ("yyyymmdd"), which addresses its row after midnight too.
    const QString& Day() const { return FDay; }
    void SetDay(const QString& aDay) { FDay = aDay; }
    const QDateTime& EndTime() const { return FEndTime; }
    void SetEndTime(const QDateTime& aTime) { FEndTime = aTime; }
    // 0 counting down, 1 due, 2 the alarm is being raised
    int AlarmSound() const { return FAlarmSound; }
    void SetAlarmSound(int aState) { FAlarmSound = aState; }

private:
    QString FName;
    QDateTime FStartTime;
    int FNo = 0;
    QString FDay;
    QDateTime FEndTime;
    int FAlarmSound = 0;
};

// One entry of the list: the timer number as text and the record it owns.
struct TTimerEntry {
    QString key;
    std::unique_ptr<TAlaramState> record;
    // False when storing it failed: the server's list then knows nothing of it, and it counts down
    // here until it ends, as on the file. On a server such a timer is listed under a number below
    // zero, which no stored row has; one set while the server was away is stored once it is back.
    bool stored = true;
    int serial = 0; // the entry's own, kept when a timer stored late takes the server's number
};
using TTimerEntries = std::vector<TTimerEntry>;

// The main window's running class timers in order of addition, and their rows in its list: set,
// read back at start, counted down, handed over when due, cancelled, and taken from the server
// when another desk changed them. The window listens and shows.
class TTimerList : public QObject {
    Q_OBJECT
public:
    explicit TTimerList(TAdvStringGrid* aGrid, QObject* parent = nullptr);

    const TTimerEntries& Entries() const { return FEntries; }
    int LastTimerNo() const { return L_nTimerNo; }

    // An empty list and grid, numbers from 0, as the window starts.
    void Reset();
    // Frees every record, the last first, as the window ends.
    void Clear();
    // The program is ending: nothing more is waited for, read or handed over.
    void SetClosing() { L_bClose = true; }

    // What the start reads of the list, to be sent to the database together with its other reads.
    static std::vector<SqlText> StartReads(const QDateTime& aNow);
    // While held, news of other desks waits (the start's reads are under way).
    void HoldServerNews(bool aHold) { L_bSyncingTimers = aHold; }

    // The highest number of today's timers, 0 when there are none or it cannot be read.
    int GetNextSeqNo();
    // Numbers go on from today's highest stored one.
    void TakeNextSeqNo() { L_nTimerNo = GetNextSeqNo(); }
    bool LoadTimeEvent(const QDateTime& aNow);
    // Stores a timer of aMinutes from now under the next number and lists it.
    void Add(const QString& aName, qint64 aMinutes);
    // A row's timer as cancelling it needs it, read before the operator is asked, since the rows
    // may change meanwhile; the day it was stored under addresses its stored row after midnight.
    struct TRowTimer {
        QString name;
        QString key;
        QString day;
        int serial = 0; // the listed entry, whatever number it was stored under meanwhile
    };
    TRowTimer RowTimer(int aRow) const;
    // A stored timer is cancelled in its stored row; one never stored only here, and one set while
    // the server was away is then never stored.
    void Cancel(const TRowTimer& aTimer);
    // The countdown pass: each timer's remaining time rewritten, those at their end marked due.
    // True when one fell due.
    bool Countdown();
    // Each due timer is handed to aRaise, then leaves the list and the grid.
    void RaiseDue(const std::function<void(const TAlaramState&)>& aRaise);
    // Another desk set or cancelled a timer: the server's running timers of the day are taken in.
    void TakeServerTimers();

    void AddStringGrid(const TAlaramState& oAlaramState);
    void StringGridTimeRefresh(const QString& aNo, const QString& aRemindTime);
    void DeleteAlaramState(const QString& aNo);
    void DeleteStringGrid(const QString& aNo);

    // The grid's hidden key column, the timer number.
    static constexpr int KeyColumn = 5;

Q_SIGNALS:
    // A timer was listed: its alarm will want the sound.
    void TimerListed();
    // Whether any timer runs, after each change of the list.
    void RunningChanged(bool aAnyRunning);

private:
    TAdvStringGrid* sg_list;
    TTimerEntries FEntries;
    int L_nTimerNo = 0;
    bool L_bClose = false;
    bool L_bAlarmTimer = false;
    bool L_bRaisingAlarms = false; // due timers are handed over by position
    bool L_bSyncingTimers = false;
    bool L_bStoringAway = false; // timers set while the server was away are being stored
    int L_nLastSerial = 0;
    int L_nAwayNo = 0; // the last number below zero given to a timer not stored on a server
    // Timers set while the server was away, in the order set, to be stored once it is back.
    struct TAwayTimer {
        int serial;
        QString day;
        QString name;
        QString startTime;
        QString endTime;
        bool cancelled = false;
    };
    std::vector<TAwayTimer> FAway;
    int L_nSyncFailures = 0;        // reads of the server's list that failed in a row
    mutable int L_nLastGridRow = 0; // where findGridRow starts

    static constexpr int SyncRetryMs = 100;
    // A lost connection is made again at most every two seconds, so the read the news of a server
    // back may fail; it is made again a little later, a few times.
    static constexpr int SyncAfterFailureMs = 2500;
    static constexpr int SyncAttemptsAfterFailure = 3;
    static SqlText NextSeqNoSql();
    static SqlText RunningTimersSql(const QDateTime& aNow);
    bool AddTimerOfRow(const TADOQuery& oQuery);
    bool HasTimer(const QString& aNo) const;
    int findGridRow(const QString& aNo) const;
    int listed(std::unique_ptr<TAlaramState> aRecord, bool aStored);
    TTimerEntry* entryOf(int aSerial);
    TAwayTimer* awayTimer(int aSerial);
    void keepForServer(int aSerial, const TAlaramState& aRecord);
    void askToStoreWhenBack();
    void StoreAwayTimers();
    void storedAs(int aSerial, int aNo);
    void runningChanged();
};
