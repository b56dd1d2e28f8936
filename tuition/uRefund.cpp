/*
 * Works out and records what a student who quits gets back for each paid month still running on
 * the day of notice. The constructor reads the lesson count and boundary setting from Timer.ini,
 * builds the widgets, loads the student's open payments and lists the months. ListMonths rebuilds
 * the table from m_payments and the notice day, while Recompute only refills the share and refund
 * columns and the total. Every table write is wrapped in m_filling so the cellChanged handler does
 * not recompute over half-built rows. The refund button stores the records that Records builds at
 * that moment.
 */
#include "uRefund.h"

#include "data/StoredForms.h"
#include "desktop/ProgramDir.h"
#include "dialogs/FormParts.h"
#include "dialogs/MessageBoxes.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <climits>

namespace {
// Lessons per month used when Timer.ini gives no usable LessonsPerMonth.
constexpr int DefaultLessons = 8;

// The order must match the header labels in CreateComponents, and ColumnCount sizes the table.
enum Column { ColMonth, ColPeriod, ColPaid, ColPassed, ColScheduled, ColShare, ColRefund, ColumnCount };

QString dayText(const QDate& aDay) {
    return aDay.toString(QStringLiteral("yyyy-MM-dd"));
}

// For ByDays the text shows the days left over the period, e.g. periodDays 30 and daysUsed 10 give
// "일할 20/30일"; a share not listed here gives an empty text.
QString shareText(const RefundRule::Refund& aRefund) {
    switch (aRefund.share) {
    case RefundRule::Share::Whole:
        return QStringLiteral("전액");
    case RefundRule::Share::TwoThirds:
        return QStringLiteral("2/3");
    case RefundRule::Share::Half:
        return QStringLiteral("1/2");
    case RefundRule::Share::Nothing:
        return QStringLiteral("없음");
    case RefundRule::Share::ByDays:
        return QStringLiteral("일할 %1/%2일")
            .arg(aRefund.periodDays - aRefund.daysUsed)
            .arg(aRefund.periodDays);
    }
    return QString();
}

// Read-only cell for figures the user may not correct; the vertical centring is always added to
// the given alignment.
QTableWidgetItem* fixedItem(const QString& aText, Qt::Alignment aAlignment = Qt::AlignLeft) {
    auto* item = new QTableWidgetItem(aText);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setTextAlignment(aAlignment | Qt::AlignVCenter);
    return item;
}

// Left editable, since it fills the passed and scheduled lesson cells that the user may correct.
QTableWidgetItem* numberItem(int aNumber) {
    auto* item = new QTableWidgetItem(QString::number(aNumber));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// [Tuition] LessonsPerMonth= and RefundBoundary=strict of Timer.ini.
struct RefundSettings {
    int lessons = DefaultLessons;
    RefundRule::Boundary boundary = RefundRule::Boundary::StudentsBand;
};

// LessonsPerMonth replaces the default only when it is an integer above zero, so "0", "-3" or
// "abc" keep 8. RefundBoundary switches to Strict only for "strict" in any case; any other value
// keeps StudentsBand.
RefundSettings readSettings() {
    const IniFile settings(ProgramDir::filePath(QStringLiteral("Timer.ini")));
    const auto read = [&](const char* aKey) {
        return settings.readString(QStringLiteral("Tuition"), QString::fromLatin1(aKey), QString()).trimmed();
    };
    RefundSettings refund;
    bool ok = false;
    const int lessons = read("LessonsPerMonth").toInt(&ok);
    if (ok && lessons > 0) refund.lessons = lessons;
    if (read("RefundBoundary").compare(QLatin1String("strict"), Qt::CaseInsensitive) == 0)
        refund.boundary = RefundRule::Boundary::Strict;
    return refund;
}
} // namespace

const QString TfmRefund::Title = QStringLiteral("퇴원정산");

TfmRefund::TfmRefund(QWidget* owner, const QString& aNo, const QString& aName)
    : QDialog(owner)
    , m_no(aNo)
    , m_name(aName) {
    const RefundSettings settings = readSettings();
    m_defaultLessons = settings.lessons;
    m_boundary = settings.boundary;
    setObjectName(QStringLiteral("fmRefund"));
    setWindowTitle(Title + QStringLiteral(" - ") + aName);
    // Must come before ListMonths, which reads de_NoticeDay and fills tb_Months.
    CreateComponents();
    // m_defaultLessons is handed to the data layer along with the student number.
    TdmDBFunction::ReadOpenPayments(m_no, m_defaultLessons, m_payments);
    ListMonths();
}

void TfmRefund::Execute(QWidget* owner, const QString& aNo, const QString& aName) {
    FormParts::execModal<TfmRefund>(owner, aNo, aName);
}

void TfmRefund::CreateComponents() {
    auto* reasonLabel = FormParts::namedLabel(this, "Label1", QStringLiteral("사유"));
    cmb_Reason = new QComboBox(this);
    cmb_Reason->addItems({QStringLiteral("본인 사정"), QStringLiteral("학원 사정"), QStringLiteral("격리")});
    FormParts::labelField(reasonLabel, cmb_Reason, "cmb_Reason");
    auto* dayLabel = FormParts::namedLabel(this, "Label2", QStringLiteral("퇴원 통보일"));
    // Starts on today; the date is set before dateChanged is connected, so no listing runs yet.
    de_NoticeDay = new QDateEdit(Clock::today(), this);
    de_NoticeDay->setCalendarPopup(true);
    de_NoticeDay->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    FormParts::labelField(dayLabel, de_NoticeDay, "de_NoticeDay");

    tb_Months = new QTableWidget(0, ColumnCount, this);
    tb_Months->setObjectName(QStringLiteral("tb_Months"));
    tb_Months->setAccessibleName(QStringLiteral("환불 수강월"));
    tb_Months->setHorizontalHeaderLabels({QStringLiteral("수강월"), QStringLiteral("수강기간"),
                                          QStringLiteral("납부액"), QStringLiteral("지난 수업"),
                                          QStringLiteral("월 수업횟수"), QStringLiteral("구분"),
                                          QStringLiteral("환불액")});
    tb_Months->verticalHeader()->hide();
    tb_Months->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Only the period column takes spare width; the others fit their contents.
    tb_Months->horizontalHeader()->setSectionResizeMode(ColPeriod, QHeaderView::Stretch);
    // Tab moves focus out of the table instead of from cell to cell.
    tb_Months->setTabKeyNavigation(false);

    lb_Total = FormParts::namedLabel(this, "lb_Total", QString());
    lb_Total->setWordWrap(true);
    btn_Refund = FormParts::namedButton(this, "btn_Refund", QStringLiteral("환불처리"));
    Btn_Close = FormParts::namedButton(this, "Btn_Close", QStringLiteral("닫기"));

    auto* top = new QHBoxLayout;
    top->addWidget(reasonLabel);
    top->addWidget(cmb_Reason);
    top->addSpacing(16);
    top->addWidget(dayLabel);
    top->addWidget(de_NoticeDay);
    top->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btn_Refund);
    bottom->addWidget(Btn_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tb_Months, 1);
    layout->addWidget(lb_Total);
    layout->addLayout(bottom);
    resize(760, 360);

