/*
 * A modal window for the tuition roster. It lists the active members of TB_PaymentSet with their
 * paid state, adds members, stores cell edits at once, and runs collect, cancel and delete on
 * checked rows as database batches. It also prints receipts and opens a refund for one student.
 * The constructor prefetches the first list and the figures, builds and connects the widgets, and
 * fills the list. Every reload goes through L_oReload, which runs one fill at a time and lets
 * actions wait through whenFilled until the list is whole. Database calls may let pending events
 * run, so after each one the code checks a QPointer before touching the window.
 */
#include "uPaymentProcess.h"

#include "data/PaymentRule.h"
#include "data/StoredForms.h"
#include "data/TuitionFigures.h"
#include "data/uDBFunction.h"
#include "data/uDataBase.h"
#include "db/AdoDatabase.h"
#include "db/SqlContains.h"
#include "db/SqlText.h"
#include "dialogs/FormParts.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/OneLineEdit.h"
#include "dialogs/TypingPause.h"
#include "grid/GridRows.h"
#include "grid/PendingEvents.h"
#include "grid/TAdvStringGrid.h"
#include "platform/Clock.h"
#include "platform/LogFile.h"
#include "platform/OneLine.h"
#include "tuition/Receipts.h"
#include "tuition/uRefund.h"
#include "workbook/GridExport.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// Set by the constructor to the newest window. The destructor clears it only while it still points
// at that window.
TfmPaymentProcess* fmPaymentProcess = nullptr;

namespace {

const QString PaidText = QStringLiteral("수납완료");
const QString UnpaidText = QStringLiteral("미수납");
const QString CollectText = QStringLiteral("수납");
const QString CancelCollectText = QStringLiteral("수납취소");
const QString NameText = QStringLiteral("이름");
const QString PaymentDayText = QStringLiteral("수납일");
const QString TuitionText = QStringLiteral("수강료");
const QString Phone1Text = QStringLiteral("전화번호1");
const QString Phone2Text = QStringLiteral("전화번호2");
const QString PaymentStatusText = QStringLiteral("수납현황");
const QString PaymentDayNumberMessage = QStringLiteral("수납일은 꼭 숫자로 입력 하셔야 합니다.");
const QString TuitionNumberMessage = QStringLiteral("수강료는 꼭 숫자로 입력 하셔야 합니다.");

// Grid columns in the order fillRosterRow writes them and the header list names them. ColKey holds
// PS_SEQ and has no header, and ColumnCount (9) sizes the grid.
enum Column {
    ColCheck,
    ColName,
    ColDay,
    ColAmount,
    ColPhone1,
    ColPhone2,
    ColLastPayDay,
    ColStatus,
    ColKey,
    ColumnCount
};
// The indexes of cmb_State's items, in the order they are added, so findText's result can be
// passed on directly.
enum StateChoice { StateAll, StatePaid, StateUnpaid };

// The roster's columns the list shows; a roster without one of them lists nothing.
const QStringList ListedColumns{QStringLiteral("PS_SEQ"),          QStringLiteral("PS_NAME"),
                                QStringLiteral("PS_DAY"),          QStringLiteral("PS_AMT"),
                                QStringLiteral("PS_PHONENUM1"),    QStringLiteral("PS_PHONENUM2"),
                                QStringLiteral("PS_LASTPAYMONTH"), QStringLiteral("PS_LASTPAYDAY")};

// What the columns hold, for their alignment.
const QMap<int, WorkbookExport::ColumnKind> ColumnKinds{{ColAmount, WorkbookExport::ColumnKind::Amount},
                                                        {ColLastPayDay, WorkbookExport::ColumnKind::Date}};

// Unpaid rows are yellow as a whole. Their status cell gets the lighter UnpaidStatusColor through
// sg_listGetCellColor.
const QColor UnpaidRowColor(255, 255, 0);
const QColor UnpaidStatusColor(255, 255, 128);

// The listed columns by position, looked up once a fill rather than once a cell.
struct RosterFields {
    // Takes ListedColumns by position 0 to 7, so that list must keep the order key, name, day,
    // amount, phone1, phone2, last pay month, last pay day.
    explicit RosterFields(const TADOQuery& oQuery)
        : key(oQuery.FieldIndex(ListedColumns[0]))
        , name(oQuery.FieldIndex(ListedColumns[1]))
        , day(oQuery.FieldIndex(ListedColumns[2]))
        , amount(oQuery.FieldIndex(ListedColumns[3]))
        , phone1(oQuery.FieldIndex(ListedColumns[4]))
        , phone2(oQuery.FieldIndex(ListedColumns[5]))
        , lastPayMonth(oQuery.FieldIndex(ListedColumns[6]))
        , lastPayDay(oQuery.FieldIndex(ListedColumns[7])) {}
    int key, name, day, amount, phone1, phone2, lastPayMonth, lastPayDay;
};

// The roster for a name filter and a state choice (an index of cmb_State, or -1 for none).
SqlText rosterSql(const QString& aName, int aState) {
    // Only rows with PS_STATE 1 are listed. Deleting a member sets it to 0, which hides the member
    // here.
    SqlText sql("select * from TB_PaymentSet ");
    sql << " where PS_STATE = 1  ";
    if (!aName.isEmpty()) appendContains(sql, "PS_NAME", aName);
    // Text typed into the combo that names no choice filters nothing, like "전체".
    switch (aState) {
    case StatePaid:
        // Both conditions are judged for today, so the same filter can list different rows on
        // another day.
        PaymentRule::appendPaidCondition(sql, Clock::today());
        break;
    case StateUnpaid:
        PaymentRule::appendUnpaidCondition(sql, Clock::today());
        break;
    default:
        break;
    }
    // Rows come sorted by payment day, then by name; header clicks re-sort only inside the grid.
    sql << " order by PS_DAY,PS_NAME";
    return sql;
}

void fillRosterRow(TAdvStringGrid* oGrid, int aRow, const TADOQuery& oQuery, const RosterFields& aFields,
                   const PaymentRule::PaidTest& aIsPaid) {
    // The payment day is read once and used twice: as a number for the paid test and as text for
    // its cell.
    const TField day = oQuery.Field(aFields.day);
    // Paid is decided from the last paid month and the payment day by aIsPaid. Both the status
    // text and the row colour follow it.
    const bool paid = aIsPaid(oQuery.Field(aFields.lastPayMonth).AsString(), day.AsLargeInt());
    oGrid->AddCheckBox(ColCheck, aRow, false);
    // The first cell stays empty for the check box. The cells follow the Column order and end with
    // the key.
    oGrid->SetRowCells(aRow,
                       {QStringView(), oQuery.Field(aFields.name).AsString(), day.AsString(),
                        FormatAmountText(oQuery.Field(aFields.amount)),
                        oQuery.Field(aFields.phone1).AsString(), oQuery.Field(aFields.phone2).AsString(),
                        FormatDateText(oQuery.Field(aFields.lastPayDay).AsString(), true),
                        paid ? PaidText : UnpaidText, oQuery.Field(aFields.key).AsString()});
    oGrid->SetRowColor(aRow, paid ? QColor(Qt::white) : UnpaidRowColor);
}

// "2024년 3월" of a month's "yyyymm".
QString monthWords(const QString& aMonth) {
    // "202403" gives "2024년 3월", because toInt drops the month's leading zero.
    return QStringLiteral("%1년 %2월").arg(aMonth.left(4)).arg(aMonth.mid(4).toInt());
}

// An amount of the list or a total: digit groups, and 0 as "0".
QString wonText(__int128 aAmount) {
    // The 128-bit type lets sums of many 64-bit amounts grow without wrapping.
    return (aAmount == 0 ? QStringLiteral("0") : FormatTotalText(aAmount)) + QStringLiteral("원");
}

QString countText(int aCount) {
    return QStringLiteral("%1명").arg(aCount);
}

// "홍길동", or "홍길동 외 2명" for several.
QString namesText(const QStringList& aNames) {
    // An empty list gives an empty text, and a single name is returned alone. "외 N명" counts the
    // names after the first.
    if (aNames.size() < 2) return aNames.value(0);
    return QStringLiteral("%1 외 %2").arg(aNames.first(), countText(int(aNames.size()) - 1));
}

QString joinedLine(const QStringList& aParts) {
    return aParts.join(QStringLiteral(" · "));
}

} // namespace

