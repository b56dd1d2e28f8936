#include "GridRows.h"

#include "grid/TAdvStringGrid.h"

namespace {

// A data row is emptied of its colours too, so a list left empty does not show the row that was
// there; the header row loses its texts only.
void emptyRow(TAdvStringGrid* grid, int row) {
    if (row > 0) return grid->ClearRow(row);
    for (int col = 0; col < grid->ColCount(); ++col)
        grid->SetCells(col, row, QString());
}

} // namespace

void SetGridCheckAll(QObject* oGrid, bool bState) {
    auto* grid = qobject_cast<TAdvStringGrid*>(oGrid);
    if (!grid) return;
    for (int row = 1; row < grid->RowCount(); ++row)
        grid->SetCheckBoxState(0, row, bState);
}

void InitStringGrid(TAdvStringGrid* oGrid, int aHideCol, int aRowCount, bool bCheckBox) {
    if (bCheckBox) {
        oGrid->RemoveCheckBox(0, 0);
        oGrid->RemoveCheckBox(0, 1);
        oGrid->AddCheckBox(0, 0, false);
    }
    oGrid->SetRowCount(aRowCount);
    emptyRow(oGrid, aRowCount - 1);
    for (int col = aHideCol; col < oGrid->ColCount(); ++col)
        oGrid->SetColWidths(col, 0);
}