    // Connected after addItems, so filling the combo cannot call Recompute before the table
    // exists.
    connect(cmb_Reason, &QComboBox::currentIndexChanged, this, &TfmRefund::cmb_ReasonChange);
    connect(de_NoticeDay, &QDateEdit::dateChanged, this, &TfmRefund::de_NoticeDayChange);
    connect(tb_Months, &QTableWidget::cellChanged, this, &TfmRefund::tb_MonthsCellChanged);
    connect(btn_Refund, &QPushButton::clicked, this, &TfmRefund::btn_RefundClick);
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::reject);
}

// The months whose period is not over on the day of notice, the lessons passed proposed from the
// attendance record (none for a month paid ahead).
void TfmRefund::ListMonths() {
    const QDate notice = de_NoticeDay->date();
    // Guards against the cellChanged signals that each setItem below emits.
    m_filling = true;
    m_listed.clear();
    tb_Months->setRowCount(0);
    for (const TdmDBFunction::OpenPayment& payment : std::as_const(m_payments)) {
        const RefundRule::Period period = RefundRule::periodOf(payment.month, payment.paid.payDay);
        // A month whose period ends exactly on the notice day is still listed; one that ended
        // earlier, or has no valid period, is left out.
        if (!period.first.isValid() || period.last < notice) continue;
        // Attendance is counted only when the period began before the notice day; a month paid
        // ahead starts at 0.
        const int held = period.first < notice ? TdmDBFunction::LessonsHeld(m_name, period.first, notice) : 0;
        const int row = tb_Months->rowCount();
        tb_Months->insertRow(row);
        // Kept in step with the table rows, because Records pairs m_listed.at(row) with the cells
        // of that row.
        m_listed << payment;
        tb_Months->setItem(
            row, ColMonth,
            fixedItem(QStringLiteral("%1년 %2월").arg(payment.month.left(4), payment.month.mid(4))));
        tb_Months->setItem(row, ColPeriod,
                           fixedItem(dayText(period.first) + QStringLiteral(" ~ ") + dayText(period.last)));
        tb_Months->setItem(row, ColPaid, fixedItem(FormatAmountText(payment.paid.paid), Qt::AlignRight));
        // The proposed count is clamped into 0..scheduled, e.g. 10 held against 8 scheduled shows
        // 8.
        tb_Months->setItem(row, ColPassed, numberItem(qBound(0, held, payment.paid.lessonsScheduled)));
        tb_Months->setItem(row, ColScheduled, numberItem(payment.paid.lessonsScheduled));
        tb_Months->setItem(row, ColShare, fixedItem(QString()));
        tb_Months->setItem(row, ColRefund, fixedItem(QString(), Qt::AlignRight));
    }
    m_filling = false;
    // Runs after m_filling is cleared, so an empty list is still reported and the button disabled.
    Recompute();
}

