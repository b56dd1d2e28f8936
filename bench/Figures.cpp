/*
 * Turns benchmark figures into three forms: JSON lines appended to a file and read back, an
 * aligned text table, and one JSON results document. Figure::ratio divides ours by the floor, and
 * Figure::met checks that ratio, or ours itself, against the limit. Neither derived value is kept
 * in the JSON lines; the table and the results document compute them again. toJson and fromJson
 * share their keys, and the kind of limit is carried by which of ratio_max or max is present.
 */
#include "Figures.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QTextStream>
#include <QThread>

namespace {

QString number(double value) {
    const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : value >= 1 ? 2 : 3;
    return QString::number(value, 'f', decimals);
}

QString withUnit(double value, const QString& unit) {
    return number(value) + QLatin1Char(' ') + unit;
}

// A ratio limit of 1.5 shows as "≤ 1.5×", and a value limit of 15 MB as "≤ 15.0 MB" through
// number()'s decimals. No limit gives a dash.
QString targetText(const Figure& figure) {
    switch (figure.limit) {
    case Figure::Limit::Ratio:
        return QStringLiteral("≤ %1×").arg(figure.limitValue);
    case Figure::Limit::Value:
        return QStringLiteral("≤ %1").arg(withUnit(figure.limitValue, figure.unit));
    case Figure::Limit::None:
        break;
    }
    return QStringLiteral("—");
}

// Empty when there is nothing to judge, which leaves the last column blank.
QString metText(const Figure& figure) {
    const std::optional<bool> met = figure.met();
    if (!met) return QString();
    return *met ? QStringLiteral("met") : QStringLiteral("MISSED");
}

// Terminal columns a text takes: Hangul, CJK and full-width forms take two.
int displayWidth(const QString& text) {
    int width = 0;
    // Counts UTF-16 units: "김 12" takes 2 + 1 + 1 + 1 = 5 columns.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                          (u >= 0xFF00 && u <= 0xFF60);
        width += wide ? 2 : 1;
    }
    return width;
}

// Only pads; a text wider than width comes back unchanged, never cut.
QString padded(const QString& text, int width) {
    return text + QString(qMax(0, width - displayWidth(text)), QLatin1Char(' '));
}

// Cells come in the header's order. The floor name is added even without a floor value, giving a
// dash followed by the name in parentheses. The ratio shows two decimals, e.g. "1.50×".
QStringList cellsOf(const Figure& figure) {
    const std::optional<double> ratio = figure.ratio();
    QString floor = figure.floor ? withUnit(*figure.floor, figure.unit) : QStringLiteral("—");
    if (!figure.floorName.isEmpty()) floor += QStringLiteral(" (") + figure.floorName + QLatin1Char(')');
    return {figure.name,
            withUnit(figure.ours, figure.unit),
            floor,
            ratio ? QString::number(*ratio, 'f', 2) + QStringLiteral("×") : QStringLiteral("—"),
            targetText(figure),
            metText(figure)};
}

} // namespace

// No ratio when the floor is missing, zero or negative, which also keeps out a division by zero;
// ours 30 against a floor of 20 gives 1.5.
std::optional<double> Figure::ratio() const {
    if (!floor || *floor <= 0) return std::nullopt;
    return ours / *floor;
}

// Limits are inclusive, so a ratio exactly at limitValue counts as met. A ratio limit without a
// usable floor gives no answer rather than a miss, and so does Limit::None.
std::optional<bool> Figure::met() const {
    switch (limit) {
    case Limit::Ratio:
        if (const std::optional<double> r = ratio()) return *r <= limitValue;
        return std::nullopt;
    case Limit::Value:
        return ours <= limitValue;
    case Limit::None:
        break;
    }
    return std::nullopt;
}

// The three base keys are always written. floor, floor_name and note appear only when set, and
// limitValue only under the key of its kind, so Limit::None writes no limit at all.
QJsonObject Figure::toJson() const {
    QJsonObject json{
        {QStringLiteral("figure"), name}, {QStringLiteral("unit"), unit}, {QStringLiteral("ours"), ours}};
    if (floor) json.insert(QStringLiteral("floor"), *floor);
    if (!floorName.isEmpty()) json.insert(QStringLiteral("floor_name"), floorName);
    if (limit == Limit::Ratio) json.insert(QStringLiteral("ratio_max"), limitValue);
    if (limit == Limit::Value) json.insert(QStringLiteral("max"), limitValue);
    if (!note.isEmpty()) json.insert(QStringLiteral("note"), note);
    return json;
}

