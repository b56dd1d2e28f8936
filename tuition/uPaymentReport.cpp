#include "uPaymentReport.h"

#include "data/StoredForms.h"
#include "data/uDBFunction.h"
#include "data/uDataBase.h"
#include "db/AdoDatabase.h"
#include "db/SqlContains.h"
#include "dialogs/FormParts.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/TypingPause.h"
#include "grid/CountedListPanel.h"
#include "grid/GridRows.h"
#include "grid/PendingEvents.h"
#include "grid/TAdvStringGrid.h"
#include "platform/Clock.h"
#include "tuition/Receipts.h"
#include "workbook/GridExport.h"

#include <QAction>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>

TfmPaymentReport* fmPaymentReport = nullptr;

namespace {

const QString MonthFieldFormat = QStringLiteral("yyyy년 MM월");
const QString CancelText = QStringLiteral("수납취소");
const QString TotalText = QStringLiteral("합계");

enum Column {
    ColCheck,
    ColMonth,
    ColName,
    ColPayDay,
    ColAmount,
    ColPhone1,
    ColPhone2,
    ColStudent,
    ColPayment,
    ColumnCount
};

// What the columns hold, for their alignment and the workbook.
const QMap<int, WorkbookExport::ColumnKind> ColumnKinds{{ColPayDay, WorkbookExport::ColumnKind::Date},
                                                        {ColAmount, WorkbookExport::ColumnKind::Amount}};

// Where the list's values stand in the result, looked up once per search.
struct PaymentFields {
    explicit PaymentFields(const TADOQuery& oQuery)
        : month(oQuery.FieldIndex(QStringLiteral("MP_MONTH")))
        , name(oQuery.FieldIndex(QStringLiteral("PS_NAME")))
        , payDay(oQuery.FieldIndex(QStringLiteral("MP_PAYDAY")))
        , amount(oQuery.FieldIndex(QStringLiteral("MP_AMT")))
        , phone1(oQuery.FieldIndex(QStringLiteral("PS_PHONENUM1")))
        , phone2(oQuery.FieldIndex(QStringLiteral("PS_PHONENUM2")))
        , student(oQuery.FieldIndex(QStringLiteral("PS_SEQ")))
        , payment(oQuery.FieldIndex(QStringLiteral("MP_SEQ"))) {}
    int month, name, payDay, amount, phone1, phone2, student, payment;
};

// The first day of the month a person typed: "2024년 4월", "2024-04", "2024.4", "202404" and the
// like; an invalid date when the text names no month.
QDate typedMonth(const QString& aText) {
    static const QRegularExpression month(
        QStringLiteral("^\\s*(\\d{4})\\s*(?:년|[-./])?\\s*(\\d{1,2})\\s*(?:월)?\\s*$"));
    const QRegularExpressionMatch match = month.match(aText);
    if (!match.hasMatch()) return QDate();
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), 1);
}

// The payments of a month ("yyyymm") whose student's name holds aName.
SqlText monthPaymentSql(const QString& aMonth, const QString& aName) {
    SqlText sql("select a.MP_MONTH,b.PS_NAME,a.MP_PAYDAY,a.MP_AMT,b.PS_PHONENUM1,b.PS_PHONENUM2,a.PS_SEQ"
                ",a.MP_SEQ from TB_MonthPaymentList a");
    sql << " Left Join TB_PaymentSet b "
        << " On(a.PS_SEQ = b.PS_SEQ) "
        << " where a.MP_MONTH = ";
    sql.value(aMonth) << " ";
    if (!aName.isEmpty()) appendContains(sql, "b.PS_NAME", aName);
    sql << " order by a.PS_SEQ,a.MP_SEQ";
    return sql;
}

// Fills one payment row and gives its amount.
qint64 fillPaymentRow(TAdvStringGrid* oGrid, int aRow, const TADOQuery& oQuery,
                      const PaymentFields& aFields) {
    const TField amount = oQuery.Field(aFields.amount);
    oGrid->AddCheckBox(ColCheck, aRow, false);
    oGrid->SetRowCells(
        aRow, {QStringView(), oQuery.Field(aFields.month).AsString(), oQuery.Field(aFields.name).AsString(),
               FormatDateText(oQuery.Field(aFields.payDay).AsString(), true), FormatAmountText(amount),
               oQuery.Field(aFields.phone1).AsString(), oQuery.Field(aFields.phone2).AsString(),
               oQuery.Field(aFields.student).AsString(), oQuery.Field(aFields.payment).AsString()});
    return amount.AsLargeInt();
}

} // namespace

