/*
 * Holds the cells a table view shows. Each row packs its texts into one allocation, keeps
 * check-box presence and state as bits for the first 32 columns, and gets a style block only when
 * it is first coloured or given a screen-reader text. Every cell writer calls changed(), which
 * only widens a pending row range and starts a zero-interval timer. The view then gets one
 * dataChanged for that range once the event loop runs. Changes to the rows themselves (setRows,
 * removeRows, sortRows) tell the view at once, through the model's begin/end and layout signals.
 */
#include "GridModel.h"

#include <QLocale>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Amounts are shown with digit groups ("150,000"), so commas do not stop a text being a number:
// blanks around, an optional sign, a digit, digits and commas, an optional fraction.
bool isNumber(QStringView text) {
    // Example: " 1,234.50 " passes. "12." fails because a digit must follow the point, and ",5"
    // fails because the first character after the sign must be a digit.
    text = text.trimmed();
    // digit checks the bound itself, so any look past the end reads as no digit.
    const auto digit = [&text](qsizetype at) {
        return at < text.size() && text[at] >= u'0' && text[at] <= u'9';
    };
    qsizetype at = 0;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) ++at;
    if (!digit(at)) return false;
    while (digit(at) || (at < text.size() && text[at] == u','))
        ++at;
    if (at < text.size() && text[at] == u'.') {
        if (!digit(++at)) return false;
        while (digit(at))
            ++at;
    }
    // Anything left over, such as a letter or a second point, means the text is not a number.
    return at == text.size();
}

// Commas are stripped and the C locale parses, so "150,000" gives 150000 in any user locale. An
// empty text gives 0, but the sort never compares empty cells by number.
double numberOf(QStringView text) {
    QString plain = text.trimmed().toString();
    plain.remove(QLatin1Char(','));
    return QLocale::c().toDouble(plain);
}

// Negative columns and columns from CheckBoxColumns on get mask 0, so hasCheckBox is false there
// and setCheckBox returns early.
quint32 bitOf(int col) {
    return col >= 0 && col < GridModel::CheckBoxColumns ? quint32(1) << col : 0;
}

} // namespace

// The texts of one row in one allocation: the cell count, each cell's end as two 16-bit halves,
// then the characters. A row without text holds nothing.
class GridModel::PackedTexts {
public:
    // A row with no block has no cells, so an empty or cleared row costs only a null pointer.
    int count() const { return m_block ? m_block[0] : 0; }

    QStringView at(int col) const {
        if (col < 0 || col >= count()) return {};
        // A cell runs from the end of the cell before to its own end. Example: cells "ab", "",
        // "xyz" store ends 2, 2, 5, so cell 2 is characters 2 to 5.
        const quint32 start = col == 0 ? 0 : end(col - 1);
        return QStringView(chars() + start, qsizetype(end(col) - start));
    }

    void set(int col, QStringView text) {
        // An empty text past the stored cells changes nothing, so no block is rebuilt for it.
        if (col >= count() && text.isEmpty()) return;
        // The lambda reads the old block while rebuild fills a new one; m_block is replaced only
        // at the end.
        rebuild(qMax(count(), col + 1), [&](int c) { return c == col ? text : at(c); });
    }

    // The first texts.size() cells at once: a row filled cell by cell would be packed again for
    // every cell.
    void setFirst(const QStringView* texts, int given) {
        rebuild(qMax(count(), given), [&](int c) { return c < given ? texts[c] : at(c); });
    }

    void clear() { m_block.reset(); }

private:
    // Packs cellAt(0..cells-1) into a new block; cellAt may read the old one.
    template <typename CellAt> void rebuild(int cells, const CellAt& cellAt) {
        // Trailing empty cells are not kept.
        while (cells > 0 && cellAt(cells - 1).isEmpty())
            --cells;
        // A row holding only empty texts drops its block entirely.
        if (cells == 0) {
            m_block.reset();
            return;
        }
        qsizetype total = 0;
        for (int c = 0; c < cells; ++c)
            total += cellAt(c).size();
        // One unit for the count, two per cell for the 32-bit end, then the characters. Example: 3
        // cells holding 5 characters take 1 + 6 + 5 = 12 units.
        std::unique_ptr<char16_t[]> block(new char16_t[size_t(1 + 2 * cells + total)]);
        block[0] = char16_t(cells);
        char16_t* out = block.get() + 1 + 2 * cells;
        quint32 written = 0;
        for (int c = 0; c < cells; ++c) {
            const QStringView cell = cellAt(c);
            std::memcpy(out + written, cell.utf16(), size_t(cell.size()) * sizeof(char16_t));
            written += quint32(cell.size());
            // The running end is split into its high and low 16 bits; end() joins them back.
            block[1 + 2 * c] = char16_t(written >> 16);
            block[2 + 2 * c] = char16_t(written & 0xffff);
        }
        // The old block is freed only here, because cellAt may have read from it until now.
        m_block = std::move(block);
    }

