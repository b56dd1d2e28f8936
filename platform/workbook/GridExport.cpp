/*
 * Saves a report list, or any table of texts, as a workbook at a path the operator picks. The
 * proposed name is today's date; installed per-user copies put it in a folder remembered per
 * window class. The grid's texts go through shownRows. The column kinds and hidden flags go
 * through columnsOf. writeRows tries the workbook, falls back to CSV, and tells the operator.
 * DisabledButton keeps the button off for the whole call. QPointer guards let the grid or window
 * vanish while the modal save dialog runs.
 */
#include "GridExport.h"

#include "desktop/ProgramDir.h"
#include "dialogs/FormParts.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/SaveDialog.h"
#include "dialogs/SaveFolders.h"
#include "grid/TAdvStringGrid.h"
#include "platform/Clock.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

// An installed copy proposes a folder people find again, per window; a copy beside its files
// proposes the name alone, in the folder it runs in.
QString askFileName(QWidget* parent) {
    // The window's class name is the key for its remembered folder; without a parent, the key is
    // empty.
    const QString kind = parent ? QString::fromLatin1(parent->metaObject()->className()) : QString();
    QString proposed = Clock::today().toString(QStringLiteral("yyyy-MM-dd"));
    if (ProgramDir::isPerUser()) proposed = QDir(SaveFolders::folderFor(kind)).filePath(proposed);
    const QString path = SaveDialog::askSaveFileName(
        parent, proposed, {QStringLiteral("EXCEL Files (*.xlsx)"), QStringLiteral("All Files (*)")},
        QStringLiteral("xlsx"));
    // The folder is remembered only when a path was actually chosen.
    if (!path.isEmpty() && ProgramDir::isPerUser())
        SaveFolders::remember(kind, QFileInfo(path).absolutePath());
    return path;
}

// The list's texts; the header's check-all box is no content.
QVector<QStringList> shownRows(const TAdvStringGrid& grid) {
    QVector<QStringList> rows = grid.ExportTable();
    // Clears only the top-left cell, and only when the table and its first row are non-empty and
    // that cell holds the check box.
    if (!rows.isEmpty() && !rows.first().isEmpty() && grid.HasCheckBox(0, 0)) rows.first()[0].clear();
    return rows;
}

QVector<WorkbookExport::Column> columnsOf(const TAdvStringGrid& grid,
                                          const QMap<int, WorkbookExport::ColumnKind>& kinds) {
    // One entry per grid column: the kind from kinds, defaulting to Text, and hidden when the
    // column's width is 0.
    QVector<WorkbookExport::Column> columns(grid.ColCount());
    for (int col = 0; col < columns.size(); ++col)
        columns[col] = {kinds.value(col, WorkbookExport::ColumnKind::Text), grid.ColWidths(col) == 0};
    return columns;
}

bool isTextName(const QString& path) {
    // Case-insensitive, so "list.CSV" counts as a text name.
    return QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
}

// The text written in place of a workbook never replaces a file the person did not choose.
QString freeTextNameFor(const QString& path) {
    const QFileInfo info(path);
    // completeBaseName keeps inner dots: "list.v2.xlsx" becomes "list.v2.csv". If that exists,
    // "list.v2 (2).csv", then "(3)", and so on are tried until a free one is found.
    QString name = info.dir().filePath(info.completeBaseName() + QLatin1String(".csv"));
    for (int copy = 2; QFileInfo::exists(name); ++copy)
        name = info.dir().filePath(QStringLiteral("%1 (%2).csv").arg(info.completeBaseName()).arg(copy));
    return name;
}

// The workbook, or, when it cannot be written, comma-separated text beside it.
void writeRows(QWidget* owner, const QString& path, const QVector<QStringList>& rows,
               const QVector<WorkbookExport::Column>& columns) {
    // A name ending in .csv skips the workbook entirely.
    if (!isTextName(path) && WorkbookExport::writeWorkbook(path, rows, columns)) return;
    const QString textPath = isTextName(path) ? path : freeTextNameFor(path);
    QString error;
    // On failure the notice names the chosen path and the writer's reason.
    if (!WorkbookExport::writeDelimitedText(textPath, rows, &error))
        MessageBoxes::notice(QStringLiteral("파일을 저장하지 못했습니다.\n%1\n%2").arg(path, error), owner);
    else if (textPath != path)
        MessageBoxes::notice(QStringLiteral("목록을 엑셀 파일로 저장하지 못해 쉼표로 구분된 텍스트(CSV) "
                                            "파일로 저장했습니다.\n%1")
                                 .arg(QDir::toNativeSeparators(textPath)),
                             owner);
}

} // namespace

namespace GridExport {

void saveGridAsWorkbook(QWidget* parent, const TAdvStringGrid* grid, QAbstractButton* button,
                        const QMap<int, WorkbookExport::ColumnKind>& kinds) {
    const DisabledButton disabled(button);
    const QPointer<QWidget> owner(parent);
    const QPointer<const TAdvStringGrid> source(grid);
    const QString path = askFileName(parent);
    // Nothing is written if the dialog was cancelled or the grid was destroyed while it was open.
    if (path.isEmpty() || !source) return;
    writeRows(owner, path, shownRows(*source), columnsOf(*source, kinds));
}

void saveRowsAsWorkbook(QWidget* parent, const QVector<QStringList>& rows,
                        const QVector<WorkbookExport::Column>& columns, QAbstractButton* button) {
    const DisabledButton disabled(button);
    const QPointer<QWidget> owner(parent);
    const QString path = askFileName(parent);
    if (path.isEmpty()) return;
    writeRows(owner, path, rows, columns);
}

void alignColumns(TAdvStringGrid* grid, const QMap<int, WorkbookExport::ColumnKind>& kinds) {
    // Only Amount columns change alignment; the others keep what the grid already has.
    for (auto kind = kinds.cbegin(); kind != kinds.cend(); ++kind)
        if (kind.value() == WorkbookExport::ColumnKind::Amount) grid->SetRightAlignedColumn(kind.key());
}

} // namespace GridExport
