#pragma once

class QAbstractButton;
class QWidget;
class TAdvStringGrid;

namespace GridExport {

// What the report windows' "엑셀" button does: asks where to save (today's date proposed), writes
// the whole grid there as a workbook, or as comma-separated text when the workbook cannot be
// written, and tells the operator when neither could. The button stays disabled meanwhile.
void saveGridAsWorkbook(QWidget* parent, const TAdvStringGrid* grid, QAbstractButton* button);

} // namespace GridExport
