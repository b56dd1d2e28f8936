#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// Writers that put a table of texts (first row = header) into a file. Every cell is written as
// text, so phone numbers and ids keep their leading zeros and dashes. On failure they return
// false and, when asked, say why in error.
namespace WorkbookExport {

// An .xlsx workbook with one sheet: header row bold, columns fitted to their widest text.
bool writeWorkbook(const QString& path, const QVector<QStringList>& rows, QString* error = nullptr);

// Comma-separated text, UTF-8 with a byte-order mark and CRLF line ends, fields quoted where
// needed; a cell that a spreadsheet would run as a formula is prefixed with an apostrophe.
bool writeDelimitedText(const QString& path, const QVector<QStringList>& rows, QString* error = nullptr);

} // namespace WorkbookExport
