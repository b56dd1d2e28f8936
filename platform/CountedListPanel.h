#pragma once

#include <QFrame>

class QLabel;

// The lower part of a report window: a list at a fixed place in the panel, growing with it, and
// under it, anchored to the panel's bottom-left corner, the number of rows found.
class CountedListPanel : public QFrame {
    Q_OBJECT
public:
    CountedListPanel(QWidget* parent, QWidget* list, const QPoint& listPos);
    // A window's top panel over a new list panel ("pan_EmployeeList") that takes the rest of it.
    static CountedListPanel* fillBelow(QWidget* window, QWidget* topPanel, QWidget* list,
                                       const QPoint& listPos);

    void SetCount(int count);

    QLabel* lb_SearchCount1;
    QLabel* lb_SearchCount;
    QLabel* lb_Count1;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_list;

    void pan_EmployeeListResize();
};
