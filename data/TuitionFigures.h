#pragma once

#include <QDate>

class SqlText;

// The figures the collection desk is asked for: how many active students are unpaid (the payment
// rule) and what their tuition comes to, and how many payments were made today and for how much.
// Amounts are added here rather than by the database: one stored by another program may use all of
// 64 bits, and an amount that is no whole number counts as none.
namespace TuitionFigures {

struct Figures {
    int unpaid = 0;
    __int128 owed = 0;
    int paidToday = 0;
    __int128 takenToday = 0;
};

SqlText Sql(const QDate& aToday);
// False when the read failed; that is left to the roster's own read to tell, which fails with it.
bool Read(const QDate& aToday, Figures& oFigures);

} // namespace TuitionFigures
