#include "OneLine.h"

#include <algorithm>

namespace {

// LF, VT, FF, CR, NEL and the Unicode line and paragraph separators.
bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace OneLine {

QString text(const QString& aText) {
    // By hand: a regular expression here would load and compile PCRE at start-up.
    if (std::none_of(aText.cbegin(), aText.cend(), isLineBreak)) return aText;
    QString line;
    line.reserve(aText.size());
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const QChar c = aText.at(i);
        if (!isLineBreak(c)) {
            line += c;
            continue;
        }
        line += QLatin1Char(' ');
        if (c == QLatin1Char('\r') && i + 1 < aText.size() && aText.at(i + 1) == QLatin1Char('\n')) ++i;
    }
    return line;
}

} // namespace OneLine
