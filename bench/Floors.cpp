#include "Floors.h"

#include "Measure.h"

#include <QFile>
#include <QTableWidget>
#include <sqlite3.h>
#include <xlsxwriter.h>

namespace {

void fill(QTableWidget* table, const Table& texts) {
    table->setRowCount(int(texts.size()));
    for (int row = 0; row < texts.size(); ++row) {
        const QStringList& cells = texts.at(row);
        for (int col = 0; col < cells.size(); ++col)
            table->setItem(row, col, new QTableWidgetItem(cells.at(col)));
    }
}

int columnsOf(const Table& texts) {
    return texts.isEmpty() ? 0 : int(texts.first().size());
}

} // namespace

namespace Floors {

double sqliteStatementMs(sqlite3* db, const QString& sql) {
    return Measure::ms([&] {
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &statement, nullptr) != SQLITE_OK)
            return;
        const int columns = sqlite3_column_count(statement);
        // A text is read as its bytes and their count, in the order SQLite asks for.
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int col = 0; col < columns; ++col) {
                sqlite3_column_text(statement, col);
                sqlite3_column_bytes(statement, col);
            }
        sqlite3_finalize(statement);
    });
}

double tableWidgetOpenMs(const Table& texts, const QSize& size) {
    QTableWidget* table = nullptr;
    const double ms = Measure::ms([&] {
        table = new QTableWidget(0, columnsOf(texts));
        table->resize(size);
        fill(table, texts);
        Measure::showPainted(table);
    });
    delete table;
    return ms;
}

double tableWidgetRefillMs(QTableWidget* table, const Table& texts) {
    return Measure::ms([&] {
        table->setRowCount(0);
        fill(table, texts);
        Measure::flushPaints();
    });
}

double xlsxwriterMs(const QString& path, const QVector<QVector<QByteArray>>& cells) {
    QFile::remove(path);
    const QByteArray fileName = QFile::encodeName(path);
    return Measure::ms([&] {
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* workbook = workbook_new_opt(fileName.constData(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
        lxw_format* bold = workbook_add_format(workbook);
        format_set_bold(bold);
        for (int row = 0; row < cells.size(); ++row)
            for (int col = 0; col < cells.at(row).size(); ++col)
                if (!cells.at(row).at(col).isEmpty())
                    worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col),
                                           cells.at(row).at(col).constData(), row == 0 ? bold : nullptr);
        workbook_close(workbook);
    });
}

} // namespace Floors
