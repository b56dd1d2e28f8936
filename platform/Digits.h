#pragma once

#include <QString>

// Non-empty and made of the ASCII digits 0 to 9 only.
inline bool isAllDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}
