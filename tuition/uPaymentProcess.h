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
    // bUnpaidOnly: the list opens on the unpaid students (the start-up reminder's way in).
    explicit TfmPaymentProcess(QWidget* owner = nullptr, bool bUnpaidOnly = false);
    ~TfmPaymentProcess() override;

    // Creates the window over its owner, shows it modally and destroys it when it closes.
    static void Execute(QWidget* owner, bool bUnpaidOnly = false);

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
    QPushButton* btn_Refund;
    TAdvStringGrid* sg_list;
    QFrame* Panel2;
    QPushButton* Btn_Close;
    QLabel* lb_Figures; // under the list: unpaid students, what they owe, today's payments

    // Esc: a student typed in but not added is not lost without a question.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ListReload L_oReload{this};
    int L_nTopRow = 0; // where the latest load asked for the list to stand

    void CreateComponents(bool bUnpaidOnly);
    QGroupBox* CreateMemberGroup();
    QLayout* CreateFilterLine(bool bUnpaidOnly);
    void SetupGrid();
    void ConnectHandlers();

    void FormCreate();
    void FormResize();
    bool LoadPaymentList(int aTopRow);
    bool FillPaymentList(int aTopRow);
    SqlText PaymentListSql() const;
    void ShowFigures();
    void ClearInput();
    // A checked row: the student's number, name and tuition as the list shows them.
    struct Student {
        QString key;
        QString name;
        QString tuition;
    };
    QList<Student> CheckedStudents() const;
    QStringList CheckedKeys() const;
    static QString TuitionTotalText(const QList<Student>& aStudents);
    static QString CancelQuestion(const QList<Student>& aStudents);
    // The question asked before the action on those students.
    using Question = std::function<QString(const QList<Student>& aStudents)>;
    // Starts the job on the checked students; aEnded is called once its notices have been shown.
    using CheckedAction = std::function<void(const QStringList& aNos, std::function<void()> aEnded)>;
    void RunOnCheckedStudents(QPushButton* oButton, const QString& aNothingChecked, const QString& aCaption,
                              const Question& aQuestion, const CheckedAction& aAction);
    void ActOnCheckedStudents(QPushButton* oButton, const QString& aNothingChecked, const QString& aCaption,
                              const Question& aQuestion, const CheckedAction& aAction);

    static void NoticeLastNotFound(QWidget* oOwner);
    void btn_PayClick();
    void btn_PaycancelClick();
    void btn_ReceiptClick();
    void btn_RefundClick();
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
