#include "WorkbookExport.h"

#include "FileRename.h"
#include "LoadableModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

namespace {

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

// A cell a spreadsheet would take for a formula starts with one of these.
bool looksLikeFormula(const QString& cell) {
    static const QString triggers = QStringLiteral("=+-@\t\r");
    return !cell.isEmpty() && triggers.contains(cell.front());
}

QString delimitedField(const QString& cell) {
    QString field = looksLikeFormula(cell) ? QLatin1Char('\'') + cell : cell;
    static const QString needQuotes = QStringLiteral(",\"\r\n");
    if (std::any_of(field.cbegin(), field.cend(), [](QChar c) { return needQuotes.contains(c); })) {
        field.replace(QLatin1Char('"'), QLatin1String("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
}

// Beside the chosen file, so that putting it in place is a rename within one file system; short,
// so that any name the file system takes for the workbook can be written.
QString partNameFor(const QString& path) {
    return QFileInfo(path).dir().filePath(
        QStringLiteral(".workbook-%1.part").arg(QCoreApplication::applicationPid()));
}

bool putInPlace(const QString& part, const QString& path, QString* error) {
    const QString failure = FileRename::over(part, path);
    if (failure.isEmpty()) return true;
    setError(error, failure);
    return false;
}

} // namespace

namespace WorkbookExport {

// libxlsxwriter (and the zip and crypto libraries it brings) is loaded with the first workbook.
bool writeWorkbook(const QString& path, const QVector<QStringList>& rows, const QVector<Column>& columns,
                   QString* error) {
    static LoadableModule module("academy-timer-workbook");
    const auto write = reinterpret_cast<WriteWorkbook>(module.resolve(WriteWorkbookEntry));
    if (!write) {
        setError(error, QStringLiteral("엑셀 모듈을 불러올 수 없습니다: ") + module.error());
        return false;
    }
    const QString part = partNameFor(path);
    if (write(part, rows, columns, error) && putInPlace(part, path, error)) return true;
    QFile::remove(part);
    return false;
}

bool writeDelimitedText(const QString& path, const QVector<QStringList>& rows, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, file.errorString());
        return false;
    }
    file.write("\xEF\xBB\xBF");
    QStringList fields;
    for (const QStringList& row : rows) {
        fields.clear();
        for (const QString& cell : row)
            fields.append(delimitedField(cell));
        file.write(fields.join(QLatin1Char(',')).toUtf8());
        file.write("\r\n");
    }
    if (!file.commit()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

} // namespace WorkbookExport