    quint32 end(int col) const { return quint32(m_block[1 + 2 * col]) << 16 | m_block[2 + 2 * col]; }
    const char16_t* chars() const { return m_block.get() + 1 + 2 * count(); }

    std::unique_ptr<char16_t[]> m_block;
};

// The has flags tell a colour never set from a set colour whose value happens to be 0.
struct GridModel::CellStyle {
    QRgb background = 0;
    QRgb text = 0;
    bool hasBackground = false;
    bool hasText = false;
    // A null text means none was set; data() reports no accessible text then.
    QString accessibleText;
};

struct GridModel::RowStyle {
    QRgb background = 0;
    bool hasBackground = false;
    std::vector<CellStyle> cells; // only once a single cell got a style
};

// Styles sit behind a pointer, so an unstyled row pays one null pointer for them.
struct GridModel::Row {
    PackedTexts texts;
    quint32 checkBoxes = 0;
    quint32 checked = 0;
    std::unique_ptr<RowStyle> style;
};

GridModel::GridModel(QObject* parent)
    : QAbstractTableModel(parent) {
    // With a zero interval, the single shot fires on the next pass of the event loop and collects
    // every change made before it.
    m_announce.setSingleShot(true);
    m_announce.setInterval(0);
    connect(&m_announce, &QTimer::timeout, this, &GridModel::announceChanges);
}

GridModel::~GridModel() = default;

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    const int col = index.column();
    const int row = index.row();
    // Invalid or out-of-range indexes give an empty variant for every role.
    if (!index.isValid() || !isCell(col, row)) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The packed text is turned into a QString, because the block behind the view is replaced
        // at the row's next write.
        return textAt(col, row).toString();
    case Qt::CheckStateRole:
        if (!hasCheckBox(col, row)) return {};
        return isChecked(col, row) ? Qt::Checked : Qt::Unchecked;
    case Qt::BackgroundRole: {
        // A cell's own background wins over the row's. setRowBackground clears the cells'
        // backgrounds, so whichever call came last decides.
        const CellStyle* cell = cellStyle(col, row);
        if (cell && cell->hasBackground) return QColor::fromRgba(cell->background);
        const RowStyle* style = m_rows[size_t(row)].style.get();
        if (style && style->hasBackground) return QColor::fromRgba(style->background);
        return {};
    }
    case Qt::ForegroundRole: {
        const CellStyle* cell = cellStyle(col, row);
        return cell && cell->hasText ? QVariant(QColor::fromRgba(cell->text)) : QVariant();
    }
    case Qt::AccessibleTextRole: {
        const CellStyle* cell = cellStyle(col, row);
        return cell && !cell->accessibleText.isNull() ? QVariant(cell->accessibleText) : QVariant();
    }
    default:
        return {};
    }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int col = index.column();
    const int row = index.row();
    if (!index.isValid() || !isCell(col, row)) return false;
    switch (role) {
    case Qt::EditRole:
        setText(col, row, value.toString());
        return true;
    case Qt::CheckStateRole:
        if (!hasCheckBox(col, row)) return false;
        // From the view, only a box already present can change state; whether a box exists is set
        // from code.
        setCheckBox(col, row, true, value.toInt() == Qt::Checked);
        return true;
    default:
        return false;
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Check-box cells are not editable, so the view opens no text editor on them.
    if (hasCheckBox(index.column(), index.row()))
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return header(section); // empty rather than the column's number
}

bool GridModel::removeRows(int row, int count, const QModelIndex& parent) {
    // A range running past the end is refused rather than clipped.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount()) return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_rows.erase(m_rows.begin() + row, m_rows.begin() + row + count);
    endRemoveRows();
    return true;
}

void GridModel::setRows(int rows) {
    rows = qMax(rows, 0);
    const int old = rowCount();
    if (rows > old) {
        beginInsertRows(QModelIndex(), old, rows - 1);
        // New rows start empty: no texts, no check-boxes, no style.
        m_rows.resize(size_t(rows));
        endInsertRows();
    } else if (rows < old) {
        removeRows(rows, old - rows);
        m_rows.shrink_to_fit(); // a long list emptied gives its memory back
    }
}