// Absent keys leave the defaults: empty strings, 0 for ours, no floor and Limit::None. If both
// ratio_max and max are present, ratio_max wins.
Figure Figure::fromJson(const QJsonObject& json) {
    Figure figure;
    figure.name = json.value(QStringLiteral("figure")).toString();
    figure.unit = json.value(QStringLiteral("unit")).toString();
    figure.ours = json.value(QStringLiteral("ours")).toDouble();
    if (json.contains(QStringLiteral("floor"))) figure.floor = json.value(QStringLiteral("floor")).toDouble();
    figure.floorName = json.value(QStringLiteral("floor_name")).toString();
    if (json.contains(QStringLiteral("ratio_max"))) {
        figure.limit = Limit::Ratio;
        figure.limitValue = json.value(QStringLiteral("ratio_max")).toDouble();
    } else if (json.contains(QStringLiteral("max"))) {
        figure.limit = Limit::Value;
        figure.limitValue = json.value(QStringLiteral("max")).toDouble();
    }
    figure.note = json.value(QStringLiteral("note")).toString();
    return figure;
}

bool appendFigures(const QString& path, const QList<Figure>& figures) {
    QFile file(path);
    // Appending keeps the figures of earlier runs; a missing file is created.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    // Compact output puts each object on one line, the unit readFigures reads.
    for (const Figure& figure : figures)
        file.write(QJsonDocument(figure.toJson()).toJson(QJsonDocument::Compact) + '\n');
    return file.flush();
}

QList<Figure> readFigures(const QString& path) {
    QList<Figure> figures;
    QFile file(path);
    // A file that cannot be opened gives an empty list, not an error.
    if (!file.open(QIODevice::ReadOnly)) return figures;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // Blank lines are skipped. A line that does not parse as an object becomes a Figure with
        // default fields.
        if (!line.isEmpty()) figures << Figure::fromJson(QJsonDocument::fromJson(line).object());
    }
    return figures;
}

void printTable(QTextStream& out, const QList<Figure>& figures) {
    // The last header cell is empty, so the met column has no title.
    QList<QStringList> lines{{QStringLiteral("figure"), QStringLiteral("ours"), QStringLiteral("floor"),
                              QStringLiteral("ratio"), QStringLiteral("target"), QString()}};
    for (const Figure& figure : figures)
        lines << cellsOf(figure);
    // Each column's width is the widest display width in it, header included.
    QList<int> widths(lines.first().size(), 0);
    for (const QStringList& line : lines)
        for (int col = 0; col < line.size(); ++col)
            widths[col] = qMax(widths[col], displayWidth(line.at(col)));
    for (const QStringList& line : lines) {
        QString text;
        // Two extra columns per cell make the gap between columns; trimming drops the last
        // column's trailing padding.
        for (int col = 0; col < line.size(); ++col)
            text += padded(line.at(col), widths.at(col) + 2);
        out << text.trimmed() << '\n';
    }
    // Notes go below the table, one indented line per figure that has one, so they never widen the
    // columns.
    for (const Figure& figure : figures)
        if (!figure.note.isEmpty()) out << "  " << figure.name << ": " << figure.note << '\n';
    out.flush();
}

bool writeResults(const QString& path, const QList<Figure>& figures) {
    QJsonArray list;
    for (const Figure& figure : figures) {
        QJsonObject json = figure.toJson();
        // Derived values are added only when known: a figure without a usable floor has no ratio
        // key, and one with nothing to judge has no met key.
        if (const std::optional<double> ratio = figure.ratio()) json.insert(QStringLiteral("ratio"), *ratio);
        if (const std::optional<bool> met = figure.met()) json.insert(QStringLiteral("met"), *met);
        list.append(json);
    }
    // Besides the figures, the document records when it was written and the machine's OS name and
    // thread count.
    const QJsonObject document{{QStringLiteral("date"), QDateTime::currentDateTime().toString(Qt::ISODate)},
                               {QStringLiteral("machine"),
                                QSysInfo::prettyProductName() + QStringLiteral(", ") +
                                    QString::number(QThread::idealThreadCount()) + QStringLiteral(" cores")},
                               {QStringLiteral("figures"), list}};
    QFile file(path);
    // Truncate replaces any earlier results document, unlike appendFigures.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    file.write(QJsonDocument(document).toJson());
    return file.flush();
}
