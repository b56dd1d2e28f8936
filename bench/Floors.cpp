/*
 * Times baseline versions of the program's work: a statement run through the raw SQLite API, a
 * plain QTableWidget filled and painted, and a workbook written with libxlsxwriter. Each function
 * returns milliseconds from Measure::ms around only the part being compared. Preparation stays
 * outside the clock: workbookCells' conversion, removing the old file and deleting the widget.
 */
#include "Floors.h"

#include "Measure.h"
#include "db/SqlText.h"

#include <QDateTime>
#include <QFile>
#include <QTableWidget>
#include <sqlite3.h>
#include <string>
#include <xlsxwriter.h>

namespace {

// Sets the row count first so the rows exist for setItem, and the widget takes ownership of each
// new item. The caller must already have set the columns, as tableWidgetOpenMs does from the first
// row.
void fill(QTableWidget* table, const Table& texts) {
    table->setRowCount(int(texts.size()));
    for (int row = 0; row < texts.size(); ++row) {
        const QStringList& cells = texts.at(row);
        for (int col = 0; col < cells.size(); ++col)
            table->setItem(row, col, new QTableWidgetItem(cells.at(col)));
    }
}

// The first row, the header, sets the column count; an empty table gives 0.
int columnsOf(const Table& texts) {
    return texts.isEmpty() ? 0 : int(texts.first().size());
}

} // namespace

namespace Floors {

double sqliteStatementMs(sqlite3* db, const SqlText& sql) {
    // Preparing, binding, stepping and finalizing are all timed. If prepare fails, the lambda
    // returns at once and only that failed attempt is measured.
    return Measure::ms([&] {
        const QByteArray utf8 = sql.text().toUtf8();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &statement, nullptr) != SQLITE_OK)
            return;
        // placeholders $1, $2, ... in the order of the values
        const std::vector<SqlValue>& values = sql.values();
        for (size_t v = 0; v < values.size(); ++v) {
            // Value v goes to the placeholder named "$" followed by v + 1. Values of other kinds
            // than Integer and Text are left unbound, which SQLite reads as NULL.
            const int at = sqlite3_bind_parameter_index(statement, ("$" + std::to_string(v + 1)).c_str());
            if (values[v].kind == SqlValue::Kind::Integer)
                sqlite3_bind_int64(statement, at, values[v].integer);
            else if (values[v].kind == SqlValue::Kind::Text)
                sqlite3_bind_text(statement, at, values[v].text.toUtf8().constData(), -1, SQLITE_TRANSIENT);
        }
        // Read once, since every row of a statement has the same columns.
        const int columns = sqlite3_column_count(statement);
        // A text is read as its bytes and their count, in the order SQLite asks for.
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int col = 0; col < columns; ++col) {
                // The returned values are dropped; the calls are made so SQLite converts and hands
                // over every value, as a real reader would need.
                sqlite3_column_text(statement, col);
                sqlite3_column_bytes(statement, col);
            }
        sqlite3_finalize(statement);
    });
}

// The pointer lives outside the lambda so the widget can be deleted after the clock stops.
double tableWidgetOpenMs(const Table& texts, const QSize& size) {
    QTableWidget* table = nullptr;
    const double ms = Measure::ms([&] {
        // Construction, resizing, filling and the first paint all fall inside the measured call;
        // showPainted waits at most two seconds for that paint.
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
        // Emptying the rows first deletes the old items, so the refill pays for clearing as well
        // as filling.
        table->setRowCount(0);
        fill(table, texts);
        // Handles events until no more paints come, so the table's delayed layout and repaint
        // count in the time.
        Measure::flushPaints();
    });
}

