#pragma once

#include "Figures.h"

// The statistics window on ten years of records (earlier years added to the bench records in
// dmDataBase): opened and painted beside its statements run on SQLite and plain QChartViews filled
// with the same numbers; each statement beside SQLite running it; the charts drawn beside plain
// QChartViews.
QList<Figure> statisticsFigures(int rounds);
