#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

class QTableWidget;
struct sqlite3;

using Table = QVector<QStringList>;

// What the same work costs without the program's layers: the floors each figure is set beside.
namespace Floors {

// The statement run directly on SQLite, every column of every row read as text (its bytes and
// their count); milliseconds.
double sqliteStatementMs(sqlite3* db, const QString& sql);

// A plain QTableWidget of the given size created, filled with the texts as items, shown and
// painted once; milliseconds. The widget is deleted afterwards, untimed.
double tableWidgetOpenMs(const Table& texts, const QSize& size);
// A shown QTableWidget emptied, filled again with the texts and painted; milliseconds.
double tableWidgetRefillMs(QTableWidget* table, const Table& texts);

// The same cells written directly with libxlsxwriter, texts already in UTF-8, the header row bold,
// rows streamed to disk as the program does; milliseconds.
double xlsxwriterMs(const QString& path, const QVector<QVector<QByteArray>>& cells);

} // namespace Floors
