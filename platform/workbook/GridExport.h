#pragma once

#include "workbook/WorkbookExport.h"

#include <QMap>

class QAbstractButton;
class QWidget;
class TAdvStringGrid;

namespace GridExport {

// What the report windows' "엑셀" button does: asks where to save (today's date proposed) and
// writes the list there as a workbook: the columns named in kinds as numbers, dates or times,
// the others as shown; columns hidden in the list hidden. When the workbook cannot be written, the
// list goes as comma-separated text into the same name with the suffix .csv, and the operator is
// told where; when neither can be written, why. A name chosen with the suffix .csv gets the text
// at once. The button stays disabled meanwhile.
void saveGridAsWorkbook(QWidget* parent, const TAdvStringGrid* grid, QAbstractButton* button,
                        const QMap<int, WorkbookExport::ColumnKind>& kinds = {});
// The same for a table of texts (first row = header) that no list shows.
void saveRowsAsWorkbook(QWidget* parent, const QVector<QStringList>& rows,
                        const QVector<WorkbookExport::Column>& columns, QAbstractButton* button);

// Lays a list's columns out by what they hold, the same in every list: amounts right-aligned
// (digits under digits), dates, times and texts left-aligned.
void alignColumns(TAdvStringGrid* grid, const QMap<int, WorkbookExport::ColumnKind>& kinds);

} // namespace GridExport