TfmPaymentProcess::TfmPaymentProcess(QWidget* owner, bool bUnpaidOnly)
    : QDialog(owner) {
    fmPaymentProcess = this;
    setObjectName(QStringLiteral("fmPaymentProcess"));
    setWindowTitle(QStringLiteral("수납처리"));
    FormParts::setCloseBoxOnly(this);
    resize(825, 685);
    // The first list (no name) and the figures are read while the widgets are built.
    dmDataBase->ADOConnection->Prefetch(std::vector<SqlText>{
        rosterSql(QString(), bUnpaidOnly ? StateUnpaid : StateAll), TuitionFigures::Sql(Clock::today())});
    // The prefetched statements match the first ones FillPaymentList and ShowFigures build: an
    // empty name and the state that bUnpaidOnly picks. Handlers are connected after the widgets
    // exist, and FormCreate runs last because it uses them.
    CreateComponents(bUnpaidOnly);
    ConnectHandlers();
    FormCreate();
}

TfmPaymentProcess::~TfmPaymentProcess() {
    if (fmPaymentProcess == this) fmPaymentProcess = nullptr;
}

void TfmPaymentProcess::Execute(QWidget* owner, bool bUnpaidOnly) {
    // Builds the window and runs it modally through FormParts, passing bUnpaidOnly on to the
    // constructor.
    FormParts::execModal<TfmPaymentProcess>(owner, bUnpaidOnly);
}