TfmPaymentReport::TfmPaymentReport(QWidget* owner)
    : QDialog(owner) {
    fmPaymentReport = this;
    setObjectName(QStringLiteral("fmPaymentReport"));
    setWindowTitle(QStringLiteral("수납현황보고서"));
    FormParts::setCloseBoxOnly(this);
    resize(803, 578);
    // This month's payments, as FormCreate lists them, are read while the widgets are built.
    dmDataBase->ADOConnection->Prefetch(monthPaymentSql(MonthText(Clock::today()), QString()));
    CreateComponents();
    ConnectHandlers();
    FormCreate();
}

TfmPaymentReport::~TfmPaymentReport() {
    if (fmPaymentReport == this) fmPaymentReport = nullptr;
}

void TfmPaymentReport::Execute(QWidget* owner) {
    FormParts::execModal<TfmPaymentReport>(owner);
}

void TfmPaymentReport::CreateComponents() {
    CreateTopPanel();
    pan_EmployeeList = CountedListPanel::fillBelow(this, Panel1, QPoint(10, 17));
    sg_list = new TAdvStringGrid(pan_EmployeeList);
    sg_list->setObjectName(QStringLiteral("sg_list"));
    sg_list->setAccessibleName(QStringLiteral("수납 목록"));
    SetupGrid();
    pan_EmployeeList->setList(sg_list);
    lb_SearchCount1 = pan_EmployeeList->lb_SearchCount1;
    lb_SearchCount = pan_EmployeeList->lb_SearchCount;
    lb_Count1 = pan_EmployeeList->lb_Count1;

    CreateCalendar();
}

void TfmPaymentReport::CreateTopPanel() {
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(65);
    Label2 = FormParts::namedLabel(Panel1, "Label2", QStringLiteral("수납월"));
    ed_PayMonth = new QLineEdit(Panel1);
    FormParts::labelField(Label2, ed_PayMonth, "ed_PayMonth");
    ed_PayMonth->setFixedWidth(169);
    ed_PayMonthBtn =
        ed_PayMonth->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    ed_PayMonthBtn->setObjectName(QStringLiteral("ed_PayMonthBtn"));
    ed_PayMonthBtn->setText(Label2->text());
    Label1 = FormParts::namedLabel(Panel1, "Label1", QStringLiteral("이름"));
    ed_name = new QLineEdit(Panel1);
    FormParts::labelField(Label1, ed_name, "ed_name");
    ed_name->setFixedWidth(177);
    btn_paycancel = FormParts::namedButton(Panel1, "btn_paycancel", CancelText);
    btn_Receipt = FormParts::namedButton(Panel1, "btn_Receipt", QStringLiteral("영수증"));
    btn_Excel = FormParts::namedButton(Panel1, "btn_Excel", QStringLiteral("엑셀"));
    AdvGlowButton1 = FormParts::namedButton(Panel1, "AdvGlowButton1", QStringLiteral("닫기"));

    auto* line = new QHBoxLayout(Panel1);
    line->setContentsMargins(12, 0, 12, 0);
    line->addWidget(Label2);
    line->addWidget(ed_PayMonth);
    line->addSpacing(12);
    line->addWidget(Label1);
    line->addWidget(ed_name);
    line->addStretch();
    for (QPushButton* button : {btn_paycancel, btn_Receipt, btn_Excel, AdvGlowButton1}) {
        button->setFixedSize(70, 20);
        line->addWidget(button);
    }
}

void TfmPaymentReport::SetupGrid() {
    sg_list->SetColCount(ColumnCount);
    sg_list->SetDefaultColWidth(100);
    sg_list->SetColWidths(ColCheck, 29);
    sg_list->SetRowSelect(false);
    sg_list->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Editing serves the check-boxes only.
    sg_list->SetEditing(true);
    sg_list->OnCanEditCell = [this](int aCol, int aRow) { return sg_listCanEditCell(aCol, aRow); };
    const QStringList headers{QString(),
                              Label2->text(),
                              Label1->text(),
                              QStringLiteral("수납일"),
                              QStringLiteral("수납금액"),
                              QStringLiteral("전화번호1"),
                              QStringLiteral("전화번호2")};
    for (int col = 0; col < headers.size(); ++col)
        sg_list->SetCells(col, 0, headers[col]);
    GridExport::alignColumns(sg_list, ColumnKinds);
    sg_list->SetActiveCellBold(true);
}

void TfmPaymentReport::CreateCalendar() {
    MonthCalendar1 = new QCalendarWidget(this);
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    MonthCalendar1->setAccessibleName(Label2->text());
    MonthCalendar1->setFixedSize(218, 160);
    // Week numbers and long day names do not fit that size.
    MonthCalendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    MonthCalendar1->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    MonthCalendar1->hide();
}

