/*
 * Shows a GridModel through a table view with string-grid numbering: row 0 is the header, and data
 * row r is model row r - 1. Private holds state that belongs to the view only: the header's
 * check-all box, the sort column and order, right-aligned columns and the bold current cell.
 * Header draws and handles the check-all box in section 0. Delegate paints check-boxes and
 * right-aligned text, toggles boxes and asks OnCanEditCell before editing. Buttons are index
 * widgets tied to persistent indexes, so they follow their rows through sorting and removal, and
 * exports turn check-box cells into Y or N.
 */
#include "TAdvStringGrid.h"

#include "grid/GridModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>

namespace {

constexpr int RowHeight = 22;
constexpr int RightAlignMargin = 2;

// The box takes the style's indicator size and is centred in the cell, so it looks the same in the
// header and in data cells.
void drawCheckBox(QPainter* painter, const QRect& cell, bool checked, const QWidget* widget) {
    QStyle* style = widget->style();
    const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget),
                     style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget));
    QStyleOptionButton option;
    option.initFrom(widget);
    option.rect = QStyle::alignedRect(widget->layoutDirection(), Qt::AlignCenter, size, cell);
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, widget);
}

// How a check-box cell is exported.
QString checkText(bool checked) {
    return checked ? QStringLiteral("Y") : QStringLiteral("N");
}

} // namespace

struct TAdvStringGrid::Private {
    GridModel* cells = nullptr;
    Header* header = nullptr;
    // The check-all box lives here, not in the model, whose rows are data rows only.
    bool headerCheckBox = false;
    bool headerCheckState = false;
    bool activeCellBold = false;
    QSet<int> rightAlignedColumns;
    bool sortOnHeaderClick = false;
    // -1 means the rows are in no order the header shows.
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
};

// The horizontal header: bold labels, the check-all box in section 0, and clicks on that box
// kept away from sorting and column selection.
class TAdvStringGrid::Header : public QHeaderView {
public:
    explicit Header(TAdvStringGrid* grid)
        : QHeaderView(Qt::Horizontal, grid)
        , m_grid(grid) {
        QFont bold;
        bold.setBold(true);
        setFont(bold); // only the weight is fixed; family and size follow the grid
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        // save and restore keep the base painting's pen and brush from reaching the box drawn over
        // it.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        if (logicalIndex == 0 && m_grid->d->headerCheckBox)
            drawCheckBox(painter, rect, m_grid->d->headerCheckState, this);
    }

    void mousePressEvent(QMouseEvent* event) override {
        // A press on the box never reaches the base class, so it starts neither a sort nor a
        // column selection; the release then decides.
        m_pressedOnCheckBox = onCheckBox(event->position().toPoint());
        if (!m_pressedOnCheckBox) QHeaderView::mousePressEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // A double click is treated like a press. Its release toggles again, so a double click on
        // the box toggles it twice.
        m_pressedOnCheckBox = onCheckBox(event->position().toPoint());
        if (!m_pressedOnCheckBox) QHeaderView::mouseDoubleClickEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!m_pressedOnCheckBox) {
            QHeaderView::mouseReleaseEvent(event);
            return;
        }
        m_pressedOnCheckBox = false;
        // The click counts only if the release is still over the box.
        if (onCheckBox(event->position().toPoint())) m_grid->clickCheckBox(0, 0);
    }

private:
    // Section 0 holds only the box; its right border stays free for resizing the column.
    bool onCheckBox(const QPoint& pos) const {
        if (!m_grid->d->headerCheckBox || logicalIndexAt(pos) != 0) return false;
        // Example: with a grip margin of 4, a point within 4 pixels of section 0's right edge
        // falls into section 1 once shifted, and is left to resizing.
        const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
        return logicalIndexAt(pos.x() + grip) == 0;
    }

    TAdvStringGrid* m_grid;
    bool m_pressedOnCheckBox = false;
};

