#include "SqlText.h"

#include "Digits.h"

SqlText& SqlText::operator<<(const QString& piece) {
    m_text += piece;
    return *this;
}

SqlText& SqlText::escaped(const QString& value) {
    QString doubled = value;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    m_text += doubled;
    return *this;
}

SqlText& SqlText::likeEscaped(const QString& value, bool* needsEscapeClause) {
    QString pattern;
    pattern.reserve(value.size());
    bool special = false;
    for (QChar c : value) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) {
            pattern += QLatin1Char('\\');
            special = true;
        }
        pattern += c;
    }
    if (needsEscapeClause) *needsEscapeClause = special;
    return escaped(pattern);
}

SqlText& SqlText::digits(const QString& value) {
    if (!isAllDigits(value) && m_fault.isEmpty()) m_fault = QStringLiteral("not a number: '%1'").arg(value);
    m_text += value;
    return *this;
}
