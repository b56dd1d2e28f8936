/*
 * Writes a table either as a workbook or as comma-separated text. Each write goes through a
 * PartFile, and the chosen file is replaced only when putInPlace succeeds. The workbook writer
 * lives in a module loaded on the first call and kept in a static for later ones. The text writer
 * runs here. Both report failures through an optional error pointer.
 */
#include "WorkbookExport.h"

#include "module/LoadableModule.h"
#include "platform/PartFile.h"

#include <algorithm>
#include <cstring>

namespace {

// A null pointer means the caller does not want the reason.
void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

// A cell a spreadsheet would take for a formula starts with one of these.
bool looksLikeFormula(const QString& cell) {
    static const QString triggers = QStringLiteral("=+-@\t\r");
    // Only the first character is checked, so "-5" and "=SUM(A1)" both count and get an
    // apostrophe.
    return !cell.isEmpty() && triggers.contains(cell.front());
}

QString delimitedField(const QString& cell) {
    QString field = looksLikeFormula(cell) ? QLatin1Char('\'') + cell : cell;
    static const QString needQuotes = QStringLiteral(",\"\r\n");
    // A field holding a comma, quote, CR or LF is quoted with inner quotes doubled: a"b,c becomes
    // "a""b,c".
    if (std::any_of(field.cbegin(), field.cend(), [](QChar c) { return needQuotes.contains(c); })) {
        field.replace(QLatin1Char('"'), QLatin1String("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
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
    PartFile part(path);
    // Order matters: the part must be open, the module writes the part's closed path, and only a
    // whole file is put in place.
    if (part.isOpen() && write(part.closedPath(), rows, columns, error) && part.putInPlace()) return true;
    // A part failure replaces the module's reason; otherwise the module's reason stays.
    if (!part.error().isEmpty()) setError(error, part.error());
    return false;
}

bool writeDelimitedText(const QString& path, const QVector<QStringList>& rows, QString* error) {
    PartFile part(path);
    QIODevice& file = part.device();
    if (part.isOpen()) {
        // The UTF-8 byte-order mark lets spreadsheets read the text as UTF-8.
        file.write("\xEF\xBB\xBF");
        QStringList fields;
        for (const QStringList& row : rows) {
            fields.clear();
            for (const QString& cell : row)
                fields.append(delimitedField(cell));
            file.write(fields.join(QLatin1Char(',')).toUtf8());
            file.write("\r\n");
        }
        if (part.putInPlace()) return true;
    }
    // Reached when the part did not open or could not be put in place; the part's error is passed
    // on.
    setError(error, part.error());
    return false;
}

} // namespace WorkbookExport
