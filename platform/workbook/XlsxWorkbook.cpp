// The workbook module: the .xlsx writer on libxlsxwriter (see WorkbookExport::writeWorkbook).
#include "workbook/WorkbookExport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <optional>
#include <type_traits>
#include <xlsxwriter.h>

namespace {

constexpr int kMinColumnWidth = 4;
constexpr int kMaxColumnWidth = 80;
constexpr int kColumnPadding = 2;

// Code points drawn two columns wide: Hangul, CJK, Kana and the full-width forms.
bool isWide(char32_t c) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range wide[] = {
        {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF},   {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
        {0xA000, 0xA4CF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF}, {0xFE30, 0xFE4F},
        {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD},
    };
    return std::any_of(std::begin(wide), std::end(wide),
                       [c](const Range& r) { return c >= r.first && c <= r.last; });
}

int displayWidth(const QString& text) {
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        width += isWide(c) ? 2 : 1;
    }
    return width;
}

QVector<int> fittedColumnWidths(const QVector<QStringList>& rows) {
    QVector<int> widths;
    for (const QStringList& row : rows) {
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (qsizetype col = 0; col < row.size(); ++col)
            widths[col] = std::max(widths[col], displayWidth(row.at(col)));
    }
    for (int& width : widths)
        width = std::clamp(width + kColumnPadding, kMinColumnWidth, kMaxColumnWidth);
    return widths;
}

// Larger whole numbers lose digits in the workbook's floating-point cells; they stay text.
constexpr qint64 kLargestExactNumber = qint64(1) << 53;