int TfmRefund::CellNumber(int aRow, int aCol) const {
    bool ok = false;
    const int number = tb_Months->item(aRow, aCol)->text().trimmed().toInt(&ok);
    // INT_MIN marks a cell that is not an integer, such as "" or "abc"; Recompute checks for it.
    return ok ? number : INT_MIN;
}

RefundRule::Reason TfmRefund::Reason() const {
    static const RefundRule::Reason reasons[] = {
        RefundRule::Reason::Learner, RefundRule::Reason::AcademyCannotTeach, RefundRule::Reason::Isolation};
    // Index follows the combo's item order; the clamp sends -1 (no selection) to Learner.
    return reasons[qBound(0, cmb_Reason->currentIndex(), 2)];
}

QList<Refunds::Record> TfmRefund::Records() const {
    QList<Refunds::Record> records;
    for (int row = 0; row < m_listed.size(); ++row) {
        Refunds::Record record{m_listed.at(row).month, m_listed.at(row).seq,
                               m_listed.at(row).paid,  Reason(),
                               de_NoticeDay->date(),   0};
        // The edited cells override the counts read with the payment, even when they hold INT_MIN.
        record.paid.lessonsPassed = CellNumber(row, ColPassed);
        record.paid.lessonsScheduled = CellNumber(row, ColScheduled);
        // The amount stays 0 for a row the rule rejects, so stored records never carry a refund
        // for it.
        if (RefundRule::problemOf(record.paid, record.noticeDay).isEmpty())
            record.amount =
                RefundRule::refundOf(record.paid, record.reason, record.noticeDay, m_boundary).amount;
        records << record;
    }
    return records;
}

