#pragma once

#include <QColor>
#include <QStringList>
#include <QTableView>
#include <QVector>
#include <functional>
#include <initializer_list>

class GridModel;
class QPushButton;

// The string grid every list window uses. Row 0 is the header (drawn by the horizontal header
// view); data rows are 1..RowCount()-1. Cells are addressed column first, as Cells(col, row).
// The cells are kept compactly in a model of its own, so a long list costs little more than its
// texts.
class TAdvStringGrid : public QTableView {
    Q_OBJECT
public:
    explicit TAdvStringGrid(QWidget* parent = nullptr);
    ~TAdvStringGrid() override;

    // Counts include the header row.
    int RowCount() const;
    void SetRowCount(int rows);
    int ColCount() const;
    void SetColCount(int cols);

    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    // The texts of a data row from column 0 on, as SetCells of each in turn; later columns keep
    // theirs. For filling long lists.
    void SetRowCells(int row, std::initializer_list<QStringView> texts);

    int ColWidths(int col) const;
    void SetColWidths(int col, int width); // 0 hides the column
    void SetDefaultColWidth(int width);    // for every column, present and later
    void SetHeaderHeight(int height);
    // The shown columns share the list's width and grow and shrink with it, so none is ever cut
    // off or needs a horizontal scroll bar; the widths set are then only starting points.
    void SetColumnsFitWidth(bool on);

    // Whole-row selection (true) or cell selection (false).
    void SetRowSelect(bool on);
    // In-place editing of text cells.
    void SetEditing(bool on);

    // The current cell drawn in bold.
    void SetActiveCellBold(bool on);

    // Check-box cells (in the first 32 columns). A check-box in the header cell (col 0, row 0) is the
    // check-all box: a click on it raises CheckBoxClick(0, 0, state) and never sorts.
    void AddCheckBox(int col, int row, bool state);
    void RemoveCheckBox(int col, int row);
    bool HasCheckBox(int col, int row) const;
    bool GetCheckBoxState(int col, int row) const;
    void SetCheckBoxState(int col, int row, bool state); // raises no event

    // Button cells: the caption fills the cell; a click raises ButtonClick(col, row).
    void AddButton(int col, int row, const QString& caption);
    void RemoveButton(int col, int row);
    bool HasButton(int col, int row) const;

    // Empties a row's texts, check-box and button; RemoveRows deletes data rows.
    void ClearRow(int row);
    void RemoveRows(int row, int count);

    // Per-cell colours set while loading; the hook below may still change them when drawn.
    void SetCellColors(int col, int row, const QColor& background, const QColor& text = QColor());
    // An invalid colour takes the row's colour off.
    void SetRowColor(int row, const QColor& background);

    // Hooks; unset means "editable" and "keep the colours".
    std::function<bool(int col, int row)> OnCanEditCell;
    std::function<void(int col, int row, QColor& background, QColor& text)> OnGetCellColor;

    // Data rows of this column are drawn right-aligned, 2 pixels from the right edge.
    void SetRightAlignedColumn(int col);

    // Header-click sorting of the data rows (needs at least two data rows).
    void SetSortOnHeaderClick(bool on);

    int TopRow() const; // first visible data row, 1 when scrolled to the top
    void SetTopRow(int row);
    int CurrentCol() const;
    int CurrentRow() const;                    // grid row, header counted
    void setCurrentCell(int dataRow, int col); // as QTableWidget: data rows from 0

    // Every row (header first) and every column, hidden ones too; check-box cells as "Y"/"N".
    QVector<QStringList> ExportTable() const;

Q_SIGNALS:
    void CheckBoxClick(int col, int row, bool state);
    void ButtonClick(int col, int row);
    // An in-place edit was committed into Cells(col, row).
    void CellEdited(int col, int row);

private:
    class Header;
    class Delegate;
    struct Private;
    Private* d;

    bool isDataRow(int row) const;
    bool isDataCell(int col, int row) const;
    QModelIndex cellIndex(int col, int row) const;
    QPushButton* button(int col, int row) const;
    QString exportText(int col, int row) const;
    void clickCheckBox(int col, int row);
    void headerClicked(int col);
};
