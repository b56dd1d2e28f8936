#pragma once

#include "grid/ListReload.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class SqlText;
class TADOQuery;
class TAdvStringGrid;

// The tuition desk: the roster with this month's payment status, paying, cancelling, adding and
// removing students, and corrections typed into the list. Every change is stored at once.
class TfmPaymentProcess : public QDialog {
    Q_OBJECT
public:
    explicit TfmPaymentProcess(QWidget* owner = nullptr);
    ~TfmPaymentProcess() override;

    // Creates the window over its owner, shows it modally and destroys it when it closes.
    static void Execute(QWidget* owner);

    // Records one payment of aPayAmt for student aNo in aMonth ("yyyymm").
    void PaymentSetting(const QString& aMonth, const QString& aNo, const QString& aPayAmt);
    // Removes the student's newest payment and rolls the last paid month and day back.
    void LastPaymentCancel(const QString& aNo);

    QFrame* Panel1;
    QGroupBox* AdvGroupBox1;
    QLabel* Label3;
    QLineEdit* ed_Addname;
    QLabel* Label4;
    QLineEdit* ed_PayDay;
    QLabel* Label5;
    QLineEdit* ed_PayAmt;
    QLabel* Label6;
    QLineEdit* ed_Phone1;
    QLabel* Label7;
    QLineEdit* ed_Phone2;
    QPushButton* btn_Setting;
    QPushButton* btn_Delete;
    QLabel* Label1;
    QLineEdit* ed_name;
    QLabel* Label2;
    QComboBox* cmb_State;
    QPushButton* btn_Pay;
    QPushButton* btn_Paycancel;
    QPushButton* btn_Receipt;
    TAdvStringGrid* sg_list;
    QFrame* Panel2;
    QPushButton* Btn_Close;

    // Esc: a student typed in but not added is not lost without a question.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int L_nEmployeeCheckCount = 0;
    ListReload L_oReload{this};
    int L_nTopRow = 0; // where the latest load asked for the list to stand

    void CreateComponents();
    QGroupBox* CreateMemberGroup();
    QLayout* CreateFilterLine();
    void SetupGrid();
    void ConnectHandlers();

    void FormCreate();
    void FormResize();
    bool LoadPaymentList(int aTopRow);
    bool FillPaymentList(int aTopRow);
    SqlText PaymentListSql() const;
    void ClearInput();
    QStringList CheckedKeys() const;
    // Starts the job on the checked students; aEnded is called once its notices have been shown.
    using CheckedAction = std::function<void(const QStringList& aNos, std::function<void()> aEnded)>;
    void RunOnCheckedStudents(QPushButton* oButton, const QString& aNothingChecked, const QString& aCaption,
                              const QString& aQuestion, const CheckedAction& aAction);
    void ActOnCheckedStudents(QPushButton* oButton, const QString& aNothingChecked, const QString& aCaption,
                              const QString& aQuestion, const CheckedAction& aAction);

    static void NoticeLastNotFound(QWidget* oOwner);
    void btn_PayClick();
    void btn_PaycancelClick();
    void btn_ReceiptClick();
    void btn_SettingClick();
    void btn_DeleteClick();
    void sg_listCheckBoxClick(int aCol, int aRow, bool bState);
    void sg_listCellEdited(int aCol, int aRow);
    bool sg_listCanEditCell(int aCol, int aRow) const;
    void sg_listGetCellColor(int aCol, int aRow, QColor& oBackground, QColor& oText) const;
    void ed_nameKeyUp();
    void cmb_StateChange();
    void Btn_CloseClick();
};

extern TfmPaymentProcess* fmPaymentProcess;