void GridModel::setColumns(int columns) {
    columns = qMax(columns, 0);
    const int old = m_columns;
    if (columns > old) {
        beginInsertColumns(QModelIndex(), old, columns - 1);
        m_columns = columns;
        endInsertColumns();
    } else if (columns < old) {
        // The dropped columns' texts are emptied in every row, so widening the grid again shows
        // empty cells there.
        beginRemoveColumns(QModelIndex(), columns, old - 1);
        m_columns = columns;
        for (Row& row : m_rows)
            for (int col = columns; col < old; ++col)
                row.texts.set(col, {});
        endRemoveColumns();
    }
    // Headers past the new column count are dropped as well.
    while (m_headers.size() > columns)
        m_headers.removeLast();
}

QString GridModel::header(int col) const {
    // value() gives an empty text for a column with no header set.
    return m_headers.value(col);
}

void GridModel::setHeader(int col, const QString& text) {
    if (col < 0 || col >= m_columns) return;
    // The list grows only up to the highest column given a header, padding the gap with empty
    // texts.
    while (m_headers.size() <= col)
        m_headers.append(QString());
    m_headers[col] = text;
    Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
}

QStringView GridModel::textAt(int col, int row) const {
    return isCell(col, row) ? m_rows[size_t(row)].texts.at(col) : QStringView();
}

void GridModel::setText(int col, int row, QStringView text) {
    if (!isCell(col, row)) return;
    m_rows[size_t(row)].texts.set(col, text);
    changed(row);
}

void GridModel::setTexts(int row, std::initializer_list<QStringView> texts) {
    // isCell(0, row) also fails when the grid has no columns.
    if (!isCell(0, row)) return;
    // Texts past the column count are ignored. Example: five texts on a three-column grid write
    // columns 0 to 2.
    m_rows[size_t(row)].texts.setFirst(texts.begin(), qMin(int(texts.size()), m_columns));
    changed(row);
}

bool GridModel::hasCheckBox(int col, int row) const {
    return isCell(col, row) && (m_rows[size_t(row)].checkBoxes & bitOf(col));
}

bool GridModel::isChecked(int col, int row) const {
    return hasCheckBox(col, row) && (m_rows[size_t(row)].checked & bitOf(col));
}

void GridModel::setCheckBox(int col, int row, bool present, bool checked) {
    // bitOf is 0 from column 32 on, so those columns never take a box.
    if (!isCell(col, row) || !bitOf(col)) return;
    Row& line = m_rows[size_t(row)];
    const quint32 bit = bitOf(col);
    line.checkBoxes = present ? line.checkBoxes | bit : line.checkBoxes & ~bit;
    // Removing a box also clears its checked bit, so a box added again starts unchecked unless
    // told otherwise.
    line.checked = present && checked ? line.checked | bit : line.checked & ~bit;
    changed(row);
}

void GridModel::setCellColors(int col, int row, const QColor& background, const QColor& text) {
    // A call with two invalid colours returns before any style block is made.
    if (!isCell(col, row) || (!background.isValid() && !text.isValid())) return;
    CellStyle& cell = cellStyleOf(col, row);
    if (background.isValid()) {
        cell.background = background.rgba();
        cell.hasBackground = true;
    }
    if (text.isValid()) {
        cell.text = text.rgba();
        cell.hasText = true;
    }
    changed(row);
}

// The same as giving every cell of the row that background.
void GridModel::setRowBackground(int row, const QColor& background) {
    if (!isCell(0, row)) return;
    RowStyle& style = styleOf(row);
    if (!background.isValid()) { // the row's own colour taken off
        style.hasBackground = false;
        changed(row);
        return;
    }
    style.background = background.rgba();
    style.hasBackground = true;
    // Cell backgrounds are dropped so the row colour shows in every cell, since data() prefers a
    // cell's own colour. Cell text colours stay.
    for (CellStyle& cell : style.cells)
        cell.hasBackground = false;
    changed(row);
}

void GridModel::setAccessibleText(int col, int row, const QString& text) {
    if (!isCell(col, row)) return;
    // Removing a text where no style exists makes none.
    if (text.isNull() && !cellStyle(col, row)) return;
    // An empty but non-null text is kept and reported; only a null text means none.
    cellStyleOf(col, row).accessibleText = text;
    changed(row);
}

void GridModel::clearRow(int row) {
    if (!isCell(0, row)) return;
    Row& line = m_rows[size_t(row)];
    line.texts.clear();
    line.checkBoxes = 0;
    line.checked = 0;
    // Dropping the style drops cell colours and screen-reader texts with it.
    line.style.reset();
    changed(row);
}

