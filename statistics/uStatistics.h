#pragma once

#include "statistics/StatisticsData.h"

#include <QDialog>

class QDateEdit;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTabBar;

// The academy at a glance: collections by month against the year before and what the roster
// owes, and attendance by day (by week over more than 62 days, by month over more than a year)
// and by hour. A click on a month opens the payment report on it, a click on a day's (week's,
// month's) bar the attendance report on its days. Each tab shows only its own controls. The
// charts can be saved as a picture, their numbers as a workbook.
class TfmStatistics : public QDialog {
    Q_OBJECT
public:
    explicit TfmStatistics(QWidget* owner = nullptr);
    ~TfmStatistics() override;

    // Creates the window over its owner, shows it modally and destroys it when it closes.
    static void Execute(QWidget* owner);

    QFrame* Panel1;
    QLabel* lb_Year;
    QSpinBox* ed_Year;
    QLabel* lb_From;
    QDateEdit* dt_FromDate;
    QLabel* lb_To;
    QDateEdit* dt_ToDate;
    QPushButton* btn_Picture;
    QPushButton* btn_Excel;
    QPushButton* btn_Close;
    QTabBar* tab_Charts;
    QStackedWidget* st_Pages; // the page of each tab
    QStackedWidget* st_Collections;
    QWidget* ch_Collections = nullptr; // null when the charts module cannot be loaded
    QLabel* lb_CollectionsSummary;
    QLabel* lb_RosterNote;
    QScrollArea* sc_Attendance; // both attendance charts, each tall enough to read
    QStackedWidget* st_Days;
    QWidget* ch_Days = nullptr; // made with the attendance's first figures
    QStackedWidget* st_Hours;
    QWidget* ch_Hours = nullptr;
    QLabel* lb_AttendanceSummary;

    const StatisticsData::Collections& Collections() const { return L_oCollections; }
    // Read once the attendance tab has been shown (or the period changed).
    const StatisticsData::Attendance& Attendance() const { return L_oAttendance; }
    // What the attendance chart draws: by day, week or month.
    const StatisticsData::AttendanceBars& AttendanceBars() const { return L_oBars; }
    // The numbers behind both charts as the workbook holds them (first row = header).
    QVector<QStringList> FigureRows() const;

private:
    StatisticsData::Collections L_oCollections;
    StatisticsData::Attendance L_oAttendance;
    StatisticsData::AttendanceBars L_oBars;

    void CreateComponents();
    QFrame* CreateTopPanel();
    QWidget* CreateCollectionsPage();
    QWidget* CreateAttendancePage();
    QStackedWidget* CreateChartStack(const char* aName);
    void CreateChart(QStackedWidget* oStack, const QString& aTitle, QWidget*& oChart,
                     std::function<void(int, int)> aClicked, std::function<QString(int, int)> aHover);
    void ConnectHandlers();

    void FormCreate();
    void ShowTabControls();
    void LoadCollections();
    void LoadAttendance();
    bool EnsureAttendance(); // false when the window was closed meanwhile
    void ShowCollections();
    void ShowAttendance();
    QString CollectionHover(int aSeries, int aMonth) const;
    QString DayHover(int aSeries, int aBar) const;
    QString HourHover(int aSeries, int aHour) const;

    void ed_YearChange();
    void tab_ChartsChange(int aIndex);
    void dt_FromDateChange();
    void ch_CollectionsClick(int aSeries, int aMonth);
    void ch_DaysClick(int aSeries, int aBar);
    void btn_PictureClick();
    void btn_ExcelClick();
    void btn_CloseClick();
};

extern TfmStatistics* fmStatistics;
