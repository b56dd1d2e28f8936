#pragma once

#include "Figures.h"

#include <QString>

// The main window's class timers, with BenchData's running timers of today in dmDataBase: the
// countdown pass, Enter on a 0-minute timer to its alarm window, and "확인" to the end of the sound, the last
// through Qt Multimedia playing the program's own sound file.
QList<Figure> timerFigures(int runningTimers, const QString& soundFile);
