#pragma once

class QObject;
class TAdvStringGrid;

// The rows of a list grid before it is filled and when all are checked at once.

// Sets the check-box of column 0 of every data row of the grid (the event's sender).
void SetGridCheckAll(QObject* oGrid, bool bState);
// Shrinks the grid to aRowCount rows, empties the last one and hides the columns from aHideCol on.
void InitStringGrid(TAdvStringGrid* oGrid, int aHideCol, int aRowCount, bool bCheckBox);
