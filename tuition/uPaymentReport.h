#pragma once

#include "grid/ListReload.h"

#include <QDate>
#include <QDialog>

class CountedListPanel;
class QAction;
class QCalendarWidget;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class SqlText;
class TAdvStringGrid;

// The payments of one month with their total: narrowed by part of a name, checked payments can
// be cancelled, and the list saved as a workbook.
class TfmPaymentReport : public QDialog {
    Q_OBJECT
public:
    explicit TfmPaymentReport(QWidget* owner = nullptr);
    ~TfmPaymentReport() override;

    // Creates the window over its owner, shows it modally and destroys it when it closes.
    static void Execute(QWidget* owner);
    // Lists the payments of aMonth's month, as choosing it in the calendar or typing it does.
    void ShowMonth(const QDate& aMonth);

    QFrame* Panel1;
    QLabel* Label2;
    QLineEdit* ed_PayMonth;
    QAction* ed_PayMonthBtn;
    QLabel* Label1;
    QLineEdit* ed_name;
    QPushButton* btn_paycancel;
    QPushButton* btn_Receipt;
    QPushButton* btn_Excel;
    QPushButton* AdvGlowButton1;
    CountedListPanel* pan_EmployeeList;
    TAdvStringGrid* sg_list;
    QLabel* lb_SearchCount1;
    QLabel* lb_SearchCount;
    QLabel* lb_Count1;
    QCalendarWidget* MonthCalendar1;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Payment {
        QString month;
        QString seq;
    };

    int L_nEmployeeCheckCount = 0;
    QDate L_dShownMonth; // the first day of the month listed
    ListReload L_oReload{this};

    void CreateComponents();
    void CreateTopPanel();
    void SetupGrid();
    void CreateCalendar();
    void ConnectHandlers();

    void FormCreate();
    void LoadMonthPayment();
    bool FillMonthPayment();
    void FillTotalRow(int aRow, __int128 aTotal);
    void ShowTotal(int aPayments, __int128 aTotal);
    SqlText MonthPaymentSql() const;
    int PaymentRowCount() const;
    QList<Payment> CheckedPayments() const;

    void ed_PayMonthClickBtn();
    void ed_PayMonthExit();
    void MonthCalendar1DblClick(const QDate& aDate);
    void ed_nameKeyUp();
    void sg_listCheckBoxClick(int aCol, int aRow, bool bState);
    bool sg_listCanEditCell(int aCol, int aRow) const;
    void btn_paycancelClick();
    void CancelCheckedPayments();
    void btn_ExcelClick();
    void btn_ReceiptClick();
    void Btn_CloseClick();
};

extern TfmPaymentReport* fmPaymentReport;