// Each month's share and refund, the total and the due day; a figure the rule cannot take is named
// and nothing can be recorded until it is corrected.
void TfmRefund::Recompute() {
    // Share and refund texts below are written with m_filling set, so no edit handler runs for
    // them.
    m_filling = true;
    const QList<Refunds::Record> records = Records();
    QString problem;
    bool onBoundary = false;
    qint64 total = 0;
    for (int row = 0; row < records.size(); ++row) {
        const Refunds::Record& record = records.at(row);
        const bool numbers = record.paid.lessonsPassed != INT_MIN && record.paid.lessonsScheduled != INT_MIN;
        const QString rowProblem = numbers ? RefundRule::problemOf(record.paid, record.noticeDay)
                                           : QStringLiteral("수업횟수는 숫자로 입력 하셔야 합니다.");
        if (!rowProblem.isEmpty()) {
            // Only the first faulty month is named, but every faulty row has its share and refund
            // blanked.
            if (problem.isEmpty())
                problem = tb_Months->item(row, ColMonth)->text() + QStringLiteral(": ") + rowProblem;
            tb_Months->item(row, ColShare)->setText(QString());
            tb_Months->item(row, ColRefund)->setText(QString());
            continue;
        }
        const RefundRule::Refund refund =
            RefundRule::refundOf(record.paid, record.reason, record.noticeDay, m_boundary);
        // One month on a boundary is enough to add the boundary note under the total.
        onBoundary = onBoundary || refund.onBoundary;
        total += refund.amount;
        tb_Months->item(row, ColShare)
            ->setText(shareText(refund) + (refund.onBoundary ? QStringLiteral(" (경계)") : QString()));
        tb_Months->item(row, ColRefund)->setText(FormatAmountText(refund.amount));
    }
    m_filling = false;
    // With nothing listed, the button is disabled and this text takes the place of the total.
    if (records.isEmpty()) problem = QStringLiteral("환불할 수강월이 없습니다.");
    btn_Refund->setEnabled(problem.isEmpty());
    if (!problem.isEmpty()) {
        lb_Total->setText(problem);
        return;
    }
    QString text = QStringLiteral("환불 합계 %1원 · 지급 기한 %2")
                       .arg(FormatAmountText(total), dayText(RefundRule::dueDay(de_NoticeDay->date())));
    if (onBoundary)
        text += m_boundary == RefundRule::Boundary::Strict
                    ? QStringLiteral("\n지난 수업이 꼭 1/3 또는 1/2입니다: 다음 구간으로 계산했습니다.")
                    : QStringLiteral(
                          "\n지난 수업이 꼭 1/3 또는 1/2입니다: 학생에게 유리한 구간으로 계산했습니다.");
    lb_Total->setText(text);
}

void TfmRefund::cmb_ReasonChange() {
    Recompute();
}

void TfmRefund::de_NoticeDayChange() {
    // The notice day decides which months are listed and how many lessons have passed, so the
    // whole table is rebuilt and earlier corrections are lost.
    ListMonths();
}

void TfmRefund::tb_MonthsCellChanged(int /*aRow*/, int aCol) {
    // Only lesson counts feed the rule, and changes made while filling are ignored.
    if (!m_filling && (aCol == ColPassed || aCol == ColScheduled)) Recompute();
}

void TfmRefund::btn_RefundClick() {
    QString message;
    // Records is rebuilt at click time, so the stored figures are the ones shown.
    switch (TdmDBFunction::StoreRefunds(m_no, Records(), message)) {
    case TdmDBFunction::RefundResult::Stored:
        if (MessageBoxes::question(
                Title,
                QStringLiteral("환불 처리되었습니다.\n%1 학생을 회원에서 삭제 하시겠습니까?").arg(m_name),
                this))
            TdmDBFunction::UpdatePaymentSetNumber(m_no, QStringLiteral("PS_STATE"), QStringLiteral("0"));
        accept();
        return;
    case TdmDBFunction::RefundResult::AlreadyRecorded:
        // The data layer passes the earlier processing time as yyyyMMddHHmmss, shown here as
        // yyyy-MM-dd HH:mm.
        MessageBoxes::notice(QStringLiteral("이미 환불 처리된 수강월이 있습니다 (%1 처리).")
                                 .arg(QDateTime::fromString(message, QStringLiteral("yyyyMMddHHmmss"))
                                          .toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
                             this);
        // The open payments are read again and relisted, so the table reflects what is now stored
        // and any corrections are dropped.
        m_payments.clear();
        TdmDBFunction::ReadOpenPayments(m_no, m_defaultLessons, m_payments);
        ListMonths();
        return;
    case TdmDBFunction::RefundResult::Unfit:
        // The data layer's reason is shown and the dialog stays open for correction.
        MessageBoxes::notice(message, this);
        return;
    case TdmDBFunction::RefundResult::Failed:
        return; // told by the data layer
    }
}
