/*
 * Lists the timers of a date range, optionally narrowed to names holding a typed text, with day,
 * name, arrival, leaving and state, greying and counting the cancelled ones. The constructor
 * prefetches today's statement, builds and wires the widgets, then FormCreate sets both dates to
 * today and loads once. Every change of a date or of the name text goes through
 * LoadTimeEventReport, whose ListReload runs FillTimeEventReport. That fill writes rows in steps,
 * lets pending events run between them, and stops when the window is gone or a newer reload has
 * made it stale. Header sorting is off while rows are written, and the Excel export waits until
 * the list is whole.
 */
#include "uReport.h"

#include "data/StoredForms.h"
#include "data/uDataBase.h"
#include "db/AdoDatabase.h"
#include "db/SqlContains.h"
#include "dialogs/FormParts.h"
#include "grid/CountedListPanel.h"
#include "grid/GridRows.h"
#include "grid/PendingEvents.h"
#include "grid/TAdvStringGrid.h"
#include "platform/Clock.h"
#include "workbook/GridExport.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

// Set by the constructor; the destructor clears it only while it still points to that window, so
// destroying an older window leaves a newer one registered.
TfmReport* fmReport = nullptr;

namespace {

// The order of the headers in SetupGrid and of the cells passed to SetRowCells in
// FillTimeEventReport.
enum Column { ColDate, ColName, ColArrival, ColLeaving, ColState, ColumnCount };

const QString RunningText = QStringLiteral("수업중");
const QString EndedText = QStringLiteral("종료");
// Shown in the state column and also inside the count label built by ShowCancelledCount.
const QString CancelledText = QStringLiteral("취소");
// A cancelled timer stays listed, set apart from the attendance.
const QColor CancelledColor(0x9a, 0x9a, 0x9a);

// "yyyy-mm-dd" followed by the day of the week, "2026-12-10 (목)".
QStringView dayWithWeekday(QStringView aDay, std::array<QChar, 14>& oBuffer) {
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so it picks the character at dayOfWeek()
    // - 1; day 4 picks the fourth.
    static const QString weekdays = QStringLiteral("월화수목금토일");
    const QDate day(aDay.left(4).toInt(), aDay.mid(5, 2).toInt(), aDay.mid(8, 2).toInt());
    // Text that is not exactly ten characters, or whose parts make no valid date (toInt yields 0
    // on a short or non-numeric part), is returned unchanged.
    if (aDay.size() != 10 || !day.isValid()) return aDay;
    // The returned view points into the caller's buffer, so it holds only until the buffer is
    // filled again for the next row.
    std::copy(aDay.begin(), aDay.end(), oBuffer.begin());
    oBuffer[10] = u' ';
    oBuffer[11] = u'(';
    oBuffer[12] = weekdays[day.dayOfWeek() - 1];
    oBuffer[13] = u')';
    return QStringView(oBuffer.data(), oBuffer.size());
}

// The timers of the days from aFrom to aTo whose name holds aName.
SqlText timeEventSql(const QDate& aFrom, const QDate& aTo, const QString& aName) {
    SqlText sql("select * from TB_TimerEvent ");
    // Between takes both ends, so a single day has equal bounds; a start after the end matches
    // nothing.
    sql << " where TE_DATE Between ";
    sql.value(DayText(aFrom)) << " "
                              << " AND ";
    sql.value(DayText(aTo)) << " ";
    // An empty name adds no condition, so every timer of the range is listed.
    if (!aName.isEmpty()) appendContains(sql, "TE_NAME", aName);
    sql << " order by TE_DATE,TE_Seq";
    return sql;
}

} // namespace

TfmReport::TfmReport(QWidget* owner)
    : QDialog(owner) {
    // Registered first, before any widget exists.
    fmReport = this;
    setObjectName(QStringLiteral("fmReport"));
    setWindowTitle(QStringLiteral("보고서"));
    FormParts::setCloseBoxOnly(this);
    resize(882, 631);
    // Today's timers, as FormCreate lists them, are read while the widgets are built.
    dmDataBase->ADOConnection->Prefetch(timeEventSql(Clock::today(), Clock::today(), QString()));
    CreateComponents();
    ConnectHandlers();
    FormCreate();
}

TfmReport::~TfmReport() {
    if (fmReport == this) fmReport = nullptr;
}

void TfmReport::Execute(QWidget* owner) {
    FormParts::execModal<TfmReport>(owner);
}

