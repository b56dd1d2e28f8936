#pragma once

#include <QString>

// A statement text built from fixed pieces and values. Values that go between single quotes have
// their quotes doubled; values that go in unquoted must be all digits, otherwise the statement is
// marked faulty and the database layer refuses to send it.
class SqlText {
public:
    SqlText() = default;
    SqlText(const QString& piece)
        : m_text(piece) {}
    SqlText(const char* piece)
        : m_text(QString::fromUtf8(piece)) {}

    SqlText& operator<<(const QString& piece);
    SqlText& operator<<(const char* piece) { return *this << QString::fromUtf8(piece); }
    // A value inside single quotes that the caller writes as fixed pieces.
    SqlText& escaped(const QString& value);
    // A value inside a Like pattern: quotes doubled, and '%', '_' and '\' stand for themselves.
    // Returns whether an ESCAPE clause must follow the pattern.
    SqlText& likeEscaped(const QString& value, bool* needsEscapeClause);
    // An unquoted number: digits only.
    SqlText& digits(const QString& value);

    const QString& text() const { return m_text; }
    bool valid() const { return m_fault.isEmpty(); }
    const QString& fault() const { return m_fault; }

private:
    QString m_text;
    QString m_fault;
};
