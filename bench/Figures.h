#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class QTextStream;

// One line of the benchmark table: our figure, the floor measured in the same run, and the target
// it is held to (a ratio to the floor, or a value of its own).
struct Figure {
    enum class Limit { None, Ratio, Value };

    QString name;
    QString unit;
    double ours = 0;
    std::optional<double> floor;
    QString floorName;
    Limit limit = Limit::None;
    double limitValue = 0;
    QString note;

    std::optional<double> ratio() const;
    std::optional<bool> met() const;

    // One object a line, as scripts/bench also writes them: figure, unit, ours, floor, floor_name,
    // ratio_max or max, note.
    QJsonObject toJson() const;
    static Figure fromJson(const QJsonObject& json);
};

// Figures as JSON lines, appended to a file.
bool appendFigures(const QString& path, const QList<Figure>& figures);
QList<Figure> readFigures(const QString& path);

// The table people read: figure, ours, floor, ratio, target, met.
void printTable(QTextStream& out, const QList<Figure>& figures);
// The same as a JSON document, with the ratio and whether the target is met.
bool writeResults(const QString& path, const QList<Figure>& figures);
