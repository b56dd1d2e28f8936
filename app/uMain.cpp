#include "uMain.h"

#include "app/uAlarmTicks.h"
#include "app/uMessage.h"
#include "app/uNameCompleter.h"
#include "data/DatabaseBackup.h"
#include "data/StoredForms.h"
#include "data/uDBFunction.h"
#include "data/uDataBase.h"
#include "db/SqlText.h"
#include "desktop/Desktop.h"
#include "desktop/IdleInhibitor.h"
#include "desktop/ProgramDir.h"
#include "dialogs/FormParts.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/OneLineEdit.h"
#include "grid/TAdvStringGrid.h"
#include "notice/NoticeSender.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "report/uNoticeReport.h"
#include "report/uReport.h"
#include "sound/MediaPlayer.h"
#include "statistics/uStatistics.h"
#include "tuition/uPaymentProcess.h"
#include "tuition/uPaymentReport.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

TForm1* Form1 = nullptr;

namespace {

const QString DefaultAlarmMessage = QStringLiteral("학생의 수업이 종료 되었습니다.");
// The notice sender may be waiting for a server that does not answer: the program ends anyway.
constexpr int NoticeStopWaitMs = 3000;
// The start waits at most this long for the server's news of timers to be listened for: it starts
// with the desk's own connection, and is listening about as soon.
constexpr int ListenWaitMs = 2000;
QTimer* makeTimer(QObject* owner, int intervalMs) {
    auto* timer = new QTimer(owner);
    timer->setInterval(intervalMs);
    timer->setTimerType(Qt::PreciseTimer);
    return timer;
}

} // namespace

TForm1::TForm1(MediaPlayer* aPlayer, QWidget* parent)
    : QMainWindow(parent)
    , MediaPlayer1(aPlayer) {
    if (!MediaPlayer1) {
        m_ownPlayer = std::make_unique<QtMediaPlayer>();
        MediaPlayer1 = m_ownPlayer.get();
    }
    connect(MediaPlayer1, &MediaPlayer::PlayStateChange, this, &TForm1::MediaPlayer1PlayStateChange);
    buildForm();
    buildTray();
    m_idleInhibitor = new IdleInhibitor(QStringLiteral("수업 타이머 작동 중"), this);
    connect(TimerList, &TTimerList::RunningChanged, m_idleInhibitor, &IdleInhibitor::setInhibited);
    FormCreate();
}

