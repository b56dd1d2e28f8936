#pragma once

#include <QFrame>

class QLabel;

// The lower part of a report window: a list at a fixed place in the panel, growing with it, and
// under it, anchored to the panel's bottom-left corner, the number of rows found; a summary line
// (the list's figures) on the same line, anchored to the list's right edge.
class CountedListPanel : public QFrame {
    Q_OBJECT
public:
    CountedListPanel(QWidget* parent, const QPoint& listPos);
    // A window's top panel over a new list panel ("pan_EmployeeList") that takes the rest of it.
    static CountedListPanel* fillBelow(QWidget* window, QWidget* topPanel, const QPoint& listPos);

    // The list, made with this panel as its parent (a list built elsewhere and moved here would
    // take its style again, every part of it), and the count line under it.
    void setList(QWidget* list);

    void SetCount(int count);
    void SetSummary(const QString& text);

    QLabel* lb_SearchCount1 = nullptr;
    QLabel* lb_SearchCount = nullptr;
    QLabel* lb_Count1 = nullptr;
    QLabel* lb_Summary = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPoint m_listPos;
    QWidget* m_list = nullptr;

    void pan_EmployeeListResize();
};
