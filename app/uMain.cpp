#include "uMain.h"

#include "Clock.h"
#include "DatabaseBackup.h"
#include "Desktop.h"
#include "FormParts.h"
#include "IdleInhibitor.h"
#include "IniFile.h"
#include "MediaPlayer.h"
#include "MessageBoxes.h"
#include "OneLine.h"
#include "PendingEvents.h"
#include "ProgramDir.h"
#include "SqlText.h"
#include "TAdvStringGrid.h"
#include "uAlarmTicks.h"
#include "uDBFunction.h"
#include "uDataBase.h"
#include "uFunction.h"
#include "uMessage.h"
#include "uPaymentProcess.h"
#include "uPaymentReport.h"
#include "uReport.h"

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
// The columns a running timer is read from; a table without one of them lists no timer.
const QStringList RunningTimerColumns{QStringLiteral("TE_DATE"), QStringLiteral("TE_Seq"),
                                      QStringLiteral("TE_NAME"), QStringLiteral("TE_STARTTIME"),
                                      QStringLiteral("TE_ENDTIME")};
constexpr int TimerColumnName = 0;
constexpr int TimerColumnStart = 1;
constexpr int TimerColumnEnd = 2;
constexpr int TimerColumnLeft = 3;
constexpr int TimerColumnCancel = 4;
constexpr int TimerColumnKey = 5;

QString clockText(const QDateTime& time) {
    return time.toString(QStringLiteral("HH:mm"));
}

// The time-of-day part of what is left, whole seconds cut off: a day and an hour shows as one hour.
QString remainingText(const QDateTime& end, const QDateTime& now) {
    const qint64 seconds = qMax<qint64>(0, now.msecsTo(end) / 1000) % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// "yyyymmddhhnnss" read by position; invalid when the text is not such a stamp.
QDateTime parseStamp(const QString& text) {
    if (text.size() != 14 || !IsNumeric(text)) return QDateTime();
    const auto part = [&text](int from, int length) { return text.mid(from, length).toInt(); };
    return QDateTime(QDate(part(0, 4), part(4, 2), part(6, 2)), QTime(part(8, 2), part(10, 2), part(12, 2)));
}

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

    connect(btn_Setting, &QPushButton::clicked, this, &TForm1::btn_SettingClick);
    connect(ed_name, &QLineEdit::returnPressed, this, &TForm1::ed_nameKeyPress);
    connect(ed_mm, &QLineEdit::returnPressed, this, &TForm1::ed_mmKeyPress);
    connect(sg_list, &TAdvStringGrid::ButtonClick, this, &TForm1::sg_listButtonClick);
    connect(Btn_Close, &QPushButton::clicked, this, &TForm1::Btn_CloseClick);
    connect(TrayTimer, &QTimer::timeout, this, &TForm1::TrayTimerTimer);
    connect(AlarmTimer, &QTimer::timeout, this, &TForm1::AlarmTimerTimer);
    connect(soundTimer1, &QTimer::timeout, this, &TForm1::soundTimer1Timer);
    connect(NonPayTimer, &QTimer::timeout, this, &TForm1::NonPayTimerTimer);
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
    N2 = separator("N2");
    mn_trayClose = item("mn_trayClose", QStringLiteral("종료"), &TForm1::mn_trayCloseClick);
    TrayIcon1->setContextMenu(pm_TrayMenu);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) TrayIcon1DblClick();
    });
}

void TForm1::FormCreate() {
    TimerList.clear();
    L_nTimerNo = 0;
    FAlarmPlayStop = true;
    TrayTimer->start();
    m_ticks->Start();
    InitStringGrid(sg_list, TimerColumnKey, 2, false);
    loadIcon();
    readSettings();
    // The file is checked while the window shows; the entry waits for the database.
    Panel1->setEnabled(false);
    DatabaseBackup::whenChecked(this, [this] { OpenDatabase(); });
}

