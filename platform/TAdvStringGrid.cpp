#include "TAdvStringGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace {

constexpr int RowHeight = 22;
constexpr int RightAlignMargin = 2;

constexpr Qt::ItemFlags TextCellFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
constexpr Qt::ItemFlags CheckCellFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;

// Amounts are shown with digit groups ("150,000"), so commas do not stop a text being a number.
bool isNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?[0-9][0-9,]*(\\.[0-9]+)?\\s*$"));
    return number.match(text).hasMatch();
}

double numberOf(const QString& text) {
    QString plain = text.trimmed();
    plain.remove(QLatin1Char(','));
    return QLocale::c().toDouble(plain);
}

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
    Header* header = nullptr;
    bool headerCheckBox = false;
    bool headerCheckState = false;
    QSet<int> rightAlignedColumns;
    bool sortOnHeaderClick = false;
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    bool numericSort = false; // for the sort in progress
};

// A data cell. Its ordering serves header-click sorting: empty cells come first, then numbers
// by value or texts, as the grid decided for the whole column.
class TAdvStringGrid::Cell : public QTableWidgetItem {
public:
    Cell()
        : QTableWidgetItem(UserType) {
        setFlags(TextCellFlags);
    }
    QTableWidgetItem* clone() const override { return new Cell(*this); }

    bool operator<(const QTableWidgetItem& other) const override {
        const QString mine = text();
        const QString theirs = other.text();
        if (mine.isEmpty() || theirs.isEmpty()) return mine.isEmpty() && !theirs.isEmpty();
        const auto* grid = static_cast<const TAdvStringGrid*>(tableWidget());
        if (grid && grid->d->numericSort) return numberOf(mine) < numberOf(theirs);
        return QString::compare(mine, theirs, Qt::CaseInsensitive) < 0;
    }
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
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        if (logicalIndex == 0 && m_grid->d->headerCheckBox)
            drawCheckBox(painter, rect, m_grid->d->headerCheckState, this);
    }

    void mousePressEvent(QMouseEvent* event) override {
        m_pressedOnCheckBox = onCheckBox(event->position().toPoint());
        if (!m_pressedOnCheckBox) QHeaderView::mousePressEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        m_pressedOnCheckBox = onCheckBox(event->position().toPoint());
        if (!m_pressedOnCheckBox) QHeaderView::mouseDoubleClickEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!m_pressedOnCheckBox) {
            QHeaderView::mouseReleaseEvent(event);
            return;
        }
        m_pressedOnCheckBox = false;
        if (onCheckBox(event->position().toPoint())) m_grid->clickCheckBox(0, 0);
    }