QVector<QVector<WorkbookCell>> workbookCells(const Table& table, const QList<int>& dateColumns,
                                             const QList<int>& timeColumns) {
    using Kind = WorkbookCell::Kind;
    QVector<QVector<WorkbookCell>> cells;
    for (const QStringList& row : table) {
        // The first row seen is the header, always kept as text.
        const bool header = cells.isEmpty();
        QVector<WorkbookCell> line;
        for (int col = 0; col < row.size(); ++col) {
            const QString& text = row.at(col);
            // All three readings are tried on every cell before any timing. A date column takes a
            // plain date first and only then a date with a time; a time column takes only a time.
            const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
            const QDateTime stamp = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
            // A Date keeps midnight as its time so it can go through the same date-and-time write
            // as a Stamp.
            if (!header && dateColumns.contains(col) && day.isValid())
                line.append({Kind::Date, {}, day, QTime(0, 0)});
            else if (!header && dateColumns.contains(col) && stamp.isValid())
                line.append({Kind::Stamp, {}, stamp.date(), stamp.time()});
            else if (!header && timeColumns.contains(col) && time.isValid())
                line.append({Kind::Time, {}, {}, time});
            else
                line.append({Kind::Text, text.toUtf8(), {}, {}});
        }
        cells << line;
    }
    return cells;
}

double xlsxwriterMs(const QString& path, const QVector<QVector<WorkbookCell>>& cells) {
    // Any old file is removed before the clock starts.
    QFile::remove(path);
    const QByteArray fileName = QFile::encodeName(path);
    return Measure::ms([&] {
        lxw_workbook_options options = {};
        // constant_memory streams each row to disk as later rows begin, which needs rows written
        // in ascending order, as the loops do.
        options.constant_memory = LXW_TRUE;
        lxw_workbook* workbook = workbook_new_opt(fileName.constData(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
        lxw_format* bold = workbook_add_format(workbook);
        format_set_bold(bold);
        // Indexed by Kind's value: Text (0) has no format, while Date, Stamp and Time each get
        // one. The enum must therefore keep the order Text, Date, Stamp, Time.
        lxw_format* formats[] = {nullptr, workbook_add_format(workbook), workbook_add_format(workbook),
                                 workbook_add_format(workbook)};
        format_set_num_format(formats[int(WorkbookCell::Kind::Date)], "yyyy-mm-dd");
        format_set_num_format(formats[int(WorkbookCell::Kind::Stamp)], "yyyy-mm-dd hh:mm:ss");
        format_set_num_format(formats[int(WorkbookCell::Kind::Time)], "hh:mm:ss");
        for (int row = 0; row < cells.size(); ++row) {
            for (int col = 0; col < cells.at(row).size(); ++col) {
                const WorkbookCell& cell = cells.at(row).at(col);
                const auto r = lxw_row_t(row);
                const auto c = lxw_col_t(col);
                if (cell.kind == WorkbookCell::Kind::Time) {
                    // A time is written as a fraction of a day: 12:00:00 becomes 43,200,000 /
                    // 86,400,000 = 0.5.
                    worksheet_write_number(sheet, r, c, cell.time.msecsSinceStartOfDay() / 86400000.0,
                                           formats[int(cell.kind)]);
                } else if (cell.kind != WorkbookCell::Kind::Text) {
                    const QDate& d = cell.date;
                    const QTime& t = cell.time;
                    // Only whole seconds are passed, so milliseconds are dropped.
                    lxw_datetime when = {d.year(),          uint8_t(d.month()),  uint8_t(d.day()),
                                         uint8_t(t.hour()), uint8_t(t.minute()), double(t.second())};
                    worksheet_write_datetime(sheet, r, c, &when, formats[int(cell.kind)]);
                } else if (!cell.text.isEmpty()) {
                    // An empty text writes nothing and leaves the cell blank; only row 0, the
                    // header, is bold.
                    worksheet_write_string(sheet, r, c, cell.text.constData(), row == 0 ? bold : nullptr);
                }
            }
        }
        // Closing writes out the rest of the file, and it counts in the timed call.
        workbook_close(workbook);
    });
}

} // namespace Floors
