#pragma once

#include "data/StoredForms.h"
#include "grid/ListReload.h"

#include <QDialog>
#include <array>

class CountedListPanel;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class SqlText;
class TAdvStringGrid;

// Attendance: the class timers set between two days, narrowed by part of a name, with arrival and
// leaving times (a running timer's as planned) and whether each runs, has ended or was cancelled;
// cancelled ones stay listed, greyed and counted apart. The list can be saved as a workbook. It
// changes no stored data.
class TfmReport : public QDialog {
    Q_OBJECT
public:
    explicit TfmReport(QWidget* owner = nullptr);
    ~TfmReport() override;

    // Creates the window, shows it modally and destroys it when it closes.
    static void Execute(QWidget* owner);

    QFrame* AdvSmoothPanel2;
    QLabel* lb_Search;
    QLabel* AdvSmoothLabel3;
    QDateEdit* dt_FromDate;
    QLabel* AdvSmoothLabel4;
    QDateEdit* dt_ToDate;
    QLabel* lb_EtcDetail;
    QLineEdit* ed_SearchName;
    QPushButton* btn_Excel;
    QPushButton* btn_Close;
    CountedListPanel* pan_EmployeeList;
    TAdvStringGrid* sg_EmployeeList;
    QLabel* lb_SearchCount1;
    QLabel* lb_SearchCount;
    QLabel* lb_Count1;

private:
    ListReload L_oReload{this};
    QString L_sCountUnit; // the count line's "건"

    void CreateComponents();
    void CreateSearchPanel();
    QDateEdit* CreateDatePicker(QLabel* oLabel, const char* aName);
    void SetupGrid();
    void ConnectHandlers();

    void FormCreate();
    void LoadTimeEventReport();
    bool FillTimeEventReport();
    void ShowCancelledCount(int aCancelled);
    SqlText TimeEventReportSql() const;
    // Both write into the caller's buffer: they run on every row of a list.
    QStringView DateTextFormat(QStringView aText, bool bTime, DateTextBuffer& oBuffer) const;
    using TimeTextBuffer = std::array<QChar, 8>;
    QStringView TimeTextFormat(QStringView aText, TimeTextBuffer& oBuffer) const;

    void dt_FromDateChange();
    void ed_SearchNameKeyPress();
    void btn_ExcelClick();
    void btn_CloseClick();
};

extern TfmReport* fmReport;
