#include "GridExport.h"

#include "Clock.h"
#include "MessageBoxes.h"
#include "SaveDialog.h"
#include "TAdvStringGrid.h"
#include "WorkbookExport.h"

#include "FormParts.h"
#include <QAbstractButton>

#include <QFile>
#include <QPointer>

namespace {

QString askFileName(QWidget* parent) {
    return SaveDialog::askSaveFileName(
        parent, Clock::today().toString(QStringLiteral("yyyy-MM-dd")),
        {QStringLiteral("EXCEL Files (*.xlsx)"), QStringLiteral("All Files (*)")}, QStringLiteral("xlsx"));
}

// The workbook's own failure is not worth showing: the text file is the way out. Only when that
// fails too is there something to tell.
bool saveTable(const QString& path, const QVector<QStringList>& rows, QString* error) {
    QFile::remove(path);
    return WorkbookExport::writeWorkbook(path, rows) || WorkbookExport::writeDelimitedText(path, rows, error);
}

} // namespace

namespace GridExport {

void saveGridAsWorkbook(QWidget* parent, const TAdvStringGrid* grid, QAbstractButton* button) {
    const DisabledButton disabled(button);
    const QPointer<QWidget> owner(parent);
    const QPointer<const TAdvStringGrid> source(grid);
    const QString path = askFileName(parent);
    if (path.isEmpty() || !source) return;
    QString error;
    if (!saveTable(path, source->ExportTable(), &error))
        MessageBoxes::notice(QStringLiteral("파일을 저장하지 못했습니다.\n%1\n%2").arg(path, error), owner);
}

} // namespace GridExport