void TForm1::OpenDatabase() {
    dmDataBase->DBCreate();
    connect(dmDataBase, &TdmDataBase::TimersChanged, this, &TForm1::dmDataBaseTimersChanged,
            Qt::UniqueConnection);
    // The three reads of the start go to the database at once: one round trip to a server. News
    // of other desks' timers meanwhile is taken once they are read.
    const QDateTime now = Clock::now();
    dmDataBase->ADOConnection->Prefetch(
        std::vector<SqlText>{NextSeqNoSql(), RunningTimersSql(now), TdmDBFunction::ExistNonPaymentSql()});
    L_bSyncingTimers = true;
    L_nTimerNo = GetNextSeqNo();
    LoadTimeEvent(now);
    const int unpaid = TdmDBFunction::ExistNonPayment();
    L_bSyncingTimers = false;
    if (unpaid == 1) {
        NonPayTimer->start();
        MediaPlayer1->prepare();
    }
    Panel1->setEnabled(true);
    ed_name->setFocus(); // where a start leaves it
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
    while (!TimerList.empty())
        TimerList.pop_back();
    updateIdleInhibit();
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

void TForm1::mn_trayCloseClick() {
    if (L_bClose) return;
    L_bClose = true;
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
    ++L_nTimerNo;
    auto record = std::make_unique<TAlaramState>();
    record->SetName(ed_name->text());
    record->SetStartTime(Clock::now());
    record->SetEndTime(Clock::now().addSecs(minutes.toLongLong() * 60));
    record->SetDay(DayText(record->StartTime().date()));
    record->SetAlarmSound(0);
    // another desk on the same server may have taken the number meanwhile: the next free one
    const bool stored =
        TdmDBFunction::StoreTimerEvent(record->Day(), L_nTimerNo, ed_name->text(),
                                       StampText(record->StartTime()), StampText(record->EndTime()));
    record->SetNo(L_nTimerNo);
    if (HasTimer(QString::number(L_nTimerNo))) { // listed already by the server's news of it
        ed_name->clear();
        ed_name->setFocus();
        return;
    }
    const TAlaramState& shown = *record;
    TimerList.push_back({QString::number(L_nTimerNo), std::move(record), stored});
    AddStringGrid(shown);
    updateIdleInhibit();
    ed_name->clear();
    ed_name->setFocus();
}

void TForm1::ed_nameKeyPress() {
    ed_mm->setFocus();
}

void TForm1::ed_mmKeyPress() {
    btn_SettingClick();
}

SqlText TForm1::NextSeqNoSql() {
    SqlText sql("select Max(TE_Seq) as TE_Seq from TB_TimerEvent ");
    sql << " where TE_DATE = '";
    sql.escaped(DayText(Clock::today())) << "' ";
    return sql;
}

int TForm1::GetNextSeqNo() {
    if (!dmDataBase->OpenQuery(*dmDataBase->ADOTempQuery, NextSeqNoSql()) ||
        dmDataBase->ADOTempQuery->RecordCount() == 0)
        return 0;
    return dmDataBase->ADOTempQuery->FieldByName(QStringLiteral("TE_Seq")).AsInteger();
}

SqlText TForm1::RunningTimersSql(const QDateTime& aNow) {
    SqlText sql("select * from TB_TimerEvent ");
    sql << " where TE_DATE = '";
    sql.escaped(DayText(aNow.date())) << "' "
                                      << " AND TE_ENABLE = 1 "
                                      << " AND TE_ENDTIME > '";
    sql.escaped(StampText(aNow)) << "' "
                                 << " order by TE_Seq";
    return sql;
}

// Lists the query's current row as a running timer, unless it is listed already; false for a
// damaged stamp, which cannot be counted down.
bool TForm1::AddTimerOfRow(const TADOQuery& oQuery) {
    if (HasTimer(oQuery.FieldByName(QStringLiteral("TE_Seq")).AsString())) return true;
    auto record = std::make_unique<TAlaramState>();
    record->SetName(oQuery.FieldByName(QStringLiteral("TE_NAME")).AsString());
    record->SetStartTime(parseStamp(oQuery.FieldByName(QStringLiteral("TE_STARTTIME")).AsString()));
    record->SetEndTime(parseStamp(oQuery.FieldByName(QStringLiteral("TE_ENDTIME")).AsString()));
    record->SetNo(oQuery.FieldByName(QStringLiteral("TE_Seq")).AsInteger());
    record->SetDay(oQuery.FieldByName(QStringLiteral("TE_DATE")).AsString());
    if (!record->StartTime().isValid() || !record->EndTime().isValid()) return false;
    const TAlaramState& shown = *record;
    TimerList.push_back({oQuery.FieldByName(QStringLiteral("TE_Seq")).AsString(), std::move(record)});
    AddStringGrid(shown);
    return true;
}

bool TForm1::LoadTimeEvent(const QDateTime& aNow) {
    TADOQuery& query = *dmDataBase->ADOTempQuery;
    if (!dmDataBase->OpenQuery(query, RunningTimersSql(aNow), RunningTimerColumns)) return true;
    query.First();
    PendingEvents::forEachStep(
        query.RecordCount(),
        [&](int) {
            AddTimerOfRow(query);
            query.Next();
        },
        [this] { return !L_bClose; });
    updateIdleInhibit();
    return true;
}

bool TForm1::HasTimer(const QString& aNo) const {
    for (const TTimerEntry& entry : TimerList)
        if (entry.key == aNo) return true;
    return false;
}

// Desks sharing a server: another desk set or cancelled a timer, so the list takes the server's
// running timers of the day. A timer already due stays: every desk raises its own alarm.
void TForm1::dmDataBaseTimersChanged() {
    if (L_bClose) return;
    if (L_bSyncingTimers || L_bAlarmTimer || L_bRaisingAlarms) {
        QTimer::singleShot(SyncRetryMs, this, &TForm1::dmDataBaseTimersChanged);
        return;
    }
    L_bSyncingTimers = true;
    const QDateTime now = Clock::now();
    TADOQuery query(dmDataBase->ADOConnection);
    const bool opened = dmDataBase->OpenQuery(query, RunningTimersSql(now), RunningTimerColumns);
    if (opened)
        L_nSyncFailures = 0;
    else if (++L_nSyncFailures <= SyncAttemptsAfterFailure)
        QTimer::singleShot(SyncAfterFailureMs, this, &TForm1::dmDataBaseTimersChanged);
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
        for (const TTimerEntry& entry : TimerList)
            if (entry.stored && entry.record->AlarmSound() == 0 && entry.record->EndTime() > now &&
                !running.contains(entry.key))
                cancelled << entry.key;
        for (const QString& key : cancelled) {
            DeleteStringGrid(key);
            DeleteAlaramState(key);
        }
        updateIdleInhibit();
    }
    L_bSyncingTimers = false;
}

