/*
 * Builds statement text with numbered placeholders beside their values. bind appends '$n' and
 * records where it starts, and operator<< for parts renumbers a part's placeholders into this
 * text. shown() walks the same marks to write each value in place.
 */
#include "SqlText.h"

#include "platform/Digits.h"

namespace {

// Doubles each single quote inside the quotes: it's becomes 'it''s'.
QString quoted(const QString& text) {
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

QString shownValue(const SqlValue& value) {
    switch (value.kind) {
    case SqlValue::Kind::Null:
        return QStringLiteral("NULL");
    case SqlValue::Kind::Integer:
        return QString::number(value.integer);
    case SqlValue::Kind::Text:
        break;
    }
    return quoted(value.text);
}

// The length of the placeholder at aFrom: '$' and its digits.
qsizetype placeholderLength(const QString& text, qsizetype from) {
    // Skips the '$' and then takes the digits, so "$12 AND" gives 3.
    qsizetype end = from + 1;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    return end - from;
}

} // namespace

SqlText& SqlText::operator<<(const QString& piece) {
    m_text += piece;
    return *this;
}

SqlText& SqlText::operator<<(const SqlText& part) {
    if (m_fault.isEmpty()) m_fault = part.m_fault;
    qsizetype from = 0;
    // Copies the part's text between its marks and binds each value anew, so each takes this
    // text's next number: appended to a text holding $1, "a = $1 OR b = $2" becomes "a = $2 OR b =
    // $3".
    for (size_t v = 0; v < part.m_marks.size(); ++v) {
        const qsizetype mark = part.m_marks[v];
        m_text += QStringView(part.m_text).mid(from, mark - from);
        bind(part.m_values[v]);
        from = mark + placeholderLength(part.m_text, mark);
    }
    m_text += QStringView(part.m_text).mid(from);
    return *this;
}

SqlText& SqlText::bind(SqlValue value) {
    // The mark is taken before the placeholder is written, and the number is the new count, so the
    // first value is $1.
    m_marks.push_back(m_text.size());
    m_values.push_back(std::move(value));
    m_text += QLatin1Char('$') + QString::number(m_values.size());
    return *this;
}

SqlText& SqlText::value(const QString& text) {
    return bind({SqlValue::Kind::Text, 0, text});
}

SqlText& SqlText::value(qint64 number) {
    return bind({SqlValue::Kind::Integer, number, QString()});
}

SqlText& SqlText::null() {
    return bind({});
}

// Digits too many for 64 bits go as text, as the engine would read them written out.
SqlText& SqlText::number(const QString& digits) {
    // Text that is not all digits records only the first fault and is still bound, so text and
    // values stay paired. All-digit text beyond 64 bits, such as twenty nines, fails toLongLong
    // and goes as text.
    if (!isAllDigits(digits)) {
        if (m_fault.isEmpty()) m_fault = QStringLiteral("not a number: '%1'").arg(digits);
        return value(digits);
    }
    bool fits = false;
    const qint64 number = digits.toLongLong(&fits);
    return fits ? value(number) : value(digits);
}

// The escape character is a value too: a server that reads backslashes in literals as escapes
// reads this one right.
SqlText& SqlText::like(const QString& pattern) {
    value(pattern) << " ESCAPE ";
    return value(QStringLiteral("\\"));
}

QString SqlText::likeLiteral(const QString& aValue) {
    QString pattern;
    pattern.reserve(aValue.size());
    for (QChar c : aValue) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern;
}

QString SqlText::shown() const {
    QString out;
    qsizetype from = 0;
    for (size_t v = 0; v < m_marks.size(); ++v) {
        out += QStringView(m_text).mid(from, m_marks[v] - from);
        out += shownValue(m_values[v]);
        from = m_marks[v] + placeholderLength(m_text, m_marks[v]);
    }
    out += QStringView(m_text).mid(from);
    return out;
}
