#include "uNoticeReport.h"

#include "data/Notices.h"
#include "data/StoredForms.h"
#include "data/uDBFunction.h"
#include "data/uDataBase.h"
#include "db/AdoDatabase.h"
#include "db/SqlText.h"
#include "dialogs/FormParts.h"
#include "dialogs/MessageBoxes.h"
#include "grid/CountedListPanel.h"
#include "grid/GridRows.h"
#include "grid/PendingEvents.h"
#include "grid/TAdvStringGrid.h"
#include "notice/NoticeSender.h"
#include "platform/Clock.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

enum Column {
    ColCheck,
    ColTime,
    ColKind,
    ColName,
    ColPhone,
    ColState,
    ColSentAt,
    ColAttempts,
    ColError,
    ColEventId,
    ColumnCount
};

const QStringList Fields{
    QStringLiteral("NT_OCCURRED"), QStringLiteral("NT_KIND"),    QStringLiteral("NT_NAME"),
    QStringLiteral("NT_PHONE"),    QStringLiteral("NT_STATE"),   QStringLiteral("NT_ATTEMPTS"),
    QStringLiteral("NT_ERROR"),    QStringLiteral("NT_EVENTID"), QStringLiteral("NT_SENTAT")};

// A failed notice stands out: someone may have to call instead.
const QColor FailedColor(0xf8, 0xd0, 0xd0);

// When it went out: the time alone on the day listed, else with its day (a retry after midnight).
QString sentAtText(const QString& aStamp, const QDate& aListedDay) {
    const QString shown = FormatDateText(aStamp, true);
    return aStamp.startsWith(DayText(aListedDay)) ? shown.mid(11) : shown;
}

QString kindWords(const QString& aKind) {
    if (aKind == QLatin1String(Notices::Arrival)) return QStringLiteral("등원");
    if (aKind == QLatin1String(Notices::ClassEnd)) return QStringLiteral("수업종료");
    if (aKind == QLatin1String(Notices::Payment)) return QStringLiteral("수납");
    if (aKind == QLatin1String(Notices::Unpaid)) return QStringLiteral("미납");
    if (aKind == QLatin1String(Notices::Test)) return QStringLiteral("시험");
    return aKind;
}

// The sender is told of what was stored at once; the list shows its outcome a moment later.
constexpr int AfterHandOverMs = 700;

SqlText noticesSql(const QDate& aDay) {
    SqlText sql("select ");
    sql << Fields.join(QStringLiteral(", ")) << " from TB_Notice where NT_DATE = ";
    sql.value(DayText(aDay)) << " order by NT_OCCURRED, NT_EVENTID";
    return sql;
}

// Notices are stored by other desks too, by their own clocks.
constexpr int QueuedMarginSeconds = 60;

// The day's count of notices (N, the first column), then the notices that may have changed since
// a reading at aLastRead: those waiting now or then (aWaiting: gone when cancelled with their
// payment), and those queued since (new, or sent again). Other notices of the day change no more;
// one that goes is noticed by the count. At least one row: when nothing changed, one with the
// count alone.
SqlText changedNoticesSql(const QDate& aDay, const QDateTime& aLastRead, const QStringList& aWaiting) {
    SqlText sql("select c.N");
    for (const QString& field : Fields)
        sql << ", n." << field;
    sql << " from (select count(*) as N from TB_Notice where NT_DATE = ";
    sql.value(DayText(aDay)) << ") c left join TB_Notice n on n.NT_DATE = ";
    sql.value(DayText(aDay)) << " and (n.NT_STATE = ";
    sql.value(Notices::Waiting) << " or n.NT_QUEUED >= ";
    sql.value(StampText(aLastRead.addSecs(-QueuedMarginSeconds)));
    if (!aWaiting.isEmpty()) {
        sql << " or n.NT_EVENTID in (";
        for (qsizetype i = 0; i < aWaiting.size(); ++i) {
            sql << (i ? ", " : "");
            sql.value(aWaiting.at(i));
        }
        sql << ")";
    }
    return sql << ") order by n.NT_OCCURRED, n.NT_EVENTID";
}

} // namespace

