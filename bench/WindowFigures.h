#pragma once

#include "Figures.h"

#include <QString>

// The list windows on the bench records (BenchData, already in dmDataBase): the collection
// window, the payment report and the attendance report opened and narrowed by one name-filter
// keystroke, the attendance report over a year and its workbook export. Each load is set beside a
// plain QTableWidget filled with the same texts, each statement beside SQLite running it directly.
// only, when not empty, picks one group: collection, payments, attendance or year.
QList<Figure> windowFigures(const QString& workDir, int rounds, const QString& only = QString());
