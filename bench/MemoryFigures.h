#pragma once

#include "Figures.h"

// The program as main() builds it, on the bench records: resident memory once started, after
// opening and closing every window once, and after doing so `openings` times. Every window: the
// main window from the tray, an alarm window, the collection window, the payment report and the
// attendance report, the last three through their tray-menu commands. Then the growth of the
// process while the attendance report holds a list of 100,000 rows.
QList<Figure> memoryFigures(int openings, double bareWindowMB);