TfmNoticeReport::TfmNoticeReport(QWidget* owner)
    : QDialog(owner) {
    setObjectName(QStringLiteral("fmNoticeReport"));
    setWindowTitle(QStringLiteral("알림기록"));
    FormParts::setCloseBoxOnly(this);
    resize(882, 631);
    CreateSearchPanel();
    pan_EmployeeList = CountedListPanel::fillBelow(this, AdvSmoothPanel2, QPoint(10, 21));
    sg_NoticeList = new TAdvStringGrid(pan_EmployeeList);
    sg_NoticeList->setObjectName(QStringLiteral("sg_NoticeList"));
    sg_NoticeList->setAccessibleName(QStringLiteral("알림 목록"));
    SetupGrid();
    pan_EmployeeList->setList(sg_NoticeList);
    RefreshTimer = new QTimer(this);
    RefreshTimer->setInterval(RefreshMs);
    connect(dt_Date, &QDateEdit::dateChanged, this, &TfmNoticeReport::dt_DateChange);
    connect(btn_TestSend, &QPushButton::clicked, this, &TfmNoticeReport::btn_TestSendClick);
    connect(ed_TestPhone, &QLineEdit::returnPressed, this, &TfmNoticeReport::btn_TestSendClick);
    // Sends again what is checked once the list is whole.
    connect(btn_Resend, &QPushButton::clicked, this,
            [this] { L_oReload.whenFilled(btn_Resend, [this] { btn_ResendClick(); }); });
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::close);
    connect(RefreshTimer, &QTimer::timeout, this, &TfmNoticeReport::RefreshTimerTimer);
    dt_Date->setDate(Clock::today());
    LoadNotices();
    RefreshTimer->start();
}

TfmNoticeReport::~TfmNoticeReport() = default;

void TfmNoticeReport::Execute(QWidget* owner) {
    FormParts::execModal<TfmNoticeReport>(owner);
}

void TfmNoticeReport::CreateSearchPanel() {
    AdvSmoothPanel2 = new QFrame(this);
    AdvSmoothPanel2->setObjectName(QStringLiteral("AdvSmoothPanel2"));
    AdvSmoothPanel2->setFixedHeight(105);
    lb_Search = FormParts::namedLabel(AdvSmoothPanel2, "lb_Search", QStringLiteral("조회조건"));
    lb_Search->setFont(QFont(QStringLiteral("맑은 고딕"), 15));
    AdvSmoothLabel3 = FormParts::namedLabel(AdvSmoothPanel2, "AdvSmoothLabel3", QStringLiteral("조회일자"));
    dt_Date = new QDateEdit(AdvSmoothPanel2);
    FormParts::labelField(AdvSmoothLabel3, dt_Date, "dt_Date");
    dt_Date->setCalendarPopup(true);
    dt_Date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dt_Date->setFixedWidth(99);
    lb_Phone = FormParts::namedLabel(AdvSmoothPanel2, "lb_Phone", QStringLiteral("시험 전화번호"));
    ed_TestPhone = new QLineEdit(AdvSmoothPanel2);
    FormParts::labelField(lb_Phone, ed_TestPhone, "ed_TestPhone");
    ed_TestPhone->setFixedWidth(120);
    btn_TestSend = FormParts::namedButton(AdvSmoothPanel2, "btn_TestSend", QStringLiteral("시험발송"));
    btn_Resend = FormParts::namedButton(AdvSmoothPanel2, "btn_Resend", QStringLiteral("다시보내기"));
    btn_Close = FormParts::namedButton(AdvSmoothPanel2, "btn_Close", QStringLiteral("닫기"));

    auto* grid = new QGridLayout(AdvSmoothPanel2);
    grid->setContentsMargins(12, 8, 12, 8);
    grid->addWidget(lb_Search, 0, 0, 1, 3);
    grid->addWidget(AdvSmoothLabel3, 1, 0);
    grid->addWidget(dt_Date, 1, 1);
    grid->addWidget(lb_Phone, 1, 2);
    grid->addWidget(ed_TestPhone, 1, 3);
    grid->addWidget(btn_TestSend, 1, 4);
    grid->setColumnStretch(5, 1);
    grid->addWidget(btn_Resend, 1, 6);
    grid->addWidget(btn_Close, 1, 7);
    for (QPushButton* button : {btn_TestSend, btn_Resend, btn_Close})
        button->setFixedSize(80, 20);
}

void TfmNoticeReport::SetupGrid() {
    sg_NoticeList->SetColCount(ColumnCount);
    sg_NoticeList->SetDefaultColWidth(80);
    sg_NoticeList->SetColWidths(ColCheck, 29);
    sg_NoticeList->SetColWidths(ColName, 110);
    sg_NoticeList->SetColWidths(ColPhone, 120);
    sg_NoticeList->SetColWidths(ColAttempts, 50);
    sg_NoticeList->SetColWidths(ColError, 200);
    sg_NoticeList->SetRowSelect(false);
    // Editing serves the check-boxes only.
    sg_NoticeList->SetEditing(true);
    sg_NoticeList->OnCanEditCell = [this](int aCol, int aRow) {
        return aCol == ColCheck && sg_NoticeList->HasCheckBox(aCol, aRow);
    };
    sg_NoticeList->SetActiveCellBold(true);
    const QStringList headers{QString(),
                              QStringLiteral("시각"),
                              QStringLiteral("종류"),
                              QStringLiteral("이름"),
                              QStringLiteral("전화번호"),
                              QStringLiteral("상태"),
                              QStringLiteral("발송시각"),
                              QStringLiteral("시도"),
                              QStringLiteral("마지막 오류")};
    for (int col = 0; col < headers.size(); ++col)
        sg_NoticeList->SetCells(col, 0, headers[col]);
}