void TfmPaymentProcess::CreateComponents(bool bUnpaidOnly) {
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Panel1 and Panel2 have fixed heights, so all remaining height goes to the grid, the only
    // widget given stretch.
    Panel1->setFixedHeight(137);
    auto* top = new QVBoxLayout(Panel1);
    top->addWidget(CreateMemberGroup());
    top->addStretch();
    top->addLayout(CreateFilterLine(bUnpaidOnly));

    sg_list = new TAdvStringGrid(this);
    sg_list->setObjectName(QStringLiteral("sg_list"));
    sg_list->setAccessibleName(QStringLiteral("회원 목록"));
    SetupGrid();
    lb_Figures = FormParts::namedLabel(this, "lb_Figures", QString());
    lb_Figures->setContentsMargins(8, 4, 8, 0);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(41);
    Btn_Close = FormParts::namedButton(Panel2, "Btn_Close", QStringLiteral("화면닫기"));
    Btn_Close->setFixedWidth(149);
    // Btn_Close is placed by hand, not by a layout. This sets its vertical centre, and FormResize
    // re-centres it horizontally on each resize.
    Btn_Close->move(0, (Panel2->height() - Btn_Close->sizeHint().height()) / 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(sg_list, 1);
    layout->addWidget(lb_Figures);
    layout->addWidget(Panel2);
    // "회원추가" ends the first row on the screen, "영수증" begins the buttons of the filter line.
    FormParts::setTabChain({ed_Addname, ed_PayDay, ed_PayAmt, btn_Setting, ed_Phone1, ed_Phone2, btn_Delete,
                            ed_name, cmb_State, btn_Receipt, btn_Refund, btn_Pay, btn_Paycancel, sg_list,
                            Btn_Close});
}

QGroupBox* TfmPaymentProcess::CreateMemberGroup() {
    AdvGroupBox1 = new QGroupBox(QStringLiteral("회원관리"), Panel1);
    AdvGroupBox1->setObjectName(QStringLiteral("AdvGroupBox1"));
    AdvGroupBox1->setFixedHeight(88);
    Label3 = FormParts::namedLabel(AdvGroupBox1, "Label3", NameText);
    ed_Addname = new QLineEdit(AdvGroupBox1);
    FormParts::labelField(Label3, ed_Addname, "ed_Addname");
    OneLine::keep(ed_Addname);
    Label4 = FormParts::namedLabel(AdvGroupBox1, "Label4", PaymentDayText);
    ed_PayDay = new QLineEdit(AdvGroupBox1);
    FormParts::labelField(Label4, ed_PayDay, "ed_PayDay");
    ed_PayDay->setFixedWidth(62);
    Label5 = FormParts::namedLabel(AdvGroupBox1, "Label5", TuitionText);
    ed_PayAmt = new QLineEdit(AdvGroupBox1);
    FormParts::labelField(Label5, ed_PayAmt, "ed_PayAmt");
    Label6 = FormParts::namedLabel(AdvGroupBox1, "Label6", Phone1Text);
    ed_Phone1 = new QLineEdit(AdvGroupBox1);
    FormParts::labelField(Label6, ed_Phone1, "ed_Phone1");
    Label7 = FormParts::namedLabel(AdvGroupBox1, "Label7", Phone2Text);
    ed_Phone2 = new QLineEdit(AdvGroupBox1);
    FormParts::labelField(Label7, ed_Phone2, "ed_Phone2");
    btn_Setting = FormParts::namedButton(AdvGroupBox1, "btn_Setting", QStringLiteral("회원추가"));
    btn_Delete = FormParts::namedButton(AdvGroupBox1, "btn_Delete", QStringLiteral("회원삭제"));

    // Two rows in an eight-column grid. The stretch on the empty column 6 pushes both buttons to
    // column 7 at the right, and ed_Phone2 spans columns 3 to 5.
    auto* grid = new QGridLayout(AdvGroupBox1);
    grid->addWidget(Label3, 0, 0);
    grid->addWidget(ed_Addname, 0, 1);
    grid->addWidget(Label4, 0, 2);
    grid->addWidget(ed_PayDay, 0, 3, Qt::AlignLeft);
    grid->addWidget(Label5, 0, 4);
    grid->addWidget(ed_PayAmt, 0, 5);
    grid->addWidget(btn_Setting, 0, 7);
    grid->addWidget(Label6, 1, 0);
    grid->addWidget(ed_Phone1, 1, 1);
    grid->addWidget(Label7, 1, 2);
    grid->addWidget(ed_Phone2, 1, 3, 1, 3);
    grid->addWidget(btn_Delete, 1, 7);
    grid->setColumnStretch(6, 1);
    return AdvGroupBox1;
}

QLayout* TfmPaymentProcess::CreateFilterLine(bool bUnpaidOnly) {
    Label1 = FormParts::namedLabel(Panel1, "Label1", NameText);
    ed_name = new QLineEdit(Panel1);
    FormParts::labelField(Label1, ed_name, "ed_name");
    OneLine::keep(ed_name);
    Label2 = FormParts::namedLabel(Panel1, "Label2", PaymentStatusText);
    cmb_State = new QComboBox(Panel1);
    cmb_State->setObjectName(QStringLiteral("cmb_State"));
    cmb_State->setAccessibleName(PaymentStatusText);
    // Editable with NoInsert: typed text never becomes an item, so findText can return -1, which
    // rosterSql treats as no filter.
    cmb_State->setEditable(true);
    cmb_State->setInsertPolicy(QComboBox::NoInsert);
    cmb_State->addItems({QStringLiteral("전체"), CollectText, UnpaidText});
    // Starting on 미수납 when bUnpaidOnly makes the first fill match the statement the constructor
    // prefetched.
    cmb_State->setCurrentIndex(bUnpaidOnly ? StateUnpaid : StateAll);
    Label2->setBuddy(cmb_State);
    btn_Pay = FormParts::namedButton(Panel1, "btn_Pay", CollectText);
    btn_Paycancel = FormParts::namedButton(Panel1, "btn_Paycancel", CancelCollectText);
    btn_Receipt = FormParts::namedButton(Panel1, "btn_Receipt", QStringLiteral("영수증"));
    btn_Refund = FormParts::namedButton(Panel1, "btn_Refund", TfmRefund::Title);

    auto* line = new QHBoxLayout;
    line->addWidget(Label1);
    line->addWidget(ed_name);
    line->addWidget(Label2);
    line->addWidget(cmb_State);
    line->addStretch();
    line->addWidget(btn_Receipt);
    line->addWidget(btn_Refund);
    line->addWidget(btn_Pay);
    line->addWidget(btn_Paycancel);
    return line;
}

void TfmPaymentProcess::SetupGrid() {
    sg_list->SetColCount(ColumnCount);
    sg_list->SetDefaultColWidth(120);
    sg_list->SetColWidths(ColCheck, 23);
    // The text columns leave room for the status and a vertical scroll bar at the window's size,
    // also in the wider Korean fonts of the distributions.
    for (const auto& [col, width] : {std::pair{ColName, 100},
                                     {ColDay, 60},
                                     {ColAmount, 90},
                                     {ColPhone1, 110},
                                     {ColPhone2, 110},
                                     {ColLastPayDay, 100}})
        sg_list->SetColWidths(col, width);
    // Editing is enabled for the grid as a whole; sg_listCanEditCell decides cell by cell.
    sg_list->SetEditing(true);
    // Eight headers for nine columns, so the key column gets none.
    const QStringList headers{QString(),
                              NameText,
                              PaymentDayText,
                              TuitionText,
                              Phone1Text,
                              Phone2Text,
                              QStringLiteral("최종수납일"),
                              PaymentStatusText};
    for (int col = 0; col < headers.size(); ++col)
        sg_list->SetCells(col, 0, headers[col]);
    GridExport::alignColumns(sg_list, ColumnKinds);
    // Header clicks sort the rows; FillPaymentList turns this off while it writes rows.
    sg_list->SetSortOnHeaderClick(true);
    sg_list->OnCanEditCell = [this](int aCol, int aRow) { return sg_listCanEditCell(aCol, aRow); };
    sg_list->OnGetCellColor = [this](int aCol, int aRow, QColor& oBackground, QColor& oText) {
        sg_listGetCellColor(aCol, aRow, oBackground, oText);
    };
}

void TfmPaymentProcess::ConnectHandlers() {
    connect(btn_Setting, &QPushButton::clicked, this, &TfmPaymentProcess::btn_SettingClick);
    connect(btn_Delete, &QPushButton::clicked, this, &TfmPaymentProcess::btn_DeleteClick);
    connect(btn_Pay, &QPushButton::clicked, this, &TfmPaymentProcess::btn_PayClick);
    connect(btn_Paycancel, &QPushButton::clicked, this, &TfmPaymentProcess::btn_PaycancelClick);
    connect(btn_Receipt, &QPushButton::clicked, this, &TfmPaymentProcess::btn_ReceiptClick);
    connect(btn_Refund, &QPushButton::clicked, this, &TfmPaymentProcess::btn_RefundClick);
    connect(Btn_Close, &QPushButton::clicked, this, &TfmPaymentProcess::Btn_CloseClick);
    // Check-box clicks and committed edits are the only grid events this window reacts to.
    connect(sg_list, &TAdvStringGrid::CheckBoxClick, this, &TfmPaymentProcess::sg_listCheckBoxClick);
    connect(sg_list, &TAdvStringGrid::CellEdited, this, &TfmPaymentProcess::sg_listCellEdited);
    // Follows every change of the typed text, also one composed by an input method.
    TypingPause::whenPaused(ed_name, [this] { ed_nameKeyUp(); });
    // A change of state, chosen or typed, reloads the list from the top.
    connect(cmb_State, &QComboBox::currentTextChanged, this, &TfmPaymentProcess::cmb_StateChange);
}

void TfmPaymentProcess::FormCreate() {
    // The payment day defaults to today's day of the month in two digits, e.g. "05" on the 5th.
    // ClearInput leaves it, so members added one after another keep the same day.
    ed_PayDay->setText(Clock::today().toString(QStringLiteral("dd")));
    LoadPaymentList(0);
    ShowFigures();
}

// The figures are the academy's, whatever the list's filter: read when the window opens and after
// each change of the roster or its payments.
void TfmPaymentProcess::ShowFigures() {
    TuitionFigures::Figures figures;
    // Reading the figures may let pending events run, and the window may be closed meanwhile.
    QPointer<TfmPaymentProcess> self(this);
    const bool read = TuitionFigures::Read(Clock::today(), figures);
    if (!self) return;
    // A failed read empties the label instead of leaving the old figures.
    lb_Figures->setText(read ? joinedLine({QStringLiteral("%1 %2").arg(UnpaidText, countText(figures.unpaid)),
                                           QStringLiteral("미수금 %1").arg(wonText(figures.owed)),
                                           QStringLiteral("오늘 수납 %1건 %2")
                                               .arg(figures.paidToday)
                                               .arg(wonText(figures.takenToday))})
                             : QString());
}

void TfmPaymentProcess::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

void TfmPaymentProcess::FormResize() {
    // Keeps the button's y and centres its x. For an 825-wide window and a 149-wide button, x =
    // 412 - 74 = 338.
    Btn_Close->move(width() / 2 - Btn_Close->width() / 2, Btn_Close->y());
}

// A reload asked for while one runs (a key typed into the filter meanwhile) is done once the
// running one has stopped, so the list always ends up showing the latest filter.
bool TfmPaymentProcess::LoadPaymentList(int aTopRow) {
    // Kept in a member rather than captured, so a reload queued behind a running one uses the top
    // row of the latest request.
    L_nTopRow = aTopRow;
    L_oReload.run([this] { return FillPaymentList(L_nTopRow); });
    // The result is always true.
    return true;
}

// False when the window was destroyed while pending events ran.
bool TfmPaymentProcess::FillPaymentList(int aTopRow) {
    const SqlText sql = PaymentListSql();
    // The grid is cleared before the statement is opened.
    InitStringGrid(sg_list, ColKey, 2, true);
    QPointer<TfmPaymentProcess> self(this);
    TADOQuery query(dmDataBase->ADOConnection);
    const bool opened = dmDataBase->OpenQuery(query, sql, ListedColumns);
    if (!self) return false; // a statement that waits lets pending events run
    // A failed open is logged with the statement and leaves the grid cleared. It still returns
    // true, because the window is alive.
    if (!opened) {
        WriteLogFile(TdmDataBase::LogFileName(), QLatin1String("DBError()") + sql.shown());
        return true;
    }
    // The row count is the header plus one per record. With no records, the grid keeps the rows
    // InitStringGrid gave it.
    if (query.RecordCount() > 0) sg_list->SetRowCount(query.RecordCount() + 1);
    const RosterFields fields(query);
    // One test, built for today, serves every row of this fill.
    const PaymentRule::PaidTest isPaid(Clock::today());
    // Sorting half-filled rows would move them under the rows still being written.
    sg_list->SetSortOnHeaderClick(false);
    // Rows are written in steps, with pending events run between them. The fill stops early once
    // the window is gone or a newer reload has made this one stale, and whole tells which
    // happened.
    const bool whole = PendingEvents::forEachStep(
        query.RecordCount(),
        [&](int aIndex) {
            fillRosterRow(sg_list, aIndex + 1, query, fields, isPaid);
            // Next after each row keeps the cursor in step with aIndex.
            query.Next();
        },
        [&] { return self && !L_oReload.stale(); });
    if (!self) return false;
    // Sorting is turned back on even after an early stop.
    sg_list->SetSortOnHeaderClick(true);
    // The earlier top row is restored only when the whole list was filled.
    if (whole && aTopRow != 0) sg_list->SetTopRow(aTopRow);
    return true;
}

SqlText TfmPaymentProcess::PaymentListSql() const {
    // The combo's text, chosen or typed, is looked up among the items; a text that names none
    // gives -1.
    return rosterSql(ed_name->text(), cmb_State->findText(cmb_State->currentText()));
}

void TfmPaymentProcess::ClearInput() {
    // ed_PayDay is left as it is.
    ed_Addname->clear();
    ed_PayAmt->clear();
    ed_Phone1->clear();
    ed_Phone2->clear();
}

QList<TfmPaymentProcess::Student> TfmPaymentProcess::CheckedStudents() const {
    QList<Student> students;
    // Row 0 is the header. A row whose key is not numeric, such as the empty row of an empty list,
    // is never taken, even when checked.
    for (int row = 1; row < sg_list->RowCount(); ++row) {
        const QString key = sg_list->Cells(ColKey, row);
        if (sg_list->GetCheckBoxState(ColCheck, row) && IsNumeric(key))
            students.append({key, sg_list->Cells(ColName, row), sg_list->Cells(ColAmount, row)});
    }
    return students;
}

QStringList TfmPaymentProcess::CheckedKeys() const {
    QStringList keys;
    for (const Student& student : CheckedStudents())
        keys << student.key;
    return keys;
}

// The tuition the list shows for the students; a text that is no whole number adds nothing.
QString TfmPaymentProcess::TuitionTotalText(const QList<Student>& aStudents) {
    __int128 total = 0;
    for (const Student& student : aStudents) {
        bool whole = false;
        // Commas are removed before parsing, so "150,000" and "200,000" total 350000. A blank or
        // any other text adds 0.
        const qint64 amount = QString(student.tuition).remove(QLatin1Char(',')).toLongLong(&whole);
        if (whole) total += amount;
    }
    return QStringLiteral("합계 %1").arg(wonText(total));
}

// The frame of the three actions on checked rows. One asked for while the list fills waits for
// the whole list. The rows are taken before the action starts, so a reload started meanwhile (a
// filter key) cannot shift them. The action runs on all of them as one job of the database's
// thread: the window handles its events meanwhile and never waits row by row, and the job's end
// (its notices, the list again) is shown as soon as it comes.
void TfmPaymentProcess::RunOnCheckedStudents(QPushButton* oButton, const QString& aNothingChecked,
                                             const QString& aCaption, const Question& aQuestion,
                                             const CheckedAction& aAction) {
    L_oReload.whenFilled(oButton, [this, oButton, aNothingChecked, aCaption, aQuestion, aAction] {
        ActOnCheckedStudents(oButton, aNothingChecked, aCaption, aQuestion, aAction);
    });
}

void TfmPaymentProcess::ActOnCheckedStudents(QPushButton* oButton, const QString& aNothingChecked,
                                             const QString& aCaption, const Question& aQuestion,
                                             const CheckedAction& aAction) {
    // Holds the button for the whole action. It is ended by running.end() in the callback below.
    ButtonJob running(this, oButton);
    // The rows are read only now, when the list is whole.
    const QList<Student> students = CheckedStudents();
    if (students.isEmpty()) {
        MessageBoxes::notice(aNothingChecked, this);
        return;
    }
    QPointer<TfmPaymentProcess> self(this);
    // The question may read the database (CancelQuestion does), so the window is checked again
    // after it.
    const QString question = aQuestion(students);
    if (!self) return;
    const bool confirmed = MessageBoxes::question(aCaption, question, this);
    if (!self || !confirmed) return;
    // Only the keys go to the action; the names and tuition served the question.
    QStringList keys;
    for (const Student& student : students)
        keys << student.key;
    // The callback captures running by reference, so waitForEnd must keep this frame alive until
    // the job has called it. If the window is gone by then, the list and figures are skipped, but
    // the job still ends.
    aAction(keys, [this, self, &running] {
        if (self) {
            LoadPaymentList(sg_list->TopRow());
            ShowFigures();
        }
        running.end();
    });
    running.waitForEnd();
}

void TfmPaymentProcess::btn_PayClick() {
    RunOnCheckedStudents(
        btn_Pay, QStringLiteral("수납처리 할 학생이 선택되지 않았습니다."), CollectText,
        [](const QList<Student>& aStudents) {
            QStringList names;
            for (const Student& student : aStudents)
                names << student.name;
            // The question names the students, today's month being collected, and the listed
            // tuition total.
            return QStringLiteral("%1 학생의 수강료를 수납하시겠습니까?\n").arg(namesText(names)) +
                   joinedLine({monthWords(MonthText(Clock::today())), TuitionTotalText(aStudents)});
        },
        [this](const QStringList& aNos, const std::function<void()>& aEnded) {
            // One batch records this month's payment for every key, dated today. Its results come
            // back to the lambda on this window.
            dmDataBase->StartBatch<TdmDBFunction::PaymentResults>(
                TdmDBFunction::MonthPayments(MonthText(Clock::today()), aNos, Clock::today()), this,
                [this, aEnded](const TdmDBFunction::PaymentResults& aResults) {
                    QPointer<TfmPaymentProcess> self(this);
                    // A tuition stored by another program may not fit a payment.
                    for (const auto result : aResults)
                        if (result == TdmDBFunction::PaymentResult::Unfit)
                            MessageBoxes::notice(TuitionNumberMessage, self);
                    // aEnded runs after the notices in every case, so the list and figures refresh
                    // and the button's job ends.
                    aEnded();
                });
        });
}

void TfmPaymentProcess::btn_PaycancelClick() {
    RunOnCheckedStudents(btn_Paycancel, QStringLiteral("수납취소 할 학생이 선택되지 않았습니다."),
                         CancelCollectText, &TfmPaymentProcess::CancelQuestion,
                         [this](const QStringList& aNos, const std::function<void()>& aEnded) {
                             // One batch cancels each key's latest payment. Any result other than
                             // Cancelled gets its own notice.
                             dmDataBase->StartBatch<TdmDBFunction::CancelResults>(
                                 TdmDBFunction::LastMonthPaymentCancels(aNos), this,
                                 [this, aEnded](const TdmDBFunction::CancelResults& aResults) {
                                     QPointer<TfmPaymentProcess> self(this);
                                     for (const auto result : aResults)
                                         if (result != TdmDBFunction::CancelResult::Cancelled)
                                             NoticeLastNotFound(self);
                                     aEnded();
                                 });
                         });
}

// What a cancel removes: each student's latest payment, read here as the cancel will find it.
QString TfmPaymentProcess::CancelQuestion(const QList<Student>& aStudents) {
    QStringList keys;
    for (const Student& student : aStudents)
        keys << student.key;
    // Uses the same reading as the receipts, so the question counts what the cancel will find;
    // students without a payment drop out of the count.
    const QList<Receipts::Receipt> payments = Receipts::ReadLatestPayments(keys);
    QStringList months;
    __int128 total = 0;
    for (const Receipts::Receipt& payment : payments) {
        // Each month is listed once and sorted as "yyyymm" text, which for six digits is time
        // order. Worked example: latest payments in 202403 and 202402 give "2024년 2월, 2024년 3월"
        // before the count and total.
        if (!months.contains(payment.month)) months << payment.month;
        bool whole = false;
        // Stored amounts are parsed as they are, with no commas removed; a text that does not
        // parse adds nothing.
        const qint64 amount = payment.amount.toLongLong(&whole);
        if (whole) total += amount;
    }
    months.sort();
    for (QString& month : months)
        month = monthWords(month);
    QStringList line{countText(int(payments.size())), QStringLiteral("합계 %1").arg(wonText(total))};
    // When no payments are found, the month part is left out and the line starts with "0명".
    if (!months.isEmpty()) line.prepend(months.join(QStringLiteral(", ")));
    return QStringLiteral("수납취소하시겠습니까?\n") + joinedLine(line);
}

// Each checked student's latest payment, on a page of its own.
void TfmPaymentProcess::btn_ReceiptClick() {
    L_oReload.whenFilled(btn_Receipt, [this] {
        // The button stays disabled while the receipts are read and printed.
        const DisabledButton running(btn_Receipt);
        // Opens with a preview. Students without a payment get no page, and when none has one,
        // Print shows its own notice.
        Receipts::Print(this, Receipts::ReadLatestPayments(CheckedKeys()), true);
    });
}

// One checked student at a time: the refund is worked out month by month for that student.
void TfmPaymentProcess::btn_RefundClick() {
    L_oReload.whenFilled(btn_Refund, [this] {
        const QList<Student> students = CheckedStudents();
        // No student and several students each get their own notice; the refund dialog takes
        // exactly one key and name.
        if (students.size() != 1) {
            MessageBoxes::notice(students.isEmpty() ? QStringLiteral("퇴원정산할 학생이 선택되지 않았습니다.")
                                                    : QStringLiteral("퇴원정산은 한 학생씩 하셔야 합니다."),
                                 this);
            return;
        }
        QPointer<TfmPaymentProcess> self(this);
        TfmRefund::Execute(this, students.front().key, students.front().name);
        // After the refund dialog closes, the list reloads at the same top row if the window still
        // exists.
        if (self) LoadPaymentList(sg_list->TopRow());
    });
}

void TfmPaymentProcess::btn_DeleteClick() {
    RunOnCheckedStudents(
        btn_Delete, QStringLiteral("삭제할 대상이 선택되지 않았습니다."), CollectText,
        [](const QList<Student>& aStudents) {
            return QStringLiteral("회원을 삭제 하시겠습니까?\n") +
                   joinedLine({countText(int(aStudents.size())),
                               QStringLiteral("수강료 ") + TuitionTotalText(aStudents)});
        },
        [this](const QStringList& aNos, const std::function<void()>& aEnded) {
            dmDataBase->StartBatch<TdmDBFunction::GroupResults>(
                TdmDBFunction::PaymentSetNumberUpdates(aNos, QStringLiteral("PS_STATE"), QStringLiteral("0")),
                this, [aEnded](const TdmDBFunction::GroupResults&) { aEnded(); });
        });
}

void TfmPaymentProcess::NoticeLastNotFound(QWidget* oOwner) {
    MessageBoxes::notice(QStringLiteral("최종 데이터를 확인하지 못하였습니다."), oOwner);
}

void TfmPaymentProcess::btn_SettingClick() {
    // The button stays disabled until this handler returns.
    const DisabledButton running(btn_Setting);
    // A statement that waits lets pending events run: the window may be gone after each.
    QPointer<TfmPaymentProcess> self(this);
    // Checks run in the order name, payment day, tuition; the first failure shows its notice and
    // stops. The phone numbers are not checked.
    const QString name = ed_Addname->text();
    if (name.isEmpty()) {
        MessageBoxes::notice(QStringLiteral("이름은 꼭 입력 하셔야 합니다."), this);
        return;
    }
    if (!IsStorableNumber(ed_PayDay->text())) {
        MessageBoxes::notice(PaymentDayNumberMessage, this);
        return;
    }
    if (!IsStorableNumber(ed_PayAmt->text())) {
        MessageBoxes::notice(TuitionNumberMessage, this);
        return;
    }
    // A result of 1 asks whether to add a second member with the same name; any other result adds
    // the member without asking.
    const int exists = TdmDBFunction::ExistPaymentSetName(name);
    if (!self) return;
    if (exists == 1) {
        const bool confirmed = MessageBoxes::question(
            QStringLiteral("Information"),
            QStringLiteral("같은 이름의 학생이 존재 합니다. 추가 하시겠습니까?"), this);
        if (!self || !confirmed) return;
    }
    TdmDBFunction::AddPaymentSet(name, ed_PayDay->text(), ed_PayAmt->text(), ed_Phone1->text(),
                                 ed_Phone2->text());
    if (!self) return;
    // The list loads last: the window may be closed while it loads.
    ClearInput();
    ShowFigures();
    if (!self) return;
    LoadPaymentList(sg_list->TopRow());
}

// Checking every row while the list fills checks the whole list once it is filled, as the header
// box shows then.
void TfmPaymentProcess::sg_listCheckBoxClick(int aCol, int aRow, bool bState) {
    Q_UNUSED(aCol);
    Q_UNUSED(bState);
    // Only the header's check box acts here; the row boxes need no handler.
    if (aRow != 0) return;
    // Runs once the list is filled and uses the header box's state at that time, so rows written
    // by a running fill are included.
    L_oReload.whenFilled(nullptr, [this] { SetGridCheckAll(sg_list, sg_list->GetCheckBoxState(0, 0)); });
}

// A correction is stored when the cell's edit is committed; the list is not reloaded, so status,
// colours and order follow at the next load.
void TfmPaymentProcess::sg_listCellEdited(int aCol, int aRow) {
    // A statement that waits lets pending events run; a payment day or tuition changes the figures.
    QPointer<TfmPaymentProcess> self(this);
    const QString key = sg_list->Cells(ColKey, aRow);
    // A row without a numeric key, such as the empty row of an empty list, stores nothing.
    if (!IsNumeric(key)) return;
    const QString text = sg_list->Cells(aCol, aRow);
    switch (aCol) {
    case ColName: {
        // The name is reduced to one line, and a changed text is written back to the cell. An
        // empty result stays in the cell but is not stored.
        const QString name = OneLine::text(text);
        if (name != text) sg_list->SetCells(aCol, aRow, name);
        if (!name.isEmpty()) TdmDBFunction::UpdatePaymentSetText(key, QStringLiteral("PS_NAME"), name);
        break;
    }
    case ColDay:
        // The day is stored only when it is a storable number. The figures refresh only when the
        // update succeeded and the window still exists.
        if (IsStorableNumber(text) &&
            TdmDBFunction::UpdatePaymentSetNumber(key, QStringLiteral("PS_DAY"), text) && self)
            ShowFigures();
        break;
    case ColAmount: {
        // The grid shows digit groups, so commas are removed first: "150,000" is stored as 150000.
        const QString amount = QString(text).remove(QLatin1Char(','));
        if (IsStorableNumber(amount) &&
            TdmDBFunction::UpdatePaymentSetNumber(key, QStringLiteral("PS_AMT"), amount) && self)
            ShowFigures();
        break;
    }
    case ColPhone1:
        // Phone numbers are stored as typed, without checks.
        TdmDBFunction::UpdatePaymentSetText(key, QStringLiteral("PS_PHONENUM1"), text);
        break;
    case ColPhone2:
        TdmDBFunction::UpdatePaymentSetText(key, QStringLiteral("PS_PHONENUM2"), text);
        break;
    default:
        break;
    }
}

// The check column holds check-boxes only: the empty row of an empty list takes no typing there.
bool TfmPaymentProcess::sg_listCanEditCell(int aCol, int aRow) const {
    Q_UNUSED(aRow);
    // The last pay day and the status come from payments, so typing in them is refused.
    return aCol != ColCheck && aCol != ColLastPayDay && aCol != ColStatus;
}

void TfmPaymentProcess::sg_listGetCellColor(int aCol, int aRow, QColor& oBackground, QColor& oText) const {
    // Only status cells of data rows are coloured; the header and the other columns keep the
    // grid's colours.
    if (aCol != ColStatus || aRow == 0) return;
    // The colour is chosen from the cell's text, so it stays right after sorting moves rows.
    oBackground = sg_list->Cells(aCol, aRow) == UnpaidText ? UnpaidStatusColor : QColor(Qt::white);
    oText = Qt::black;
}

void TfmPaymentProcess::ed_nameKeyUp() {
    // A new name filter lists from the top.
    LoadPaymentList(0);
}

void TfmPaymentProcess::cmb_StateChange() {
    LoadPaymentList(0);
}

void TfmPaymentProcess::Btn_CloseClick() {
    close();
}

void TfmPaymentProcess::reject() {
    // Only the four member fields count as typed. ed_PayDay is left out because FormCreate fills
    // it with today's day.
    bool typed = false;
    for (const QLineEdit* field : {ed_Addname, ed_PayAmt, ed_Phone1, ed_Phone2})
        typed = typed || !field->text().trimmed().isEmpty();
    QPointer<TfmPaymentProcess> self(this);
    // The question is asked only when something was typed, and a "no" keeps the window open.
    if (typed &&
        !MessageBoxes::question(
            windowTitle(), QStringLiteral("입력한 회원이 추가되지 않았습니다. 창을 닫으시겠습니까?"), this))
        return;
    // The window may be gone after the question, so the base reject runs only while it still
    // exists.
    if (self) QDialog::reject();
}