void TfmReport::CreateComponents() {
    CreateSearchPanel();
    pan_EmployeeList = CountedListPanel::fillBelow(this, AdvSmoothPanel2, QPoint(10, 21));
    sg_EmployeeList = new TAdvStringGrid(pan_EmployeeList);
    sg_EmployeeList->setObjectName(QStringLiteral("sg_EmployeeList"));
    sg_EmployeeList->setAccessibleName(QStringLiteral("출결 목록"));
    SetupGrid();
    pan_EmployeeList->setList(sg_EmployeeList);
    lb_SearchCount1 = pan_EmployeeList->lb_SearchCount1;
    lb_SearchCount = pan_EmployeeList->lb_SearchCount;
    lb_Count1 = pan_EmployeeList->lb_Count1;
    // The label's first text is kept as the unit, so ShowCancelledCount rebuilds the label from it
    // each time instead of adding to its own earlier output.
    L_sCountUnit = lb_Count1->text();
}

void TfmReport::CreateSearchPanel() {
    AdvSmoothPanel2 = new QFrame(this);
    AdvSmoothPanel2->setObjectName(QStringLiteral("AdvSmoothPanel2"));
    AdvSmoothPanel2->setFixedHeight(105);
    lb_Search = FormParts::namedLabel(AdvSmoothPanel2, "lb_Search", QStringLiteral("조회조건"));
    lb_Search->setFont(QFont(QStringLiteral("맑은 고딕"), 15));
    AdvSmoothLabel3 = FormParts::namedLabel(AdvSmoothPanel2, "AdvSmoothLabel3", QStringLiteral("조회기간"));
    dt_FromDate = CreateDatePicker(AdvSmoothLabel3, "dt_FromDate");
    AdvSmoothLabel4 = FormParts::namedLabel(AdvSmoothPanel2, "AdvSmoothLabel4", QStringLiteral("~"));
    dt_ToDate = CreateDatePicker(AdvSmoothLabel4, "dt_ToDate");
    // "~" alone says little to a screen reader.
    dt_ToDate->setAccessibleName(AdvSmoothLabel3->text() + QLatin1Char(' ') + AdvSmoothLabel4->text());
    lb_EtcDetail = FormParts::namedLabel(AdvSmoothPanel2, "lb_EtcDetail", QStringLiteral("이름"));
    ed_SearchName = new QLineEdit(AdvSmoothPanel2);
    FormParts::labelField(lb_EtcDetail, ed_SearchName, "ed_SearchName");
    ed_SearchName->setFixedWidth(120);
    btn_Excel = FormParts::namedButton(AdvSmoothPanel2, "btn_Excel", QStringLiteral("엑셀"));
    btn_Close = FormParts::namedButton(AdvSmoothPanel2, "btn_Close", QStringLiteral("닫기"));

    auto* grid = new QGridLayout(AdvSmoothPanel2);
    grid->setContentsMargins(12, 8, 12, 8);
    grid->addWidget(lb_Search, 0, 0, 1, 3);
    grid->addWidget(AdvSmoothLabel3, 1, 0);
    grid->addWidget(dt_FromDate, 1, 1);
    grid->addWidget(AdvSmoothLabel4, 1, 2);
    grid->addWidget(dt_ToDate, 1, 3);
    grid->addWidget(lb_EtcDetail, 1, 4);
    grid->addWidget(ed_SearchName, 1, 5);
    grid->setColumnStretch(6, 1);
    grid->addWidget(btn_Excel, 1, 7);
    grid->addWidget(btn_Close, 1, 8);
    for (QPushButton* button : {btn_Excel, btn_Close})
        button->setFixedSize(70, 20);
}

QDateEdit* TfmReport::CreateDatePicker(QLabel* oLabel, const char* aName) {
    auto* picker = new QDateEdit(AdvSmoothPanel2);
    FormParts::labelField(oLabel, picker, aName);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setFixedWidth(99);
    return picker;
}