void TfmPaymentReport::ConnectHandlers() {
    // Enter, or leaving the field.
    connect(ed_PayMonth, &QLineEdit::editingFinished, this, &TfmPaymentReport::ed_PayMonthExit);
    connect(ed_PayMonthBtn, &QAction::triggered, this, &TfmPaymentReport::ed_PayMonthClickBtn);
    // Double-click or Enter on a day.
    connect(MonthCalendar1, &QCalendarWidget::activated, this, &TfmPaymentReport::MonthCalendar1DblClick);
    // Follows the text as it is after each change, also one composed by an input method.
    TypingPause::whenPaused(ed_name, [this] { ed_nameKeyUp(); });
    connect(sg_list, &TAdvStringGrid::CheckBoxClick, this, &TfmPaymentReport::sg_listCheckBoxClick);
    connect(btn_paycancel, &QPushButton::clicked, this, &TfmPaymentReport::btn_paycancelClick);
    connect(btn_Excel, &QPushButton::clicked, this, &TfmPaymentReport::btn_ExcelClick);
    connect(btn_Receipt, &QPushButton::clicked, this, &TfmPaymentReport::btn_ReceiptClick);
    connect(AdvGlowButton1, &QPushButton::clicked, this, &TfmPaymentReport::Btn_CloseClick);
}

void TfmPaymentReport::FormCreate() {
    ShowMonth(Clock::today());
}

void TfmPaymentReport::LoadMonthPayment() {
    L_oReload.run([this] { return FillMonthPayment(); });
}

// False when the window was destroyed while pending events ran.
bool TfmPaymentReport::FillMonthPayment() {
    L_nEmployeeCheckCount = 0;
    pan_EmployeeList->SetCount(0);
    ShowTotal(0, 0);
    InitStringGrid(sg_list, ColStudent, 2, true);
    QPointer<TfmPaymentReport> self(this);
    TADOQuery query(dmDataBase->ADOConnection);
    const bool opened = dmDataBase->OpenQuery(query, MonthPaymentSql());
    if (!self) return false; // a statement that waits lets pending events run
    if (!opened || query.RecordCount() == 0) return true;

    const int payments = query.RecordCount();
    const PaymentFields fields(query);
    sg_list->SetRowCount(payments + 2); // and the total row
    pan_EmployeeList->SetCount(payments);
    __int128 total = 0; // amounts stored by other programs may each use all of 64 bits
    const bool whole = PendingEvents::forEachStep(
        payments,
        [&](int aIndex) {
            total += fillPaymentRow(sg_list, aIndex + 1, query, fields);
            query.Next();
        },
        [&] { return self && !L_oReload.stale(); });
    if (!self) return false;
    if (whole) {
        FillTotalRow(payments + 1, total);
        ShowTotal(payments, total);
    }
    return true;
}

void TfmPaymentReport::FillTotalRow(int aRow, __int128 aTotal) {
    sg_list->SetCells(ColMonth, aRow, TotalText);
    sg_list->SetCells(ColAmount, aRow, FormatTotalText(aTotal));
}

// Under the list, so the total is read without scrolling to the list's end.
void TfmPaymentReport::ShowTotal(int aPayments, __int128 aTotal) {
    const QString amount = aTotal == 0 ? QStringLiteral("0") : FormatTotalText(aTotal);
    pan_EmployeeList->SetSummary(
        QStringLiteral("%1 %2원 · %3건").arg(TotalText, amount, QString::number(aPayments)));
}

// The month the list shows, never the text typed and not yet taken.
SqlText TfmPaymentReport::MonthPaymentSql() const {
    return monthPaymentSql(MonthText(L_dShownMonth), ed_name->text());
}

int TfmPaymentReport::PaymentRowCount() const {
    int count = 0;
    for (int row = 1; row < sg_list->RowCount(); ++row)
        if (sg_list->HasCheckBox(ColCheck, row)) ++count;
    return count;
}

QList<TfmPaymentReport::Payment> TfmPaymentReport::CheckedPayments() const {
    QList<Payment> payments;
    for (int row = 1; row < sg_list->RowCount(); ++row)
        if (sg_list->GetCheckBoxState(ColCheck, row) && IsNumeric(sg_list->Cells(ColStudent, row)))
            payments.append({sg_list->Cells(ColMonth, row), sg_list->Cells(ColPayment, row)});
    return payments;
}

// The calendar opens under the field, right edges aligned.
void TfmPaymentReport::ed_PayMonthClickBtn() {
    const QPoint field = ed_PayMonth->mapTo(this, QPoint(0, 0));
    MonthCalendar1->move(field.x() + ed_PayMonth->width() - MonthCalendar1->width(),
                         field.y() + ed_PayMonth->height());
    MonthCalendar1->setVisible(!MonthCalendar1->isVisible());
    MonthCalendar1->raise();
    if (MonthCalendar1->isVisible()) MonthCalendar1->setFocus(Qt::PopupFocusReason);
}

