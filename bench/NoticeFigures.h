#pragma once

#include "Figures.h"

// Notices to parents, with BenchData's roster in dmDataBase: "셋팅" of a roster student (the timer
// and its arrival notices in one transaction) against the timer alone, and the countdown pass while
// the gateway command hangs against the same pass without notices.
QList<Figure> noticeFigures(int rounds);