TForm1::~TForm1() {
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::buildForm() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("타이머"));
    MessageBoxes::setNoticeCaption(windowTitle());
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel1 = new QFrame(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(65);
    auto* entry = new QHBoxLayout(Panel1);
    entry->setContentsMargins(12, 0, 12, 0);
    Label1 = new QLabel(QStringLiteral("이름"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    ed_name = new QLineEdit(Panel1);
    ed_name->setObjectName(QStringLiteral("ed_name"));
    ed_name->setFixedWidth(177);
    OneLine::keep(ed_name);
    new TNameCompleter(ed_name);
    ed_name->setAccessibleName(Label1->text());
    Label1->setBuddy(ed_name);
    Label2 = new QLabel(QStringLiteral("알람시간"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    ed_mm = new QLineEdit(QStringLiteral("60"), Panel1);
    ed_mm->setObjectName(QStringLiteral("ed_mm"));
    ed_mm->setFixedWidth(52);
    ed_mm->setAccessibleName(Label2->text());
    Label2->setBuddy(ed_mm);
    Label3 = new QLabel(QStringLiteral("분"), Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    btn_Setting = new QPushButton(QStringLiteral("셋팅"), Panel1);
    btn_Setting->setObjectName(QStringLiteral("btn_Setting"));
    for (QWidget* w :
         {static_cast<QWidget*>(Label1), static_cast<QWidget*>(ed_name), static_cast<QWidget*>(Label2),
          static_cast<QWidget*>(ed_mm), static_cast<QWidget*>(Label3), static_cast<QWidget*>(btn_Setting)})
        entry->addWidget(w);
    entry->addStretch();

    sg_list = new TAdvStringGrid(central);
    sg_list->setObjectName(QStringLiteral("sg_list"));
    sg_list->setAccessibleName(QStringLiteral("알람 목록"));
    sg_list->SetColCount(6);
    sg_list->SetDefaultColWidth(100);
    sg_list->SetHeaderHeight(22);
    sg_list->SetColumnsFitWidth(true); // a wider window gives long names room
    sg_list->SetEditing(true);
    const QStringList headers = {QStringLiteral("이름"),     QStringLiteral("시작시간"),
                                 QStringLiteral("종료시간"), QStringLiteral("알람남은시간"),
                                 QStringLiteral("알람취소"), QString()};
    for (int col = 0; col < headers.size(); ++col)
        sg_list->SetCells(col, 0, headers.at(col));

    Panel2 = new QFrame(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(41);
    Btn_Close = new QPushButton(QStringLiteral("화면닫기"), Panel2);
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
    Btn_Close->setGeometry(0, 6, 149, 29);

    column->addWidget(Panel1);
    column->addWidget(sg_list, 1);
    column->addWidget(Panel2);
    setCentralWidget(central);
    resize(534, 678);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    TrayTimer = makeTimer(this, 500);
    AlarmTimer = makeTimer(this, 1000);
    soundTimer1 = makeTimer(this, 1000);
    NonPayTimer = makeTimer(this, 1000);
    m_ticks = std::make_unique<TAlarmTicks>(AlarmTimer, soundTimer1);
    TimerList = new TTimerList(sg_list, this);

    connect(btn_Setting, &QPushButton::clicked, this, &TForm1::btn_SettingClick);
    connect(ed_name, &QLineEdit::returnPressed, this, &TForm1::ed_nameKeyPress);
    connect(ed_mm, &QLineEdit::returnPressed, this, &TForm1::ed_mmKeyPress);
    connect(sg_list, &TAdvStringGrid::ButtonClick, this, &TForm1::sg_listButtonClick);
    connect(Btn_Close, &QPushButton::clicked, this, &TForm1::Btn_CloseClick);
    connect(TrayTimer, &QTimer::timeout, this, &TForm1::TrayTimerTimer);
    connect(AlarmTimer, &QTimer::timeout, this, &TForm1::AlarmTimerTimer);
    connect(soundTimer1, &QTimer::timeout, this, &TForm1::soundTimer1Timer);
    connect(NonPayTimer, &QTimer::timeout, this, &TForm1::NonPayTimerTimer);
    connect(TimerList, &TTimerList::TimerListed, MediaPlayer1, &MediaPlayer::prepare);
}

void TForm1::buildTray() {
    TrayIcon1 = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/timer.png")), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    setWindowIcon(TrayIcon1->icon());
    pm_TrayMenu = new QMenu(this);
    pm_TrayMenu->setObjectName(QStringLiteral("pm_TrayMenu"));
    const auto item = [this](const char* name, const QString& caption, void (TForm1::*handler)()) {
        QAction* action = pm_TrayMenu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    const auto separator = [this](const char* name) {
        QAction* action = pm_TrayMenu->addSeparator();
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    mn_trayVisible = item("mn_trayVisible", QStringLiteral("등원설정"), &TForm1::mn_trayVisibleClick);
    N1 = item("N1", QStringLiteral("출결현황조회"), &TForm1::N1Click);
    N4 = separator("N4");
    N3 = item("N3", QStringLiteral("수납처리"), &TForm1::N3Click);
    mn_PaymentReport =
        item("mn_PaymentReport", QStringLiteral("수납현황조회"), &TForm1::mn_PaymentReportClick);
    mn_Statistics = item("mn_Statistics", QStringLiteral("통계"), &TForm1::mn_StatisticsClick);
    mn_NoticeReport = item("mn_NoticeReport", QStringLiteral("알림기록"), &TForm1::mn_NoticeReportClick);
    N2 = separator("N2");
    mn_trayClose = item("mn_trayClose", QStringLiteral("종료"), &TForm1::mn_trayCloseClick);
    TrayIcon1->setContextMenu(pm_TrayMenu);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) TrayIcon1DblClick();
    });
}

void TForm1::FormCreate() {
    TimerList->Reset();
    FAlarmPlayStop = true;
    TrayTimer->start();
    m_ticks->Start();
    loadIcon();
    readSettings();
    // The file is checked while the window shows; the entry waits for the database.
    Panel1->setEnabled(false);
    DatabaseBackup::whenChecked(this, [this] { OpenDatabase(); });
}

void TForm1::OpenDatabase() {
    dmDataBase->DBCreate();
    StartNotices();
    connect(dmDataBase, &TdmDataBase::TimersChanged, this, &TForm1::dmDataBaseTimersChanged,
            Qt::UniqueConnection);
    // The start's reads go to the database at once: one round trip to a server. News of other desks'
    // timers meanwhile is taken once they are read.
    // Once the server's news of timers is listened for, the news of that listening needs no second read.
    const quint64 news = dmDataBase->ADOConnection->Connected() ? dmDataBase->TimerNews(ListenWaitMs) : 0;
    const QDateTime now = Clock::now();
    std::vector<SqlText> reads = TTimerList::StartReads(now);
    reads.push_back(TdmDBFunction::ExistNonPaymentSql());
    dmDataBase->ADOConnection->Prefetch(reads);
    TimerList->HoldServerNews(true);
    TimerList->TakeNextSeqNo();
    TimerList->LoadTimeEvent(now, news);
    const int unpaid = TdmDBFunction::ExistNonPayment(&m_unpaidNames);
    TimerList->HoldServerNews(false);
    if (unpaid == 1) {
        NonPayTimer->start();
        MediaPlayer1->prepare();
    }
    Panel1->setEnabled(true);
    ed_name->setFocus(); // where a start leaves it
}

// Notices to parents are sent from a thread and a connection of their own when a gateway is set
// up. Without one they are recorded and wait; the unpaid ones are made by a sender once one runs.
void TForm1::StartNotices() {
    const NoticeSettings settings = NoticeSettings::read(ProgramDir::filePath(QStringLiteral("Timer.ini")));
    if (!settings.hasSink()) return;
    std::unique_ptr<DbEngine> engine = dmDataBase->NewEngine();
    if (!engine) return;
    dmDataBase->ListenForNotices();
    m_notices = std::make_unique<NoticeSender>(std::move(engine), settings);
}

void TForm1::loadIcon() {
    const QString path = ProgramDir::filePath(QStringLiteral("logo.ico"));
    // A missing, empty or damaged file keeps the built-in icon; an icon made from a file name is
    // never null, so the file itself must give an image.
    if (QImageReader(path).read().isNull()) return;
    const QIcon icon(path);
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
    TrayIcon1->setIcon(icon);
}

void TForm1::readSettings() {
    IniFile settings(ProgramDir::filePath(QStringLiteral("Timer.ini")));
    if (!settings.exists())
        settings.writeString(QStringLiteral("Message"), QStringLiteral("AlarmMessage"), DefaultAlarmMessage);
    L_stAlarmMessage =
        settings.readString(QStringLiteral("Message"), QStringLiteral("AlarmMessage"), DefaultAlarmMessage);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FormShow();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::FormShow() {
    L_bShown = true;
    FormResize();
}

void TForm1::FormResize() {
    Btn_Close->move(frameGeometry().width() / 2 - Btn_Close->width() / 2, 6);
}

void TForm1::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}

void TForm1::FormCloseQuery(bool& CanClose) {
    if (L_bClose) return;
    CanClose = false;
    hideToTray();
}

void TForm1::FormClose() {
    TrayIcon1->hide();
    TrayTimer->stop();
    AlarmTimer->stop();
    soundTimer1->stop();
    if (m_notices && !m_notices->Stop(NoticeStopWaitMs)) m_notices.release(); // the ending process takes it
    TimerList->Clear();
    QCoreApplication::quit();
}

// Without a notification area the window would be lost when hidden, so it only minimises.
void TForm1::hideToTray() {
    if (Desktop::hasTray()) hide();
    setWindowState(windowState() | Qt::WindowMinimized);
}

void TForm1::showFromTray() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    showNormal();
    raise();
    activateWindow();
}

// A box answered during start-up (a database that cannot be opened) may outlast the half second
// before the window is first shown; the window then hides once it has been shown.
void TForm1::TrayTimerTimer() {
    if (!L_bShown) return;
    TrayTimer->stop();
    hideToTray();
    TrayIcon1->setVisible(true);
}

void TForm1::TrayIcon1DblClick() {
    showFromTray();
}

void TForm1::Btn_CloseClick() {
    close();
}

void TForm1::mn_trayVisibleClick() {
    TrayIcon1DblClick();
}

// Owned by the main window like the other two, so it opens centred on it.
void TForm1::N1Click() {
    TfmReport::Execute(this);
}

void TForm1::N3Click() {
    TfmPaymentProcess::Execute(this);
}

void TForm1::mn_PaymentReportClick() {
    TfmPaymentReport::Execute(this);
}

void TForm1::mn_StatisticsClick() {
    TfmStatistics::Execute(this);
}

void TForm1::mn_NoticeReportClick() {
    TfmNoticeReport::Execute(this);
}

void TForm1::mn_trayCloseClick() {
    if (L_bClose) return;
    L_bClose = true;
    TimerList->SetClosing();
    if (!close()) FormClose();
}

// ---- class timers ----

void TForm1::btn_SettingClick() {
    const QString minutes = ed_mm->text();
    if (!IsStorableNumber(minutes)) {
        MessageBoxes::notice(QStringLiteral("알람시간은 숫자로 생성하셔야 합니다."), this);
        return;
    }
    if (ed_name->text().isEmpty()) {
        MessageBoxes::notice(QStringLiteral("이름을 입력 하셔야 합니다."), this);
        return;
    }
    TimerList->Add(ed_name->text(), minutes.toLongLong());
    ed_name->clear();
    ed_name->setFocus();
}

void TForm1::ed_nameKeyPress() {
    ed_mm->setFocus();
}

void TForm1::ed_mmKeyPress() {
    btn_SettingClick();
}

// Desks sharing a server: another desk set or cancelled a timer, so the list takes the server's
// running timers of the day. A timer already due stays: every desk raises its own alarm.
void TForm1::dmDataBaseTimersChanged() {
    TimerList->TakeServerTimers();
}

void TForm1::AlarmTimerTimer() {
    AlarmTimer->stop();
    const bool due = TimerList->Countdown();
    if (L_bClose) return;
    if (due) m_ticks->AlarmDue();
    AlarmTimer->start();
}

void TForm1::sg_listButtonClick(int /*ACol*/, int ARow) {
    const TTimerList::TRowTimer timer = TimerList->RowTimer(ARow);
    const bool ok = MessageBoxes::question(
        QStringLiteral("Delete"), timer.name + QStringLiteral("학생의 알람을 취소하시겠습니까?"), this);
    // The exit command may have run while the question was open: the timer then stays stored.
    if (!ok || L_bClose) return;
    TimerList->Cancel(timer);
}

// ---- alarms ----

QString TForm1::soundFile() {
    return ProgramDir::filePath(QStringLiteral("sound.mp3"));
}

TfmMessage* TForm1::raiseAlarmWindow(const QString& aName, int aNo, const QString& aMessage) {
    auto* window = new TfmMessage;
    fmMessage = window;
    window->SetName(aName);
    window->SetNo(aNo);
    window->SetAlarmMessage(aMessage);
    connect(window, &TfmMessage::Confirmed, this, &TForm1::AlarmConfirmed);
    window->centreOver(this);
    FormParts::showTakingInput(window);
    return window;
}

void TForm1::soundTimer1Timer() {
    soundTimer1->stop();
    struct Rearm {
        TForm1* form;
        ~Rearm() {
            if (!form->L_bClose) form->m_ticks->RearmAlarmTick();
        }
    } rearm{this};

    TimerList->RaiseDue([this](const TAlaramState& record) {
        L_bAlarmSound = true;
        raiseAlarmWindow(record.Name(), record.No(), L_stAlarmMessage);
        // stored as the window opens: ending the program right after loses none; a timer below
        // zero has no stored row to tell of
        if (record.No() > 0)
            dmDataBase->StartBatch<TdmDBFunction::GroupResults>(
                TdmDBFunction::ClassEndNotices(record.Day(), record.No()), this,
                [](const TdmDBFunction::GroupResults&) {});
    });

    int plays = 0;
    while (L_bAlarmSound && !L_bClose) {
        if (!QFile::exists(soundFile())) {
            L_bAlarmSound = false;
            continue;
        }
        ++plays;
        MediaPlayer1->stop();
        if (plays > 2) L_bAlarmSound = false;
        if (!playSoundOnce()) return;
        pauseProcessingEvents(1000);
    }
}

bool TForm1::playSoundOnce() {
    MediaPlayer1->setURL(soundFile());
    FAlarmPlayStop = false;
    if (!MediaPlayer1->play()) {
        sayOnceWhyAlarmsAreSilent();
        return false;
    }
    waitUntil([this] { return FAlarmPlayStop || L_bClose; }, 10);
    return true;
}

// Once a run, after the alarm cycle's step: the alarm windows still open, and the box waits for the
// operator without holding up the cycle.
void TForm1::sayOnceWhyAlarmsAreSilent() {
    const QString why = MediaPlayer1->unavailable();
    if (why.isEmpty() || std::exchange(m_silenceSaid, true)) return;
    QTimer::singleShot(0, this, [this, why] { MessageBoxes::notice(why, this); });
}

void TForm1::waitUntil(const std::function<bool()>& done, int pollMs) {
    while (!done()) {
        QThread::msleep(pollMs);
        QCoreApplication::processEvents();
    }
}

// The pause between two plays keeps the window alive.
void TForm1::pauseProcessingEvents(int ms) {
    QElapsedTimer elapsed;
    elapsed.start();
    waitUntil([&] { return elapsed.elapsed() >= ms || L_bClose; }, 10);
}

void TForm1::MediaPlayer1PlayStateChange(int NewState) {
    if (NewState == MediaPlayer::Stopped) FAlarmPlayStop = true;
}

void TForm1::AlarmConfirmed() {
    MediaPlayer1->stop();
    L_bAlarmSound = false;
}

void TForm1::NonPayTimerTimer() {
    NonPayTimer->stop();
    // Who, and the way to the collection window on its unpaid list.
    TfmMessage* reminder = raiseAlarmWindow(QStringLiteral("%1명").arg(m_unpaidNames.size()), 0,
                                            QStringLiteral("미수납 내역이 존재합니다."));
    reminder->AddDetail(m_unpaidNames, QStringLiteral("수납처리"));
    connect(reminder, &TfmMessage::DetailChosen, this,
            [this] { QTimer::singleShot(0, this, [this] { TfmPaymentProcess::Execute(this, true); }); });
    if (!QFile::exists(soundFile())) return;
    MediaPlayer1->stop();
    playSoundOnce();
}