// Esc on the open calendar closes the calendar only, as a pop-up's Esc does.
void TfmPaymentReport::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        MonthCalendar1->isVisible()) {
        MonthCalendar1->hide();
        ed_PayMonth->setFocus(Qt::PopupFocusReason);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfmPaymentReport::MonthCalendar1DblClick(const QDate& aDate) {
    MonthCalendar1->hide();
    ShowMonth(aDate);
}

void TfmPaymentReport::ShowMonth(const QDate& aMonth) {
    L_dShownMonth = QDate(aMonth.year(), aMonth.month(), 1);
    ed_PayMonth->setText(L_dShownMonth.toString(MonthFieldFormat));
    MonthCalendar1->setSelectedDate(aMonth);
    LoadMonthPayment();
}

// A typed month is taken as the calendar's choice; text that names no month is refused and the
// field shows the month listed again.
void TfmPaymentReport::ed_PayMonthExit() {
    const QDate month = typedMonth(ed_PayMonth->text());
    if (month == L_dShownMonth) {
        ed_PayMonth->setText(L_dShownMonth.toString(MonthFieldFormat));
        return;
    }
    if (month.isValid()) {
        ShowMonth(month);
        return;
    }
    const QString shown = L_dShownMonth.toString(MonthFieldFormat);
    ed_PayMonth->setText(shown);
    MessageBoxes::notice(QStringLiteral("수납월은 %1처럼 입력 하셔야 합니다.").arg(shown), this);
}

void TfmPaymentReport::ed_nameKeyUp() {
    LoadMonthPayment();
}

// Checking every row while the list fills checks the whole list once it is filled, as the header
// box shows then.
void TfmPaymentReport::sg_listCheckBoxClick(int aCol, int aRow, bool bState) {
    Q_UNUSED(aCol);
    if (aRow == 0) {
        L_oReload.whenFilled(nullptr, [this] {
            const bool all = sg_list->GetCheckBoxState(0, 0);
            SetGridCheckAll(sg_list, all);
            L_nEmployeeCheckCount = all ? PaymentRowCount() : 0;
        });
        return;
    }
    L_nEmployeeCheckCount += bState ? 1 : -1;
}

// Editing serves the check-boxes; the check column of the total row and of the empty row has none
// and takes no typing.
bool TfmPaymentReport::sg_listCanEditCell(int aCol, int aRow) const {
    return aCol == ColCheck && sg_list->HasCheckBox(aCol, aRow);
}

// Deletes exactly the payments the checked rows show. The student's last paid month and day stay:
// this list reports payments, the collection window keeps the roster. Asked for while the list
// fills, it waits for the whole list. The rows are taken before the deletes, so a search started
// meanwhile cannot shift them; the deletes are one job of the database's thread.
void TfmPaymentReport::btn_paycancelClick() {
    L_oReload.whenFilled(btn_paycancel, [this] { CancelCheckedPayments(); });
}

void TfmPaymentReport::CancelCheckedPayments() {
    ButtonJob running(this, btn_paycancel);
    if (L_nEmployeeCheckCount == 0) {
        MessageBoxes::notice(QStringLiteral("수납취소 할 학생이 선택되지 않았습니다."), this);
        return;
    }
    QPointer<TfmPaymentReport> self(this);
    const bool confirmed = MessageBoxes::question(CancelText, QStringLiteral("수납취소하시겠습니까?"), this);
    if (!self || !confirmed) return;
    QList<QPair<QString, QString>> payments;
    for (const Payment& payment : CheckedPayments())
        payments.append({payment.month, payment.seq});
    dmDataBase->StartBatch<TdmDBFunction::GroupResults>(TdmDBFunction::MonthPaymentDeletes(payments), this,
                                                        [this, &running](const TdmDBFunction::GroupResults&) {
                                                            LoadMonthPayment();
                                                            running.end();
                                                        });
    running.waitForEnd();
}

// The whole list is saved, also when asked for while it fills.
void TfmPaymentReport::btn_ExcelClick() {
    L_oReload.whenFilled(btn_Excel,
                         [this] { GridExport::saveGridAsWorkbook(this, sg_list, btn_Excel, ColumnKinds); });
}

// A receipt for each checked payment, asked for while the list fills or not.
void TfmPaymentReport::btn_ReceiptClick() {
    L_oReload.whenFilled(btn_Receipt, [this] {
        const DisabledButton running(btn_Receipt);
        QList<Receipts::PaymentKey> keys;
        for (const Payment& payment : CheckedPayments())
            keys.append({payment.month, payment.seq});
        Receipts::Print(this, Receipts::ReadPayments(keys), true);
    });
}

void TfmPaymentReport::Btn_CloseClick() {
    close();
}