std::optional<qint64> amountValue(const QString& text) {
    static const QRegularExpression shape(QStringLiteral("^-?(\\d{1,3}(,\\d{3})*|\\d+)$"));
    if (!shape.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 value = QString(text).remove(QLatin1Char(',')).toLongLong(&ok);
    if (!ok || value > kLargestExactNumber || value < -kLargestExactNumber) return std::nullopt;
    return value;
}

// The number the digits at text[from, from + count) make; -1 when one of them is no digit.
int digitsAt(QStringView text, qsizetype from, qsizetype count) {
    int value = 0;
    for (const QChar c : text.mid(from, count)) {
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// "yyyy-MM-dd" and "HH:mm:ss" read by hand: the parsers of QDate and QDateTime cost more than the
// whole cell, and a QDateTime asks the time zone of every stamp.
QDate dayOf(QStringView text) {
    const int year = text.size() == 10 && text[4] == u'-' && text[7] == u'-' ? digitsAt(text, 0, 4) : -1;
    return year < 0 ? QDate()
                    : QDate(year, digitsAt(text, 5, 2), digitsAt(text, 8, 2)); // QDate takes years BC
}

QTime timeOf(QStringView text) {
    if (text.size() != 8 || text[2] != u':' || text[5] != u':') return {};
    return QTime(digitsAt(text, 0, 2), digitsAt(text, 3, 2), digitsAt(text, 6, 2));
}

lxw_datetime cellDateTime(const QDate& date, const QTime& time) {
    return {date.year(),          uint8_t(date.month()),  uint8_t(date.day()),
            uint8_t(time.hour()), uint8_t(time.minute()), double(time.second())};
}

// The formats of one workbook, made once.
struct Formats {
    explicit Formats(lxw_workbook* workbook)
        : header(workbook_add_format(workbook))
        , amount(workbook_add_format(workbook))
        , date(workbook_add_format(workbook))
        , dateTime(workbook_add_format(workbook))
        , time(workbook_add_format(workbook)) {
        format_set_bold(header);
        format_set_num_format(amount, "#,##0");
        format_set_num_format(date, "yyyy-mm-dd");
        format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
        format_set_num_format(time, "hh:mm:ss");
    }
    lxw_format* header;
    lxw_format* amount;
    lxw_format* date;
    lxw_format* dateTime;
    lxw_format* time;
};

lxw_error writeText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const QString& text,
                    lxw_format* format = nullptr) {
    return worksheet_write_string(sheet, row, col, text.toUtf8().constData(), format);
}

// A data cell as what its column holds, or as text when its text is not of that kind.
lxw_error writeDataCell(lxw_worksheet* sheet, const Formats& formats, lxw_row_t row, lxw_col_t col,
                        const QString& text, WorkbookExport::ColumnKind kind) {
    using WorkbookExport::ColumnKind;
    switch (kind) {
    case ColumnKind::Amount:
        if (const auto value = amountValue(text))
            return worksheet_write_number(sheet, row, col, double(*value), formats.amount);
        break;
    case ColumnKind::Date: {
        const QStringView view(text);
        const QDate day = dayOf(view.left(10));
        // A note after the day, "2026-12-10 (목)", is what the cell's format shows anyway.
        const bool noted = view.size() > 12 && view.mid(10, 2) == u" (" && view.endsWith(u')');
        if (day.isValid() && (view.size() == 10 || noted)) {
            lxw_datetime value = cellDateTime(day, QTime(0, 0));
            return worksheet_write_datetime(sheet, row, col, &value, formats.date);
        }
        const QTime time = view.size() == 19 && view[10] == u' ' ? timeOf(view.mid(11)) : QTime();
        if (day.isValid() && time.isValid()) {
            lxw_datetime value = cellDateTime(day, time);
            return worksheet_write_datetime(sheet, row, col, &value, formats.dateTime);
        }
        break;
    }
    case ColumnKind::Time:
        // A time of day is the fraction of the day that has passed.
        if (const QTime time = timeOf(text); time.isValid())
            return worksheet_write_number(sheet, row, col, time.msecsSinceStartOfDay() / 86400000.0,
                                          formats.time);
        break;
    case ColumnKind::Text:
        break;
    }
    return writeText(sheet, row, col, text);
}

// Rows go out in order, so the sheet can stream them to disk instead of holding them all.
lxw_error writeSheet(lxw_workbook* workbook, const QVector<QStringList>& rows,
                     const QVector<WorkbookExport::Column>& columns) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    if (!sheet) return LXW_ERROR_CREATING_TMPFILE;
    const QVector<int> widths = fittedColumnWidths(rows);
    for (qsizetype col = 0; col < widths.size(); ++col) {
        lxw_row_col_options options = {};
        options.hidden = columns.value(col).hidden;
        worksheet_set_column_opt(sheet, lxw_col_t(col), lxw_col_t(col), widths.at(col), nullptr, &options);
    }
    worksheet_freeze_panes(sheet, 1, 0);

    const Formats formats(workbook);
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const QStringList& cells = rows.at(row);
        for (qsizetype col = 0; col < cells.size(); ++col) {
            const QString& text = cells.at(col);
            if (text.isEmpty()) continue;
            const lxw_error result = row == 0 ? writeText(sheet, 0, lxw_col_t(col), text, formats.header)
                                              : writeDataCell(sheet, formats, lxw_row_t(row), lxw_col_t(col),
                                                              text, columns.value(col).kind);
            if (result != LXW_NO_ERROR) return result;
        }
    }
    return LXW_NO_ERROR;
}

// Closing also frees the workbook, so it happens even after a failed cell.
lxw_error writeWorkbookFile(const QString& path, const QVector<QStringList>& rows,
                            const QVector<WorkbookExport::Column>& columns) {
    const QByteArray fileName = path.toUtf8(); // libxlsxwriter opens UTF-8 names on every system
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    // The rows wait in a temporary file: the C library's own would go to the root of drive C: on
    // Windows, which a user may not write.
    const QByteArray temporaryFolder = QDir::toNativeSeparators(QDir::tempPath()).toUtf8();
    options.tmpdir = const_cast<char*>(temporaryFolder.constData());
    lxw_workbook* workbook = workbook_new_opt(fileName.constData(), &options);
    if (!workbook) return LXW_ERROR_MEMORY_MALLOC_FAILED;
    const lxw_error written = writeSheet(workbook, rows, columns);
    const lxw_error closed = workbook_close(workbook);
    return written != LXW_NO_ERROR ? written : closed;
}

} // namespace

extern "C" Q_DECL_EXPORT bool academy_write_workbook(const QString& path, const QVector<QStringList>& rows,
                                                     const QVector<WorkbookExport::Column>& columns,
                                                     QString* error) {
    const lxw_error result = writeWorkbookFile(path, rows, columns);
    if (result == LXW_NO_ERROR) return true;
    if (error) *error = QString::fromUtf8(lxw_strerror(result));
    return false;
}

static_assert(std::is_same_v<decltype(&academy_write_workbook), WorkbookExport::WriteWorkbook>);