void TForm1::AddStringGrid(const TAlaramState& oAlaramState) {
    int row = sg_list->RowCount() - 1;
    if (IsNumeric(sg_list->Cells(TimerColumnKey, row))) {
        sg_list->SetRowCount(sg_list->RowCount() + 1);
        row = sg_list->RowCount() - 1;
    }
    sg_list->SetCells(TimerColumnName, row, oAlaramState.Name());
    sg_list->SetCells(TimerColumnStart, row, clockText(oAlaramState.StartTime()));
    sg_list->SetCells(TimerColumnEnd, row, clockText(oAlaramState.EndTime()));
    sg_list->SetCells(TimerColumnLeft, row, remainingText(oAlaramState.EndTime(), Clock::now()));
    sg_list->AddButton(TimerColumnCancel, row, QStringLiteral("취소"));
    sg_list->SetCells(TimerColumnKey, row, QString::number(oAlaramState.No()));
    MediaPlayer1->prepare(); // its alarm will want the sound
}

void TForm1::AlarmTimerTimer() {
    AlarmTimer->stop();
    L_bAlarmTimer = true;
    for (auto entry = TimerList.rbegin(); entry != TimerList.rend(); ++entry) {
        TAlaramState& record = *entry->record;
        if (record.AlarmSound() != 0) continue;
        const QDateTime now = Clock::now();
        if (now >= record.EndTime()) {
            record.SetAlarmSound(1);
            StringGridTimeRefresh(QString::number(record.No()), QStringLiteral("00:00:00"));
            if (!L_bClose) m_ticks->AlarmDue();
        } else {
            StringGridTimeRefresh(QString::number(record.No()), remainingText(record.EndTime(), now));
        }
    }
    if (!L_bClose) AlarmTimer->start();
    L_bAlarmTimer = false;
}

