#pragma once

#include "grid/ListReload.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>

class CountedListPanel;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TADOQuery;
class TAdvStringGrid;

// The notices to parents of one day: when, what, to whom, and how their sending went. Failed ones
// that are checked are sent again; a test message goes to a typed number. The list follows the
// sender, keeping its checks and scroll across each reading; the day is read whole when chosen,
// then only what changed.
class TfmNoticeReport : public QDialog {
    Q_OBJECT
public:
    explicit TfmNoticeReport(QWidget* owner = nullptr);
    ~TfmNoticeReport() override;

    // Creates the window, shows it modally and destroys it when it closes.
    static void Execute(QWidget* owner);

    QFrame* AdvSmoothPanel2;
    QLabel* lb_Search;
    QLabel* AdvSmoothLabel3;
    QDateEdit* dt_Date;
    QLabel* lb_Phone;
    QLineEdit* ed_TestPhone;
    QPushButton* btn_TestSend;
    QPushButton* btn_Resend;
    QPushButton* btn_Close;
    CountedListPanel* pan_EmployeeList;
    TAdvStringGrid* sg_NoticeList;
    QTimer* RefreshTimer;

    // How often the list is read again.
    static constexpr int RefreshMs = 3000;

private:
    ListReload L_oReload{this};
    QDate m_shownDay;     // of the list shown
    QDateTime m_lastRead; // when it was read, whole or what changed; invalid: to be read whole
    int m_listed = 0;     // notices in the list

    void CreateSearchPanel();
    void SetupGrid();
    void LoadNotices();
    bool FillNotices();
    bool PlaceChangedNotices();
    void SetNoticeRow(int aRow, const TADOQuery& aQuery, int aFirst, bool bChecked);
    QStringList CheckedIds() const;
    QStringList CheckedResendableIds() const;

    void dt_DateChange();
    void btn_TestSendClick();
    void btn_ResendClick();
    void RefreshTimerTimer();
};
