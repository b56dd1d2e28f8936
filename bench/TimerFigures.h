#pragma once

#include "Figures.h"

#include <QString>

// The main window's class timers, with BenchData's running timers of today in dmDataBase: the
// countdown pass, a timer's end to its alarm window, and "확인" to the end of the sound, the last
// through Qt Multimedia playing the program's own sound file.
QList<Figure> timerFigures(int runningTimers, const QString& soundFile);
