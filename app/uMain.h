#pragma once

#include "app/uTimerList.h"

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

class IdleInhibitor;
class TAlarmTicks;
class MediaPlayer;
class NoticeSender;
class TfmMessage;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class TAdvStringGrid;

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
    QAction* mn_Statistics;
    QAction* mn_NoticeReport;
    QAction* N2;
    QAction* mn_trayClose;
    QTimer* AlarmTimer;
    QTimer* soundTimer1;
    QTimer* NonPayTimer;

    TTimerList* TimerList;

    const TTimerEntries& Timers() const { return TimerList->Entries(); }
    int LastTimerNo() const { return TimerList->LastTimerNo(); }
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
    void mn_StatisticsClick();
    void mn_NoticeReportClick();
    void mn_trayCloseClick();

    void btn_SettingClick();
    void ed_nameKeyPress();
    void ed_mmKeyPress();
    void AlarmTimerTimer();
    void sg_listButtonClick(int ACol, int ARow);
    void soundTimer1Timer();
    void MediaPlayer1PlayStateChange(int NewState);
    void NonPayTimerTimer();

    void dmDataBaseTimersChanged();

    // Stops the shared sound and ends the sound cycle (an alarm window's "확인").
    void AlarmConfirmed();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool L_bClose = false;
    bool L_bShown = false; // shown at least once
    QString L_stAlarmMessage;
    bool FAlarmPlayStop = true;
    bool m_silenceSaid = false; // the operator was told the alarms cannot sound
    QStringList m_unpaidNames;  // found at start-up, for the reminder
    std::unique_ptr<MediaPlayer> m_ownPlayer;
    IdleInhibitor* m_idleInhibitor;
    std::unique_ptr<TAlarmTicks> m_ticks;
    std::unique_ptr<NoticeSender> m_notices; // started once the database is open, with a gateway

    void buildForm();
    void buildTray();
    void FormCloseQuery(bool& CanClose);
    void FormClose();
    void readSettings();
    void OpenDatabase(); // the start-up steps on the database
    void StartNotices();
    void loadIcon();
    void hideToTray();
    void showFromTray();
    TfmMessage* raiseAlarmWindow(const QString& aName, int aNo, const QString& aMessage);
    bool playSoundOnce(); // false when the play failed
    void sayOnceWhyAlarmsAreSilent();
    void waitUntil(const std::function<bool()>& done, int pollMs);
    void pauseProcessingEvents(int ms);
    static QString soundFile();
};

extern TForm1* Form1;