// The countdown looks the rows up from the last to the first, so the search starts just above the
// row found last and goes round; every key is listed once.
int TForm1::findGridRow(const QString& aNo) const {
    const int rows = sg_list->RowCount() - 1;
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

void TForm1::StringGridTimeRefresh(const QString& aNo, const QString& aRemindTime) {
    const int row = findGridRow(aNo);
    if (row > 0) sg_list->SetCells(TimerColumnLeft, row, aRemindTime);
}

void TForm1::sg_listButtonClick(int /*ACol*/, int ARow) {
    const QString name = sg_list->Cells(TimerColumnName, ARow);
    const QString key = sg_list->Cells(TimerColumnKey, ARow);
    const TAlaramState* timer = findTimer(key);
    const QString day = timer ? timer->Day() : DayText(Clock::today());
    const bool ok = MessageBoxes::question(QStringLiteral("Delete"),
                                           name + QStringLiteral("학생의 알람을 취소하시겠습니까?"), this);
    // The exit command may have run while the question was open: the timer then stays stored.
    if (!ok || L_bClose) return;
    TdmDBFunction::CancelTimerEvent(day, key);
    DeleteAlaramState(key);
    DeleteStringGrid(key);
}

const TAlaramState* TForm1::findTimer(const QString& aNo) const {
    const int no = aNo.toInt();
    for (auto entry = TimerList.rbegin(); entry != TimerList.rend(); ++entry)
        if (entry->record->No() == no) return entry->record.get();
    return nullptr;
}

void TForm1::DeleteAlaramState(const QString& aNo) {
    while (L_bAlarmTimer && !L_bClose) {
        QThread::msleep(1);
        QCoreApplication::processEvents();
    }
    const int no = aNo.toInt();
    for (auto entry = TimerList.rbegin(); entry != TimerList.rend(); ++entry) {
        if (entry->record->No() == no) {
            TimerList.erase(std::next(entry).base());
            updateIdleInhibit();
            return;
        }
    }
}

void TForm1::updateIdleInhibit() {
    m_idleInhibitor->setInhibited(!TimerList.empty());
}

void TForm1::DeleteStringGrid(const QString& aNo) {
    const int row = findGridRow(aNo);
    if (row < 0) return;
    sg_list->ClearRow(row);
    if (sg_list->RowCount() > 2) sg_list->RemoveRows(row, 1);
}

// ---- alarms ----

QString TForm1::soundFile() {
    return ProgramDir::filePath(QStringLiteral("sound.mp3"));
}

void TForm1::raiseAlarmWindow(const QString& aName, int aNo, const QString& aMessage) {
    auto* window = new TfmMessage;
    fmMessage = window;
    window->SetName(aName);
    window->SetNo(aNo);
    window->SetAlarmMessage(aMessage);
    connect(window, &TfmMessage::Confirmed, this, &TForm1::AlarmConfirmed);
    window->centreOver(this);
    FormParts::showTakingInput(window);
}

void TForm1::soundTimer1Timer() {
    soundTimer1->stop();
    struct Rearm {
        TForm1* form;
        ~Rearm() {
            if (!form->L_bClose) form->m_ticks->RearmAlarmTick();
        }
    } rearm{this};

    L_bRaisingAlarms = true;
    for (int i = int(TimerList.size()) - 1; i >= 0; --i) {
        TAlaramState& record = *TimerList[size_t(i)].record;
        if (record.AlarmSound() != 1) continue;
        record.SetAlarmSound(2);
        L_bAlarmSound = true;
        const QString key = QString::number(record.No());
        raiseAlarmWindow(record.Name(), record.No(), L_stAlarmMessage);
        DeleteStringGrid(key);
        DeleteAlaramState(key);
    }
    L_bRaisingAlarms = false;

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
    if (!MediaPlayer1->play()) return false;
    waitUntil([this] { return FAlarmPlayStop || L_bClose; }, 10);
    return true;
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
    raiseAlarmWindow(QString(), 0, QStringLiteral("미수납 내역이 존재합니다."));
    if (!QFile::exists(soundFile())) return;
    MediaPlayer1->stop();
    playSoundOnce();
}