void TfmNoticeReport::LoadNotices() {
    L_oReload.run([this] { return FillNotices(); });
}

// False when the window was destroyed while pending events ran. The day is read whole when it is
// chosen; after that only what changed is read and put in place.
bool TfmNoticeReport::FillNotices() {
    const bool sameDay = m_shownDay == dt_Date->date();
    if (sameDay && m_lastRead.isValid()) {
        QPointer<TfmNoticeReport> self(this);
        const bool placed = PlaceChangedNotices();
        if (!self) return false;
        if (placed) return true;
    }
    // Read again for the day shown, the list keeps the rows checked and where it was scrolled to.
    const QStringList checked = sameDay ? CheckedIds() : QStringList();
    const int top = sameDay ? sg_NoticeList->TopRow() : 1;
    m_shownDay = dt_Date->date();
    m_lastRead = QDateTime();
    m_listed = 0;
    pan_EmployeeList->SetCount(0);
    InitStringGrid(sg_NoticeList, ColEventId, 2, false);
    QPointer<TfmNoticeReport> self(this);
    const QDateTime reading = Clock::now();
    TADOQuery query(dmDataBase->ADOConnection);
    const bool opened = dmDataBase->OpenQuery(query, noticesSql(dt_Date->date()), Fields);
    if (!self) return false; // a statement that waits lets pending events run
    if (!opened || query.RecordCount() == 0) {
        if (opened) m_lastRead = reading;
        return true;
    }
    m_listed = query.RecordCount();
    sg_NoticeList->SetRowCount(m_listed + 1);
    pan_EmployeeList->SetCount(m_listed);
    query.First();
    // A long day's list fills while the countdown and the sender go on.
    const bool whole = PendingEvents::forEachStep(
        m_listed,
        [&](int aIndex) {
            SetNoticeRow(aIndex + 1, query, 0, checked.contains(query.Field(7).AsString()));
            query.Next();
        },
        [&] { return self && !L_oReload.stale(); });
    if (!self) return false;
    if (!whole) return true; // read whole again next time
    m_lastRead = reading;
    sg_NoticeList->SetTopRow(top);
    return true;
}

// The row's cells from the query's current record, its fields from aFirst on in Fields' order.
void TfmNoticeReport::SetNoticeRow(int aRow, const TADOQuery& aQuery, int aFirst, bool bChecked) {
    const auto field = [&aQuery, aFirst](int aIndex) { return aQuery.Field(aFirst + aIndex).AsString(); };
    if (!sg_NoticeList->HasCheckBox(ColCheck, aRow)) sg_NoticeList->AddCheckBox(ColCheck, aRow, bChecked);
    sg_NoticeList->SetCells(ColTime, aRow, field(0).mid(11, 8));
    sg_NoticeList->SetCells(ColKind, aRow, kindWords(field(1)));
    sg_NoticeList->SetCells(ColName, aRow, field(2));
    sg_NoticeList->SetCells(ColPhone, aRow, field(3));
    sg_NoticeList->SetCells(ColState, aRow, field(4));
    sg_NoticeList->SetCells(ColAttempts, aRow, field(5));
    sg_NoticeList->SetCells(ColError, aRow, field(6));
    sg_NoticeList->SetCells(ColEventId, aRow, field(7));
    sg_NoticeList->SetCells(ColSentAt, aRow, sentAtText(field(8), m_shownDay));
    sg_NoticeList->SetRowColor(aRow, field(4) == Notices::Failed ? FailedColor : QColor());
}

