#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>

class QTableWidget;
class SqlText;
struct sqlite3;

using Table = QVector<QStringList>;

// What the same work costs without the program's layers: the floors each figure is set beside.
namespace Floors {

// The statement run directly on SQLite, prepared from its text and given its values, every column
// of every row read as text (its bytes and their count); milliseconds.
double sqliteStatementMs(sqlite3* db, const SqlText& sql);

// A plain QTableWidget of the given size created, filled with the texts as items, shown and
// painted once; milliseconds. The widget is deleted afterwards, untimed.
double tableWidgetOpenMs(const Table& texts, const QSize& size);
// A shown QTableWidget emptied, filled again with the texts and painted; milliseconds.
double tableWidgetRefillMs(QTableWidget* table, const Table& texts);

// A cell as the workbook holds it, made ready before the clock starts: a text in UTF-8, or a date,
// a date with its time or a time of day, each written with its number format.
struct WorkbookCell {
    enum class Kind { Text, Date, Stamp, Time };
    Kind kind = Kind::Text;
    QByteArray text;
    QDate date;
    QTime time;
};
// The texts of a list as the program's workbook holds them: the header row as text; in the date and
// time columns, the cells that read as one; everything else as text.
QVector<QVector<WorkbookCell>> workbookCells(const Table& table, const QList<int>& dateColumns,
                                             const QList<int>& timeColumns);

// The same cells written directly with libxlsxwriter, the header row bold, rows streamed to disk
// as the program does; milliseconds.
double xlsxwriterMs(const QString& path, const QVector<QVector<WorkbookCell>>& cells);

} // namespace Floors
