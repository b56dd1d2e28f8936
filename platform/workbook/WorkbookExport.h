#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// Writers that put a table of texts as a list shows them (first row = header) into a file. On
// failure they return false and, when asked, say why in error. Each writes a part beside the chosen
// file and puts it in place (see PartFile): owner-only (0600), never written through a link.
namespace WorkbookExport {

// What a column's texts are, so the workbook can hold them as what they are.
enum class ColumnKind {
    Text,   // as shown: phone numbers and ids keep their leading zeros and dashes
    Amount, // whole numbers shown with digit groups ("150,000"): numbers shown the same way
    Date,   // "yyyy-mm-dd" (a note after it in parentheses left out), or "yyyy-mm-dd hh:mm:ss": date
            // cells shown the same way
    Time,   // "hh:mm:ss": time cells shown the same way
};

struct Column {
    ColumnKind kind = ColumnKind::Text;
    bool hidden = false;
};

// An .xlsx workbook with one sheet: header row bold and frozen, columns fitted to their widest
// text, hidden columns hidden. Data cells of a column are written as its kind says; a cell whose
// text is not of that kind (a blank, a label in a total row) is written as text. Columns without
// an entry in columns are text. The file takes the place of what path held only once it is whole:
// a failed write leaves that as it was.
bool writeWorkbook(const QString& path, const QVector<QStringList>& rows, const QVector<Column>& columns,
                   QString* error = nullptr);

// Comma-separated text, UTF-8 with a byte-order mark and CRLF line ends, fields quoted where
// needed; a cell that a spreadsheet would run as a formula is prefixed with an apostrophe.
bool writeDelimitedText(const QString& path, const QVector<QStringList>& rows, QString* error = nullptr);

// The workbook module's entry point: writeWorkbook as the module does it.
using WriteWorkbook = bool (*)(const QString& path, const QVector<QStringList>& rows,
                               const QVector<Column>& columns, QString* error);
constexpr const char* WriteWorkbookEntry = "academy_write_workbook";

} // namespace WorkbookExport