// Draws check-boxes, right-aligned columns and hook colours; toggles check-boxes on click or
// space; asks the grid before opening an editor and reports committed edits.
class TAdvStringGrid::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TAdvStringGrid* grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const int col = index.column();
        // The view's rows are model rows; adding 1 gives the grid's numbering, which HasCheckBox
        // and the hooks use.
        const int row = index.row() + 1;
        if (m_grid->HasCheckBox(col, row))
            paintCheckBox(painter, cell);
        else if (m_grid->d->rightAlignedColumns.contains(col))
            paintRightAligned(painter, cell);
        else
            style(cell)->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        const int col = index.column();
        const int row = index.row() + 1;
        // Cells without a box return false and get the base handling, which may open an editor.
        if (!m_grid->HasCheckBox(col, row)) return false;
        switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A release outside the cell, such as the end of a drag, does not toggle.
            if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
                return false;
            m_grid->clickCheckBox(col, row);
            return true;
        }
        case QEvent::MouseButtonDblClick:
            return true; // the first click already toggled; no editor either
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Space) return false;
            m_grid->clickCheckBox(col, row);
            return true;
        default:
            return false;
        }
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const int col = index.column();
        const int row = index.row() + 1;
        // Check-box and button cells never get an editor; a null editor tells the view not to
        // edit.
        if (m_grid->HasCheckBox(col, row) || m_grid->HasButton(col, row)) return nullptr;
        // When the hook is set, it can refuse a cell. Without it, every other cell is editable
        // whenever edit triggers are on.
        if (m_grid->OnCanEditCell && !m_grid->OnCanEditCell(col, row)) return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        // Button cells are index widgets, which the view also "commits" when they lose focus.
        if (m_grid->HasButton(index.column(), index.row() + 1)) return;
        QStyledItemDelegate::setModelData(editor, model, index);
        // CellEdited follows the model write, so handlers read the new text.
        Q_EMIT m_grid->CellEdited(index.column(), index.row() + 1);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (m_grid->d->activeCellBold && index == m_grid->currentIndex()) {
            option->font.setBold(true);
            // The metrics are recomputed from the bold font, because text elision measures with
            // them.
            option->fontMetrics = QFontMetrics(option->font);
        }
        if (!m_grid->OnGetCellColor) return;
        // The hook gets the colours the cell would have anyway (the model's colour, else the
        // palette base) and may change either one.
        QColor background = option->backgroundBrush.style() == Qt::NoBrush
                                ? option->palette.color(QPalette::Base)
                                : option->backgroundBrush.color();
        QColor text = option->palette.color(QPalette::Text);
        m_grid->OnGetCellColor(index.column(), index.row() + 1, background, text);
        option->backgroundBrush = background;
        option->palette.setColor(QPalette::Text, text);
    }

private:
    static QStyle* style(const QStyleOptionViewItem& option) {
        return option.widget ? option.widget->style() : QApplication::style();
    }

    static void paintCheckBox(QPainter* painter, QStyleOptionViewItem& cell) {
        const bool checked = cell.checkState == Qt::Checked;
        // The view's own indicator and text are removed, so only the background and selection are
        // drawn under the centred box.
        cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        cell.text.clear();
        style(cell)->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        drawCheckBox(painter, cell.rect, checked, cell.widget);
    }

    static void paintRightAligned(QPainter* painter, QStyleOptionViewItem& cell) {
        const QString text = cell.text;
        cell.text.clear();
        style(cell)->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        // Text stops RightAlignMargin pixels short of the right edge, and text too long for the
        // cell ends in an ellipsis.
        const QRect area = cell.rect.adjusted(0, 0, -RightAlignMargin, 0);
        // Cells of an inactive window use the Inactive group, and selected cells use
        // HighlightedText.
        const QPalette::ColorGroup group =
            cell.state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive;
        const QPalette::ColorRole role =
            cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
        painter->save();
        painter->setFont(cell.font);
        painter->setPen(cell.palette.color(group, role));
        painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter,
                          cell.fontMetrics.elidedText(text, Qt::ElideRight, area.width()));
        painter->restore();
    }

    TAdvStringGrid* m_grid;
};