// A column sorts by value when every text in it is a number.
bool GridModel::isNumericColumn(int col) const {
    // A column with only empty cells holds no number, so it sorts as text.
    bool any = false;
    for (int row = 0; row < rowCount(); ++row) {
        const QStringView text = textAt(col, row);
        if (text.isEmpty()) continue;
        if (!isNumber(text)) return false;
        any = true;
    }
    return any;
}

void GridModel::sortRows(int col, Qt::SortOrder order) {
    // Each row's value is parsed once, before sorting, and numbers is indexed by the old row
    // number.
    const bool numeric = isNumericColumn(col);
    std::vector<double> numbers;
    if (numeric) {
        numbers.reserve(m_rows.size());
        for (int row = 0; row < rowCount(); ++row)
            numbers.push_back(numberOf(textAt(col, row)));
    }
    const auto less = [&](int a, int b) {
        const QStringView mine = textAt(col, a);
        const QStringView theirs = textAt(col, b);
        // In ascending order empty cells come first and compare equal to each other. The
        // descending comparator swaps its arguments, which puts them last.
        if (mine.isEmpty() || theirs.isEmpty()) return mine.isEmpty() && !theirs.isEmpty();
        if (numeric) return numbers[size_t(a)] < numbers[size_t(b)];
        return mine.compare(theirs, Qt::CaseInsensitive) < 0;
    };
    std::vector<int> order_(m_rows.size());
    std::iota(order_.begin(), order_.end(), 0);
    // Rows that compare equal keep their current order, so sorting by one column and then by
    // another keeps the first order within ties.
    std::stable_sort(order_.begin(), order_.end(),
                     [&](int a, int b) { return order == Qt::AscendingOrder ? less(a, b) : less(b, a); });

    // Rows are moved into their new order, and persistent indexes must be remapped before
    // layoutChanged.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    // newPlace maps an old row to its new one. Example: order_ {2, 0, 1} gives newPlace {1, 2, 0}.
    std::vector<int> newPlace(m_rows.size());
    for (size_t place = 0; place < order_.size(); ++place) {
        sorted.push_back(std::move(m_rows[size_t(order_[place])]));
        newPlace[size_t(order_[place])] = int(place);
    }
    m_rows = std::move(sorted);
    // Button widgets and the current cell follow their rows.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after << this->index(newPlace[size_t(index.row())], index.column());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool GridModel::isCell(int col, int row) const {
    return row >= 0 && row < rowCount() && col >= 0 && col < m_columns;
}

// Makes the row's style on first use. Readers go through cellStyle, which never makes one.
GridModel::RowStyle& GridModel::styleOf(int row) {
    std::unique_ptr<RowStyle>& style = m_rows[size_t(row)].style;
    if (!style) style = std::make_unique<RowStyle>();
    return *style;
}

GridModel::CellStyle& GridModel::cellStyleOf(int col, int row) {
    RowStyle& style = styleOf(row);
    // The cell array grows straight to the full column count, so the row's other cells find it
    // already sized.
    if (int(style.cells.size()) <= col) style.cells.resize(size_t(m_columns));
    return style.cells[size_t(col)];
}

const GridModel::CellStyle* GridModel::cellStyle(int col, int row) const {
    const RowStyle* style = m_rows[size_t(row)].style.get();
    // Null when the row has no style, or no style reaching this column; data() reads that as no
    // colour.
    return style && size_t(col) < style->cells.size() ? &style->cells[size_t(col)] : nullptr;
}

void GridModel::changed(int row) {
    // Widens the pending range. Example: changes to rows 7, 3 and 5 before the timer fires give
    // one dataChanged for rows 3 to 7.
    m_changedFirst = m_changedFirst < 0 ? row : qMin(m_changedFirst, row);
    m_changedLast = qMax(m_changedLast, row);
    // The timer starts only when idle, so later changes do not push back the first one's
    // announcement.
    if (!m_announce.isActive()) m_announce.start();
}

void GridModel::announceChanges() {
    const int first = m_changedFirst;
    // Rows removed since their change are clipped off. When every changed row is gone, first
    // exceeds last and nothing is sent.
    const int last = qMin(m_changedLast, rowCount() - 1);
    // The range is reset before emitting, so changes made by slots start a new range.
    m_changedFirst = m_changedLast = -1;
    if (first < 0 || first > last || m_columns == 0) return;
    Q_EMIT dataChanged(index(first, 0), index(last, m_columns - 1));
}
