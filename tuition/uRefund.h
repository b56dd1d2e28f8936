#pragma once

#include "data/RefundRule.h"
#include "data/uDBFunction.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

// "퇴원정산": what a student who quits gets back, month by month, as the refund rule gives it for
// the reason and the day of notice; the lessons passed are proposed from the attendance record and
// every figure may be corrected, the refunds following each edit. "환불처리" records all the
// months at once and offers to take the student off the roster.
class TfmRefund : public QDialog {
    Q_OBJECT
public:
    TfmRefund(QWidget* owner, const QString& aNo, const QString& aName);

    // The window's name, which the button that opens it bears too.
    static const QString Title;

    // Creates the window over its owner, shows it modally and destroys it when it closes.
    static void Execute(QWidget* owner, const QString& aNo, const QString& aName);

    QComboBox* cmb_Reason;
    QDateEdit* de_NoticeDay;
    QTableWidget* tb_Months;
    QLabel* lb_Total;
    QPushButton* btn_Refund;
    QPushButton* Btn_Close;

    // The months listed, as recorded by "환불처리" now.
    QList<Refunds::Record> Records() const;

private:
    const QString m_no;
    const QString m_name;
    int m_defaultLessons = 0;
    RefundRule::Boundary m_boundary = RefundRule::Boundary::StudentsBand;
    QList<TdmDBFunction::OpenPayment> m_payments; // not refunded yet, whatever their period
    QList<TdmDBFunction::OpenPayment> m_listed;   // of those, the ones not over on the day of notice
    bool m_filling = false;

    void CreateComponents();
    void ListMonths();
    void Recompute();
    RefundRule::Reason Reason() const;
    int CellNumber(int aRow, int aCol) const;

    void cmb_ReasonChange();
    void de_NoticeDayChange();
    void tb_MonthsCellChanged(int aRow, int aCol);
    void btn_RefundClick();
};
