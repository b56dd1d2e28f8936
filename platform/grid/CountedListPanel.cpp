/*
 * Places a list at a fixed point in the frame and a count line under it: a caption, the count, a
 * unit label, and a summary aligned to the list's right edge. Until setList runs, resizes do
 * nothing. Each resize, and each new summary, recomputes the list's size and every label's
 * position from the panel's size.
 */
#include "CountedListPanel.h"

#include "dialogs/FormParts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int RightMargin = 20;
constexpr int BottomMargin = 50; // room for the count line
constexpr int CountLineFromBottom = 36;
constexpr int CountWidth = 60;
constexpr int Gap = 4;

} // namespace

CountedListPanel::CountedListPanel(QWidget* parent, const QPoint& listPos)
    : QFrame(parent)
    , m_listPos(listPos) {}

void CountedListPanel::setList(QWidget* list) {
    m_list = list;
    m_list->move(m_listPos);
    lb_SearchCount1 = FormParts::namedLabel(this, "lb_SearchCount1", QStringLiteral("조회건수"));
    lb_SearchCount = FormParts::namedLabel(this, "lb_SearchCount", QStringLiteral("0"));
    lb_SearchCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // adjustSize gives the label its height. The fixed width then keeps the unit label in place as
    // the count grows longer.
    lb_SearchCount->adjustSize();
    lb_SearchCount->setFixedWidth(CountWidth);
    lb_SearchCount->setStyleSheet(QStringLiteral("color: blue;"));
    lb_Count1 = FormParts::namedLabel(this, "lb_Count1", QStringLiteral("건"));
    lb_SearchCount1->adjustSize();
    lb_Count1->adjustSize();
    lb_Summary = FormParts::namedLabel(this, "lb_Summary", QString());
    lb_Summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

CountedListPanel* CountedListPanel::fillBelow(QWidget* window, QWidget* topPanel, const QPoint& listPos) {
    auto* panel = new CountedListPanel(window, listPos);
    panel->setObjectName(QStringLiteral("pan_EmployeeList"));
    // The layout is set on the window itself. With stretch 1, the list panel takes all the height
    // the top panel leaves.
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(topPanel);
    layout->addWidget(panel, 1);
    return panel;
}

void CountedListPanel::SetCount(int count) {
    lb_SearchCount->setText(QString::number(count));
}

void CountedListPanel::SetSummary(const QString& text) {
    lb_Summary->setText(text);
    lb_Summary->adjustSize();
    pan_EmployeeListResize();
}

void CountedListPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    pan_EmployeeListResize();
}

void CountedListPanel::pan_EmployeeListResize() {
    if (!m_list) return;
    // Example: a panel 800 by 600 with the list at (10, 80) gives a list 770 by 470, and the count
    // line sits at y 564.
    m_list->resize(width() - m_list->x() - RightMargin, height() - m_list->y() - BottomMargin);
    const int top = height() - CountLineFromBottom;
    const int left = m_list->x();
    lb_SearchCount1->move(left, top);
    // Each label starts Gap pixels past the right edge of the one before, so the caption, count
    // and unit follow one another.
    lb_SearchCount->move(lb_SearchCount1->geometry().right() + Gap, top);
    lb_Count1->move(lb_SearchCount->geometry().right() + Gap, top);
    // right() is the list's last pixel column, so adding 1 lines the summary's right edge up with
    // the list's.
    lb_Summary->move(m_list->geometry().right() + 1 - lb_Summary->width(), top);
}
