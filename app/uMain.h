#pragma once

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class IdleInhibitor;
class SqlText;
class TADOQuery;
class TAlarmTicks;
class MediaPlayer;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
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

// The running timers in order of addition; the list owns its records.
struct TTimerEntry {
    QString key;
    std::unique_ptr<TAlaramState> record;
    // False when storing it failed (a lost server): the server's list then knows nothing of it,
    // and it counts down here until it ends, as on the file.
    bool stored = true;
};
using TTimerList = std::vector<TTimerEntry>;

// The main window: timer entry and list, tray icon and menu, countdown and alarms.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Without a player of the caller's, the window plays through Qt Multimedia.
    explicit TForm1(MediaPlayer* aPlayer = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    bool L_bAlarmSound = false;
    bool AlarmPlayStop() const { return FAlarmPlayStop; }

    // Components, named as on the form.
    QFrame* Panel1;
    QLabel* Label1;
    QLineEdit* ed_name;
    QLabel* Label2;
    QLineEdit* ed_mm;
    QLabel* Label3;
    QPushButton* btn_Setting;
    TAdvStringGrid* sg_list;
    QFrame* Panel2;
    QPushButton* Btn_Close;
    MediaPlayer* MediaPlayer1;
    QTimer* TrayTimer;
    QSystemTrayIcon* TrayIcon1;
    QMenu* pm_TrayMenu;
    QAction* mn_trayVisible;
    QAction* N1;
    QAction* N4;
    QAction* N3;
    QAction* mn_PaymentReport;
    QAction* N2;
    QAction* mn_trayClose;
    QTimer* AlarmTimer;
    QTimer* soundTimer1;
    QTimer* NonPayTimer;

    const TTimerList& Timers() const { return TimerList; }
    int LastTimerNo() const { return L_nTimerNo; }
    const QString& AlarmMessageText() const { return L_stAlarmMessage; }

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormResize();
    void TrayTimerTimer();
    void TrayIcon1DblClick();
    void Btn_CloseClick();
    void mn_trayVisibleClick();
    void N1Click();
    void N3Click();
    void mn_PaymentReportClick();
    void mn_trayCloseClick();

    void btn_SettingClick();
    void ed_nameKeyPress();
    void ed_mmKeyPress();
    void AlarmTimerTimer();
    void sg_listButtonClick(int ACol, int ARow);
    void soundTimer1Timer();
    void MediaPlayer1PlayStateChange(int NewState);
    void NonPayTimerTimer();

    static SqlText NextSeqNoSql();
    int GetNextSeqNo();
    bool LoadTimeEvent(const QDateTime& aNow);
    void dmDataBaseTimersChanged();
    void AddStringGrid(const TAlaramState& oAlaramState);
    void StringGridTimeRefresh(const QString& aNo, const QString& aRemindTime);
    void DeleteAlaramState(const QString& aNo);
    void DeleteStringGrid(const QString& aNo);

    // Stops the shared sound and ends the sound cycle (an alarm window's "확인").
    void AlarmConfirmed();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool L_bClose = false;
    bool L_bShown = false; // shown at least once
    bool L_bAlarmTimer = false;
    bool L_bRaisingAlarms = false; // the alarm tick walks the timer list by position
    bool L_bSyncingTimers = false;
    int L_nSyncFailures = 0; // reads of the server's list that failed in a row
    int L_nTimerNo = 0;
    mutable int L_nLastGridRow = 0; // where findGridRow starts
    QString L_stAlarmMessage;
    TTimerList TimerList;
    bool FAlarmPlayStop = true;
    std::unique_ptr<MediaPlayer> m_ownPlayer;
    IdleInhibitor* m_idleInhibitor;
    std::unique_ptr<TAlarmTicks> m_ticks;

    static constexpr int SyncRetryMs = 100;
    // A lost connection is made again at most every two seconds, so the read the news of a server
    // back may fail; it is made again a little later, a few times.
    static constexpr int SyncAfterFailureMs = 2500;
    static constexpr int SyncAttemptsAfterFailure = 3;
    static SqlText RunningTimersSql(const QDateTime& aNow);
    bool AddTimerOfRow(const TADOQuery& oQuery);
    bool HasTimer(const QString& aNo) const;
    void buildForm();
    void buildTray();
    void FormCloseQuery(bool& CanClose);
    void FormClose();
    void readSettings();
    void OpenDatabase(); // the start-up steps on the database
    void loadIcon();
    void hideToTray();
    void showFromTray();
    void raiseAlarmWindow(const QString& aName, int aNo, const QString& aMessage);
    bool playSoundOnce(); // false when the play failed
    void waitUntil(const std::function<bool()>& done, int pollMs);
    void pauseProcessingEvents(int ms);
    int findGridRow(const QString& aNo) const;
    const TAlaramState* findTimer(const QString& aNo) const;
    void updateIdleInhibit(); // no suspending while a timer runs
    static QString soundFile();
};

extern TForm1* Form1;