private:
    // Section 0 holds only the box; its right border stays free for resizing the column.
    bool onCheckBox(const QPoint& pos) const {
        if (!m_grid->d->headerCheckBox || logicalIndexAt(pos) != 0) return false;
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
        if (!m_grid->HasCheckBox(col, row)) return false;
        switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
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
        if (m_grid->HasCheckBox(col, row) || m_grid->HasButton(col, row)) return nullptr;
        if (m_grid->OnCanEditCell && !m_grid->OnCanEditCell(col, row)) return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        // Button cells are index widgets, which the view also "commits" when they lose focus.
        if (m_grid->HasButton(index.column(), index.row() + 1)) return;
        QStyledItemDelegate::setModelData(editor, model, index);
        Q_EMIT m_grid->CellEdited(index.column(), index.row() + 1);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!m_grid->OnGetCellColor) return;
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
        cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        cell.text.clear();
        style(cell)->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        drawCheckBox(painter, cell.rect, checked, cell.widget);
    }

    static void paintRightAligned(QPainter* painter, QStyleOptionViewItem& cell) {
        const QString text = cell.text;
        cell.text.clear();
        style(cell)->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        const QRect area = cell.rect.adjusted(0, 0, -RightAlignMargin, 0);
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
    : QTableWidget(parent)
    , d(new Private) {
    d->header = new Header(this);
    setHorizontalHeader(d->header);
    // A header press selects nothing: the header sorts and carries the check-all box.
    disconnect(d->header, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(d->header, &QHeaderView::sectionEntered, this, nullptr);
    connect(d->header, &QHeaderView::sectionClicked, this, &TAdvStringGrid::headerClicked);
    d->header->setSectionsClickable(true);
    d->header->setHighlightSections(false);
    d->header->setMinimumSectionSize(1);
    SetHeaderHeight(RowHeight);

    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    setVerticalScrollMode(ScrollPerItem);

    setItemPrototype(new Cell);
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
    return rowCount() + 1;
}

void TAdvStringGrid::SetRowCount(int rows) {
    const int dataRows = qMax(rows, 1) - 1;
    if (dataRows == rowCount()) return;
    setRowCount(dataRows);
    // Rows added or dropped: the list no longer is in the order the header shows.
    d->sortColumn = -1;
    d->header->setSortIndicator(-1, Qt::AscendingOrder);
}

int TAdvStringGrid::ColCount() const {
    return columnCount();
}

void TAdvStringGrid::SetColCount(int cols) {
    const int old = columnCount();
    setColumnCount(qMax(cols, 0));
    // Without a header item the view would label the column with its number.
    for (int col = old; col < cols; ++col)
        setHorizontalHeaderItem(col, new QTableWidgetItem);
}

QString TAdvStringGrid::Cells(int col, int row) const {
    if (row == 0) {
        const QTableWidgetItem* label = horizontalHeaderItem(col);
        return label ? label->text() : QString();
    }
    const QTableWidgetItem* cell = dataItem(col, row);
    return cell ? cell->text() : QString();
}

void TAdvStringGrid::SetCells(int col, int row, const QString& text) {
    if (row == 0) {
        if (QTableWidgetItem* label = horizontalHeaderItem(col)) label->setText(text);
        return;
    }
    if (!isDataCell(col, row) || (text.isEmpty() && !dataItem(col, row))) return;
    changeItem(col, row, [&text](QTableWidgetItem* cell) { cell->setText(text); });
}

int TAdvStringGrid::ColWidths(int col) const {
    if (col < 0 || col >= columnCount() || isColumnHidden(col)) return 0;
    return columnWidth(col);
}

void TAdvStringGrid::SetColWidths(int col, int width) {
    if (col < 0 || col >= columnCount()) return;
    setColumnHidden(col, width <= 0);
    if (width > 0) setColumnWidth(col, width);
}

void TAdvStringGrid::SetDefaultColWidth(int width) {
    if (width <= 0) return;
    d->header->setDefaultSectionSize(width);
    for (int col = 0; col < columnCount(); ++col)
        SetColWidths(col, width);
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

void TAdvStringGrid::AddCheckBox(int col, int row, bool state) {
    if (row == 0 && col == 0) {
        d->headerCheckBox = true;
        SetCheckBoxState(col, row, state);
    } else if (isDataCell(col, row)) {
        changeItem(col, row, [state](QTableWidgetItem* cell) {
            cell->setFlags(CheckCellFlags);
            cell->setCheckState(state ? Qt::Checked : Qt::Unchecked);
        });
    }
}

void TAdvStringGrid::RemoveCheckBox(int col, int row) {
    if (row == 0 && col == 0) {
        d->headerCheckBox = false;
        d->header->viewport()->update();
    } else if (QTableWidgetItem* cell = dataItem(col, row)) {
        cell->setData(Qt::CheckStateRole, QVariant());
        cell->setFlags(TextCellFlags);
    }
}

bool TAdvStringGrid::HasCheckBox(int col, int row) const {
    if (row == 0) return col == 0 && d->headerCheckBox;
    const QTableWidgetItem* cell = dataItem(col, row);
    return cell && (cell->flags() & Qt::ItemIsUserCheckable);
}

bool TAdvStringGrid::GetCheckBoxState(int col, int row) const {
    if (!HasCheckBox(col, row)) return false;
    if (row == 0) return d->headerCheckState;
    return dataItem(col, row)->checkState() == Qt::Checked;
}

void TAdvStringGrid::SetCheckBoxState(int col, int row, bool state) {
    if (!HasCheckBox(col, row)) return;
    if (row == 0) {
        d->headerCheckState = state;
        d->header->viewport()->update();
    } else {
        dataItem(col, row)->setCheckState(state ? Qt::Checked : Qt::Unchecked);
    }
}

void TAdvStringGrid::AddButton(int col, int row, const QString& caption) {
    if (!isDataCell(col, row)) return;
    // A screen reader walks the cells, not the widgets over them: the cell says what it holds.
    ensureDataItem(col, row)->setData(Qt::AccessibleTextRole, caption);
    if (QPushButton* existing = button(col, row)) {
        existing->setText(caption);
        existing->setAccessibleName(caption);
        return;
    }
    auto* push = new QPushButton(caption);
    push->setAccessibleName(caption);
    push->setFocusPolicy(Qt::NoFocus); // a focused index widget would be "committed" into the cell
    // The button follows its row through deletions and sorting; report where it is now.
    const QPersistentModelIndex place(model()->index(row - 1, col));
    connect(push, &QPushButton::clicked, this, [this, place] {
        if (place.isValid()) Q_EMIT ButtonClick(place.column(), place.row() + 1);
    });
    setCellWidget(row - 1, col, push);
}

void TAdvStringGrid::RemoveButton(int col, int row) {
    QPushButton* push = button(col, row);
    if (!push) return;
    if (QTableWidgetItem* cell = item(row - 1, col)) cell->setData(Qt::AccessibleTextRole, QVariant());
    // Qt deletes it later, which a waiting handler can put off for seconds: hide it now.
    push->hide();
    removeCellWidget(row - 1, col);
}

bool TAdvStringGrid::HasButton(int col, int row) const {
    return button(col, row) != nullptr;
}

void TAdvStringGrid::ClearRow(int row) {
    if (row == 0) {
        for (int col = 0; col < columnCount(); ++col)
            SetCells(col, 0, QString());
        RemoveCheckBox(0, 0);
        return;
    }
    if (!isDataRow(row)) return;
    for (int col = 0; col < columnCount(); ++col) {
        RemoveButton(col, row);
        delete takeItem(row - 1, col);
    }
}

void TAdvStringGrid::RemoveRows(int row, int count) {
    if (!isDataRow(row) || count <= 0) return;
    model()->removeRows(row - 1, qMin(count, RowCount() - row));
    reseatItems(row - 1);
}

void TAdvStringGrid::SetCellColors(int col, int row, const QColor& background, const QColor& text) {
    if (!isDataCell(col, row)) return;
    changeItem(col, row, [&background, &text](QTableWidgetItem* cell) {
        // Plain colours, not brushes: a brush per cell of a long list costs an allocation each.
        if (background.isValid()) cell->setData(Qt::BackgroundRole, background);
        if (text.isValid()) cell->setData(Qt::ForegroundRole, text);
    });
}

// The view hears of the whole row once, not of each cell.
void TAdvStringGrid::SetRowColor(int row, const QColor& background) {
    if (!isDataRow(row)) return;
    {
        const QSignalBlocker quiet(model());
        for (int col = 0; col < columnCount(); ++col)
            SetCellColors(col, row, background);
    }
    Q_EMIT model()->dataChanged(model()->index(row - 1, 0), model()->index(row - 1, columnCount() - 1),
                                {Qt::BackgroundRole});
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
    return verticalScrollBar()->value() + 1;
}

void TAdvStringGrid::SetTopRow(int row) {
    if (!isDataRow(row)) return;
    executeDelayedItemsLayout(); // the scroll range must know every row just added
    verticalScrollBar()->setValue(row - 1);
}

int TAdvStringGrid::CurrentCol() const {
    return currentColumn();
}

int TAdvStringGrid::CurrentRow() const {
    return currentRow() + 1;
}

QVector<QStringList> TAdvStringGrid::ExportTable() const {
    QVector<QStringList> table;
    table.reserve(RowCount());
    for (int row = 0; row < RowCount(); ++row) {
        QStringList line;
        line.reserve(columnCount());
        for (int col = 0; col < columnCount(); ++col)
            line << exportText(col, row);
        table << line;
    }
    return table;
}

bool TAdvStringGrid::isDataRow(int row) const {
    return row >= 1 && row < RowCount();
}

bool TAdvStringGrid::isDataCell(int col, int row) const {
    return isDataRow(row) && col >= 0 && col < columnCount();
}

QTableWidgetItem* TAdvStringGrid::dataItem(int col, int row) const {
    return isDataCell(col, row) ? item(row - 1, col) : nullptr;
}

// A cell without an item gets a new one, changed before it goes into the table, so the view hears
// of the cell once rather than once for the item and once for each property.
template <class Change> void TAdvStringGrid::changeItem(int col, int row, Change change) {
    if (QTableWidgetItem* cell = dataItem(col, row)) {
        change(cell);
        return;
    }
    auto* cell = new Cell;
    change(cell);
    setItem(row - 1, col, cell);
}

QTableWidgetItem* TAdvStringGrid::ensureDataItem(int col, int row) {
    QTableWidgetItem* item = nullptr;
    changeItem(col, row, [&item](QTableWidgetItem* cell) { item = cell; });
    return item;
}

QPushButton* TAdvStringGrid::button(int col, int row) const {
    return isDataCell(col, row) ? qobject_cast<QPushButton*>(cellWidget(row - 1, col)) : nullptr;
}

// A whole list goes out at once: each data cell's item is looked up once.
QString TAdvStringGrid::exportText(int col, int row) const {
    if (row == 0) return HasCheckBox(col, row) ? checkText(d->headerCheckState) : Cells(col, row);
    const QTableWidgetItem* cell = dataItem(col, row);
    if (!cell) return QString();
    if (cell->flags() & Qt::ItemIsUserCheckable) return checkText(cell->checkState() == Qt::Checked);
    return cell->text();
}

void TAdvStringGrid::clickCheckBox(int col, int row) {
    const bool state = !GetCheckBoxState(col, row);
    SetCheckBoxState(col, row, state);
    Q_EMIT CheckBoxClick(col, row, state);
}

void TAdvStringGrid::headerClicked(int col) {
    const bool sortable = d->sortOnHeaderClick && RowCount() >= 3 && !(col == 0 && d->headerCheckBox);
    if (!sortable) {
        d->header->setSortIndicator(d->sortColumn, d->sortOrder); // undo the header's own flip
        return;
    }
    const Qt::SortOrder order =
        col == d->sortColumn && d->sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    d->numericSort = columnIsNumeric(col);
    // Rows without an item in the column would be left at the bottom whatever the order.
    for (int row = 1; row < RowCount(); ++row)
        ensureDataItem(col, row);
    sortItems(col, order);
    reseatItems(0);
    d->sortColumn = col;
    d->sortOrder = order;
}

bool TAdvStringGrid::columnIsNumeric(int col) const {
    bool any = false;
    for (int row = 1; row < RowCount(); ++row) {
        const QString text = Cells(col, row);
        if (text.isEmpty()) continue;
        if (!isNumber(text)) return false;
        any = true;
    }
    return any;
}

// QTableWidget finds an item's place from the position it was set at and falls back to a search
// of the whole table once rows have moved, which makes every later change of that item linear.
// Setting the moved items again keeps cell changes constant-time after deletions and sorting.
void TAdvStringGrid::reseatItems(int firstRow) {
    const QSignalBlocker quiet(model()); // nothing changes for the view
    for (int row = firstRow; row < rowCount(); ++row)
        for (int col = 0; col < columnCount(); ++col)
            if (QTableWidgetItem* cell = takeItem(row, col)) setItem(row, col, cell);
}