TAdvStringGrid::TAdvStringGrid(QWidget* parent)
    : QTableView(parent)
    , d(new Private) {
    // The header first: the one QTableView made would otherwise be connected to the model too,
    // only to be thrown away.
    d->header = new Header(this);
    setHorizontalHeader(d->header);
    d->cells = new GridModel(this);
    setModel(d->cells);
    // A header press selects nothing: the header sorts and carries the check-all box.
    disconnect(d->header, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(d->header, &QHeaderView::sectionEntered, this, nullptr);
    connect(d->header, &QHeaderView::sectionClicked, this, &TAdvStringGrid::headerClicked);
    // Tab leaves the list for the window's next control; the arrow keys walk its cells.
    setTabKeyNavigation(false);
    d->header->setSectionsClickable(true);
    d->header->setHighlightSections(false);
    // A minimum of 1 allows very narrow columns; hiding a column is done with setColumnHidden
    // instead.
    d->header->setMinimumSectionSize(1);
    SetHeaderHeight(RowHeight);

    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    // Scrolling by whole rows keeps the scroll bar value a row index, which TopRow and SetTopRow
    // rely on.
    setVerticalScrollMode(ScrollPerItem);

    setItemDelegate(new Delegate(this));
    setWordWrap(false);
    setSelectionMode(ExtendedSelection);
    SetRowSelect(false);
    SetEditing(false);
}

TAdvStringGrid::~TAdvStringGrid() {
    delete d;
}

int TAdvStringGrid::RowCount() const {
    return d->cells->rowCount() + 1;
}

void TAdvStringGrid::SetRowCount(int rows) {
    // Row counts below 1 still keep the header row. Example: SetRowCount(1) leaves no data rows,
    // and SetRowCount(5) leaves four.
    const int dataRows = qMax(rows, 1) - 1;
    // An unchanged count keeps the sort indicator.
    if (dataRows == d->cells->rowCount()) return;
    d->cells->setRows(dataRows);
    // Rows added or dropped: the list no longer is in the order the header shows.
    d->sortColumn = -1;
    d->header->setSortIndicator(-1, Qt::AscendingOrder);
}

int TAdvStringGrid::ColCount() const {
    return d->cells->columnCount();
}

void TAdvStringGrid::SetColCount(int cols) {
    d->cells->setColumns(cols);
}

QString TAdvStringGrid::Cells(int col, int row) const {
    // Row 0 reads the header; any other row reads model row row - 1.
    if (row == 0) return d->cells->header(col);
    return d->cells->textAt(col, row - 1).toString();
}

void TAdvStringGrid::SetCells(int col, int row, const QString& text) {
    if (row == 0)
        d->cells->setHeader(col, text);
    else
        d->cells->setText(col, row - 1, text);
}

void TAdvStringGrid::SetRowCells(int row, std::initializer_list<QStringView> texts) {
    // Row 0 and rows past the end are ignored here, whereas SetCells sends row 0 to the header.
    if (isDataRow(row)) d->cells->setTexts(row - 1, texts);
}

int TAdvStringGrid::ColWidths(int col) const {
    // A hidden column reports width 0, matching SetColWidths, where width 0 hides it.
    if (col < 0 || col >= ColCount() || isColumnHidden(col)) return 0;
    return columnWidth(col);
}

void TAdvStringGrid::SetColWidths(int col, int width) {
    if (col < 0 || col >= ColCount()) return;
    // Hiding leaves the stored width alone; a positive width both shows the column and sizes it.
    setColumnHidden(col, width <= 0);
    if (width > 0) setColumnWidth(col, width);
}

void TAdvStringGrid::SetDefaultColWidth(int width) {
    if (width <= 0) return;
    // The default covers columns added later; the loop sizes the existing columns and shows any
    // that were hidden.
    d->header->setDefaultSectionSize(width);
    for (int col = 0; col < ColCount(); ++col)
        SetColWidths(col, width);
}

void TAdvStringGrid::SetColumnsFitWidth(bool on) {
    // Stretch shares the view's width among the columns, and the user can no longer resize them.
    d->header->setSectionResizeMode(on ? QHeaderView::Stretch : QHeaderView::Interactive);
}

void TAdvStringGrid::SetHeaderHeight(int height) {
    d->header->setFixedHeight(height);
}

void TAdvStringGrid::SetRowSelect(bool on) {
    setSelectionBehavior(on ? SelectRows : SelectItems);
}

void TAdvStringGrid::SetEditing(bool on) {
    setEditTriggers(on ? EditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed) : NoEditTriggers);
}