void TfmReport::SetupGrid() {
    sg_EmployeeList->SetColCount(ColumnCount);
    sg_EmployeeList->SetDefaultColWidth(210);
    sg_EmployeeList->SetRowSelect(true);
    sg_EmployeeList->SetEditing(false);
    sg_EmployeeList->SetActiveCellBold(true);
    sg_EmployeeList->setFont(QFont(QStringLiteral("맑은 고딕"), font().pointSize()));
    // The columns share the list's width: every one whole, never a horizontal scroll bar.
    sg_EmployeeList->SetColumnsFitWidth(true);
    // The name header is the search label's text, so the two always read alike.
    const QStringList headers{QStringLiteral("날짜"), lb_EtcDetail->text(), QStringLiteral("등원시간"),
                              QStringLiteral("하원시간"), QStringLiteral("상태")};
    for (int col = 0; col < headers.size(); ++col)
        sg_EmployeeList->SetCells(col, 0, headers[col]);
    sg_EmployeeList->SetSortOnHeaderClick(true);
}

void TfmReport::ConnectHandlers() {
    connect(dt_FromDate, &QDateEdit::dateChanged, this, &TfmReport::dt_FromDateChange);
    // Either date reloads the list; nothing keeps the start on or before the end.
    connect(dt_ToDate, &QDateEdit::dateChanged, this, &TfmReport::dt_FromDateChange);
    // Follows the text as it is after each change, also one composed by an input method; Enter
    // searches too.
    connect(ed_SearchName, &QLineEdit::textEdited, this, &TfmReport::ed_SearchNameKeyPress);
    connect(ed_SearchName, &QLineEdit::returnPressed, this, &TfmReport::ed_SearchNameKeyPress);
    connect(btn_Excel, &QPushButton::clicked, this, &TfmReport::btn_ExcelClick);
    connect(btn_Close, &QPushButton::clicked, this, &TfmReport::btn_CloseClick);
}

void TfmReport::FormCreate() {
    {
        // Blocked so that setting the two dates starts no reload of its own; the blockers end
        // before the single load below.
        const QSignalBlocker fromBlocker(dt_FromDate);
        const QSignalBlocker toBlocker(dt_ToDate);
        dt_FromDate->setDate(Clock::today());
        dt_ToDate->setDate(Clock::today());
    }
    ed_SearchName->clear();
    LoadTimeEventReport();
}

void TfmReport::LoadTimeEventReport() {
    L_oReload.run([this] { return FillTimeEventReport(); });
}

// False when the window was destroyed while pending events ran.
bool TfmReport::FillTimeEventReport() {
    // Cleared before reading, so a failed or empty reading leaves an empty list with no count.
    pan_EmployeeList->SetCount(0);
    ShowCancelledCount(0);
    InitStringGrid(sg_EmployeeList, ColumnCount, 2, false);
    QPointer<TfmReport> self(this);
    TADOQuery query(dmDataBase->ADOConnection);
    const QStringList columns{QStringLiteral("TE_DATE"), QStringLiteral("TE_NAME"),
                              QStringLiteral("TE_STARTTIME"), QStringLiteral("TE_ENDTIME")};
    const bool opened = dmDataBase->OpenQuery(query, TimeEventReportSql(), columns);
    if (!self) return false; // a statement that waits lets pending events run
    // A failed or empty reading still returns true: the window is there and the list is simply
    // empty.
    if (!opened || query.RecordCount() == 0) return true;

    const int date = query.FieldIndex(QStringLiteral("TE_DATE"));
    const int name = query.FieldIndex(QStringLiteral("TE_NAME"));
    const int start = query.FieldIndex(QStringLiteral("TE_STARTTIME"));
    const int end = query.FieldIndex(QStringLiteral("TE_ENDTIME"));
    const int enable = query.FieldIndex(QStringLiteral("TE_ENABLE"));
    // A timer still running ends later than now: its leaving time is the one planned.
    const QString now = StampText(Clock::now());
    const QString planned = QStringLiteral(" 예정");
    sg_EmployeeList->SetRowCount(query.RecordCount() + 1);
    pan_EmployeeList->SetCount(query.RecordCount());
    // Sorting half-filled rows would move them under the rows still being written.
    sg_EmployeeList->SetSortOnHeaderClick(false);
    // Every row reads and formats into the same buffers: a row costs the grid's copy alone.
    QString read[ColumnCount];
    DateTextBuffer day;
    std::array<QChar, 14> dayAndWeekday;
    TimeTextBuffer arrival;
    TimeTextBuffer leaving;
    QString leavingPlanned;
    int cancelled = 0;
    const bool whole = PendingEvents::forEachStep(
        query.RecordCount(),
        [&](int aIndex) {
            const int row = aIndex + 1;
            // The view rests on read[ColLeaving], which is read again for every row.
            const QStringView endStamp = query.Field(end).AsView(read[ColLeaving]);
            bool stored = false;
            // Cancelled only when TE_ENABLE holds a stored 0; a null field leaves stored false,
            // and the timer counts as not cancelled.
            const bool isCancelled = query.Field(enable).AsInteger(&stored) == 0 && stored;
            // A cancelled timer is never running, whatever its end stamp.
            const bool running = !isCancelled && endStamp > QStringView(now);
            // Characters 8 to 13 of the stamp become the time, e.g. 153000 as 15:30:00.
            QStringView leavingText = TimeTextFormat(endStamp.mid(8, 6), leaving);
            if (running) {
                // leavingPlanned owns the joined text, so the view taken from it stays valid until
                // the grid copies the row.
                leavingPlanned = leavingText.toString() + planned;
                leavingText = leavingPlanned;
            }
            sg_EmployeeList->SetRowCells(
                row,
                {dayWithWeekday(DateTextFormat(query.Field(date).AsView(read[ColDate]), true, day),
                                dayAndWeekday),
                 query.Field(name).AsView(read[ColName]),
                 TimeTextFormat(query.Field(start).AsView(read[ColArrival]).mid(8, 6), arrival), leavingText,
                 isCancelled ? CancelledText
                 : running   ? RunningText
                             : EndedText});
            // Every column of the row gets the grey, not the state cell alone.
            if (isCancelled) {
                ++cancelled;
                for (int col = 0; col < ColumnCount; ++col)
                    sg_EmployeeList->SetCellColors(col, row, QColor(), CancelledColor);
            }
            query.Next();
        },
        [&] { return self && !L_oReload.stale(); });
    if (!self) return false;
    // After a stopped fill this counts only the rows written so far.
    ShowCancelledCount(cancelled);
    // A fill that stopped leaves sorting off; the reload that replaced it turns it back on once
    // that fill is whole.
    if (whole) sg_EmployeeList->SetSortOnHeaderClick(true);
    return true;
}