// The notices changed since the last reading put in their rows, new ones after the last; false
// when the list must be read whole instead (one went, one sorts before a listed one, or the list
// was empty), and when the reading failed.
bool TfmNoticeReport::PlaceChangedNotices() {
    const int listed = m_listed;
    QHash<QString, int> rowOf;
    QStringList waiting;
    for (int row = 1; row <= listed; ++row) {
        rowOf.insert(sg_NoticeList->Cells(ColEventId, row), row);
        if (sg_NoticeList->Cells(ColState, row) == Notices::Waiting)
            waiting << sg_NoticeList->Cells(ColEventId, row);
    }
    const QDateTime reading = Clock::now();
    TADOQuery query(dmDataBase->ADOConnection);
    QStringList columns{QStringLiteral("N")};
    columns << Fields;
    QPointer<TfmNoticeReport> self(this);
    if (!dmDataBase->OpenQuery(query, changedNoticesSql(m_shownDay, m_lastRead, waiting), columns) || !self ||
        query.RecordCount() == 0 || listed == 0)
        return false;
    query.First();
    const int count = query.Field(0).AsInteger();
    const QString last = sg_NoticeList->Cells(ColTime, listed) + sg_NoticeList->Cells(ColEventId, listed);
    std::vector<int> added;
    for (; !query.Eof(); query.Next()) {
        if (query.Field(8).IsNull()) continue; // nothing changed
        const auto found = rowOf.constFind(query.Field(8).AsString());
        if (found != rowOf.constEnd()) {
            SetNoticeRow(*found, query, 1, false);
            continue;
        }
        if (query.Field(1).AsString().mid(11, 8) + query.Field(8).AsString() <= last) return false;
        added.push_back(0);
    }
    if (count != listed + int(added.size())) return false;
    if (!added.empty()) {
        sg_NoticeList->SetRowCount(count + 1);
        int row = listed;
        for (query.First(); !query.Eof(); query.Next())
            if (!query.Field(8).IsNull() && !rowOf.contains(query.Field(8).AsString()))
                SetNoticeRow(++row, query, 1, false);
        m_listed = count;
        pan_EmployeeList->SetCount(count);
    }
    m_lastRead = reading;
    return true;
}

QStringList TfmNoticeReport::CheckedIds() const {
    QStringList ids;
    for (int row = 1; row < sg_NoticeList->RowCount(); ++row)
        if (sg_NoticeList->HasCheckBox(ColCheck, row) && sg_NoticeList->GetCheckBoxState(ColCheck, row))
            ids << sg_NoticeList->Cells(ColEventId, row);
    return ids;
}

// Failed ones with a phone: a row of place 0 (no student, no phone) has nowhere to go.
QStringList TfmNoticeReport::CheckedResendableIds() const {
    QStringList ids;
    for (int row = 1; row < sg_NoticeList->RowCount(); ++row)
        if (sg_NoticeList->HasCheckBox(ColCheck, row) && sg_NoticeList->GetCheckBoxState(ColCheck, row) &&
            sg_NoticeList->Cells(ColState, row) == Notices::Failed &&
            !sg_NoticeList->Cells(ColEventId, row).endsWith(QLatin1String(":0")))
            ids << sg_NoticeList->Cells(ColEventId, row);
    return ids;
}

void TfmNoticeReport::dt_DateChange() {
    LoadNotices();
}

// A reading while the list still fills would start it over; the next tick reads it again.
void TfmNoticeReport::RefreshTimerTimer() {
    if (!L_oReload.filling()) LoadNotices();
}

void TfmNoticeReport::btn_TestSendClick() {
    if (NoticeText::normalisedPhone(ed_TestPhone->text()).isEmpty())
        return MessageBoxes::notice(QStringLiteral("전화번호를 9자리 이상의 숫자로 입력하십시오."), this);
    QPointer<TfmNoticeReport> self(this);
    if (!TdmDBFunction::StoreTestNotice(ed_TestPhone->text()) || !self) return; // a failure is told
    if (!NoticeSender::instance())
        MessageBoxes::notice(QStringLiteral("Timer.ini [Notice]에 Command=도 Webhook=도 없어 시험 알림은 "
                                            "보내지 않고 대기합니다."),
                             this);
    dt_Date->setDate(Clock::today());
    QTimer::singleShot(AfterHandOverMs, this, &TfmNoticeReport::LoadNotices);
}

void TfmNoticeReport::btn_ResendClick() {
    const QStringList ids = CheckedResendableIds();
    if (ids.isEmpty() && !CheckedIds().isEmpty())
        return MessageBoxes::notice(QStringLiteral("선택한 알림 중 다시 보낼 수 있는 실패 알림이 없습니다. "
                                                   "전화번호가 있는 실패 알림만 다시 보냅니다."),
                                    this);
    if (ids.isEmpty())
        return MessageBoxes::notice(QStringLiteral("다시 보낼 실패 알림을 선택하십시오."), this);
    QPointer<TfmNoticeReport> self(this);
    if (!TdmDBFunction::ResendNotices(ids) || !self) return;
    SetGridCheckAll(sg_NoticeList, false);
    QTimer::singleShot(AfterHandOverMs, this, &TfmNoticeReport::LoadNotices);
}