void TAdvStringGrid::SetActiveCellBold(bool on) {
    d->activeCellBold = on;
    // The delegate reads the flag while painting, so the cells are repainted.
    viewport()->update();
}

void TAdvStringGrid::AddCheckBox(int col, int row, bool state) {
    // Cell (0, 0) is the header's check-all box. Any other cell goes to model row row - 1, which
    // ignores rows out of range and columns from 32 on.
    if (row == 0 && col == 0) {
        d->headerCheckBox = true;
        SetCheckBoxState(col, row, state);
    } else {
        d->cells->setCheckBox(col, row - 1, true, state);
    }
}

void TAdvStringGrid::RemoveCheckBox(int col, int row) {
    if (row == 0 && col == 0) {
        d->headerCheckBox = false;
        // The header repaints without the box. Its stored state is kept, but GetCheckBoxState
        // reads false while there is no box.
        d->header->viewport()->update();
    } else if (HasCheckBox(col, row)) {
        d->cells->setCheckBox(col, row - 1, false, false);
    }
}

bool TAdvStringGrid::HasCheckBox(int col, int row) const {
    if (row == 0) return col == 0 && d->headerCheckBox;
    return d->cells->hasCheckBox(col, row - 1);
}

bool TAdvStringGrid::GetCheckBoxState(int col, int row) const {
    if (row == 0) return HasCheckBox(col, row) && d->headerCheckState;
    return d->cells->isChecked(col, row - 1);
}

void TAdvStringGrid::SetCheckBoxState(int col, int row, bool state) {
    // Setting the state of a cell without a box does nothing; it never adds one.
    if (!HasCheckBox(col, row)) return;
    if (row == 0) {
        d->headerCheckState = state;
        d->header->viewport()->update();
    } else {
        d->cells->setCheckBox(col, row - 1, true, state);
    }
}

void TAdvStringGrid::AddButton(int col, int row, const QString& caption) {
    if (!isDataCell(col, row)) return;
    // A screen reader walks the cells, not the widgets over them: the cell says what it holds.
    d->cells->setAccessibleText(col, row - 1, caption);
    // Called again on a cell that has a button, it only renames the button.
    if (QPushButton* existing = button(col, row)) {
        existing->setText(caption);
        existing->setAccessibleName(caption);
        return;
    }
    auto* push = new QPushButton(caption);
    push->setAccessibleName(caption);
    push->setFocusPolicy(Qt::NoFocus); // a focused index widget would be "committed" into the cell
    // The button follows its row through deletions and sorting; report where it is now.
    const QPersistentModelIndex place(cellIndex(col, row));
    connect(push, &QPushButton::clicked, this, [this, place] {
        // The index turns invalid once its row is removed, and a click then reports nothing.
        if (place.isValid()) Q_EMIT ButtonClick(place.column(), place.row() + 1);
    });
    // The view takes ownership of the button.
    setIndexWidget(place, push);
}

void TAdvStringGrid::RemoveButton(int col, int row) {
    QPushButton* push = button(col, row);
    if (!push) return;
    // QString() is null, so the screen-reader text is removed rather than set to empty.
    d->cells->setAccessibleText(col, row - 1, QString());
    // Qt deletes it later, which a waiting handler can put off for seconds: hide it now.
    push->hide();
    setIndexWidget(cellIndex(col, row), nullptr);
}

bool TAdvStringGrid::HasButton(int col, int row) const {
    return button(col, row) != nullptr;
}

// An emptied row keeps nothing of what it showed, its colours included.
void TAdvStringGrid::ClearRow(int row) {
    // Row 0 loses its header texts and the check-all box.
    if (row == 0) {
        for (int col = 0; col < ColCount(); ++col)
            SetCells(col, 0, QString());
        RemoveCheckBox(0, 0);
        return;
    }
    if (!isDataRow(row)) return;
    // Buttons go first: they are index widgets of the view, which clearing the model row alone
    // would leave in place.
    for (int col = 0; col < ColCount(); ++col)
        RemoveButton(col, row);
    d->cells->clearRow(row - 1);
}