// "15건 (취소 1건)": the cancelled timers are counted among the rows, as they are listed.
void TfmReport::ShowCancelledCount(int aCancelled) {
    // The first arg fills %1 with the unit and %2 with the cancelled word, the second fills %3
    // with the number: unit 건 and 1 cancelled give 건 (취소 1건), read after the count as 15건 (취소 1건).
    lb_Count1->setText(aCancelled == 0
                           ? L_sCountUnit
                           : QStringLiteral("%1 (%2 %3%1)").arg(L_sCountUnit, CancelledText).arg(aCancelled));
    lb_Count1->adjustSize();
}

SqlText TfmReport::TimeEventReportSql() const {
    // Reads the widgets as they are at each call, so every reload follows the current dates and
    // name.
    return timeEventSql(dt_FromDate->date(), dt_ToDate->date(), ed_SearchName->text());
}

QStringView TfmReport::DateTextFormat(QStringView aText, bool bTime, DateTextBuffer& oBuffer) const {
    return FormatDateText(aText, bTime, oBuffer);
}

// "hhnnss" as "hh:nn:ss"; anything shorter stays as it is.
QStringView TfmReport::TimeTextFormat(QStringView aText, TimeTextBuffer& oBuffer) const {
    // Only the first six characters are used when the text is longer.
    if (aText.size() < 6) return aText;
    // Eight characters: two digits, colon, two digits, colon, two digits.
    oBuffer = {aText[0], aText[1], u':', aText[2], aText[3], u':', aText[4], aText[5]};
    return QStringView(oBuffer.data(), oBuffer.size());
}

void TfmReport::dt_FromDateChange() {
    LoadTimeEventReport();
}

void TfmReport::ed_SearchNameKeyPress() {
    LoadTimeEventReport();
}

// The whole list is saved, also when asked for while it fills.
void TfmReport::btn_ExcelClick() {
    using WorkbookExport::ColumnKind;
    // Marks the date column as dates and the arrival and leaving columns as times for the
    // workbook.
    L_oReload.whenFilled(btn_Excel, [this] {
        GridExport::saveGridAsWorkbook(
            this, sg_EmployeeList, btn_Excel,
            {{ColDate, ColumnKind::Date}, {ColArrival, ColumnKind::Time}, {ColLeaving, ColumnKind::Time}});
    });
}

void TfmReport::btn_CloseClick() {
    close();
}