void TAdvStringGrid::RemoveRows(int row, int count) {
    if (!isDataRow(row) || count <= 0) return;
    // count is clipped to the rows left. Example: with RowCount 10, RemoveRows(8, 5) removes rows
    // 8 and 9.
    d->cells->removeRows(row - 1, qMin(count, RowCount() - row));
}

void TAdvStringGrid::SetCellColors(int col, int row, const QColor& background, const QColor& text) {
    // Row 0 maps to model row -1, which the model ignores, so the header takes no colours.
    d->cells->setCellColors(col, row - 1, background, text);
}

void TAdvStringGrid::SetRowColor(int row, const QColor& background) {
    d->cells->setRowBackground(row - 1, background);
}

void TAdvStringGrid::SetRightAlignedColumn(int col) {
    d->rightAlignedColumns.insert(col);
    viewport()->update();
}

void TAdvStringGrid::SetSortOnHeaderClick(bool on) {
    d->sortOnHeaderClick = on;
    d->header->setSortIndicatorShown(on);
}

int TAdvStringGrid::TopRow() const {
    // The scroll bar value counts data rows from 0, so adding 1 gives the grid's numbering.
    return verticalScrollBar()->value() + 1;
}

void TAdvStringGrid::SetTopRow(int row) {
    if (!isDataRow(row)) return;
    executeDelayedItemsLayout(); // the scroll range must know every row just added
    verticalScrollBar()->setValue(row - 1);
}

int TAdvStringGrid::CurrentCol() const {
    return currentIndex().column();
}

int TAdvStringGrid::CurrentRow() const {
    // With no current cell, the invalid index's row -1 gives 0, the header row.
    return currentIndex().row() + 1;
}

void TAdvStringGrid::setCurrentCell(int dataRow, int col) {
    // Unlike the other methods, this one takes a 0-based model row.
    setCurrentIndex(d->cells->index(dataRow, col));
}

// Row 0 holds the header texts, and hidden columns are exported as well.
QVector<QStringList> TAdvStringGrid::ExportTable() const {
    QVector<QStringList> table;
    table.reserve(RowCount());
    for (int row = 0; row < RowCount(); ++row) {
        QStringList line;
        line.reserve(ColCount());
        for (int col = 0; col < ColCount(); ++col)
            line << exportText(col, row);
        table << line;
    }
    return table;
}

bool TAdvStringGrid::isDataRow(int row) const {
    return row >= 1 && row < RowCount();
}

bool TAdvStringGrid::isDataCell(int col, int row) const {
    return isDataRow(row) && col >= 0 && col < ColCount();
}

QModelIndex TAdvStringGrid::cellIndex(int col, int row) const {
    return d->cells->index(row - 1, col);
}

QPushButton* TAdvStringGrid::button(int col, int row) const {
    // Any index widget that is not a push button counts as no button.
    return isDataCell(col, row) ? qobject_cast<QPushButton*>(indexWidget(cellIndex(col, row))) : nullptr;
}

QString TAdvStringGrid::exportText(int col, int row) const {
    if (HasCheckBox(col, row)) return checkText(GetCheckBoxState(col, row));
    return Cells(col, row);
}

void TAdvStringGrid::clickCheckBox(int col, int row) {
    // Clicking the header box changes only the box here; data rows change only if a CheckBoxClick
    // handler changes them.
    const bool state = !GetCheckBoxState(col, row);
    SetCheckBoxState(col, row, state);
    Q_EMIT CheckBoxClick(col, row, state);
}

void TAdvStringGrid::headerClicked(int col) {
    // Sorting needs at least two data rows (RowCount 3 includes the header), and the check-all
    // column never sorts.
    const bool sortable = d->sortOnHeaderClick && RowCount() >= 3 && !(col == 0 && d->headerCheckBox);
    if (!sortable) {
        d->header->setSortIndicator(d->sortColumn, d->sortOrder); // undo the header's own flip
        return;
    }
    // Clicking the same column flips ascending to descending. Any other click, including a third
    // on that column, sorts ascending.
    const Qt::SortOrder order =
        col == d->sortColumn && d->sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    d->cells->sortRows(col, order);
    d->sortColumn = col;
    d->sortOrder = order;
    d->header->setSortIndicator(col, order);
}
