#pragma once

#include <QString>
#include <vector>

// One value of a statement, sent apart from its text.
struct SqlValue {
    enum class Kind { Null, Integer, Text };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    QString text;

    bool operator==(const SqlValue& other) const {
        return kind == other.kind && integer == other.integer && text == other.text;
    }
};

// A statement: its text, built from fixed pieces, and its values. Each value stands in the text as
// a numbered placeholder ($1, $2, ... in the order written) and goes to the engine as a value of its
// own, never as part of the text, so no value is ever read as code. A number given as text that is
// not all digits marks the statement faulty, and the database layer refuses to send it.
class SqlText {
public:
    SqlText() = default;
    SqlText(const QString& piece)
        : m_text(piece) {}
    SqlText(const char* piece)
        : m_text(QString::fromUtf8(piece)) {}

    // Fixed text: a keyword, a column, a constant of the program's own.
    SqlText& operator<<(const QString& piece);
    SqlText& operator<<(const char* piece) { return *this << QString::fromUtf8(piece); }
    // A part with values of its own; its placeholders are numbered on after this text's.
    SqlText& operator<<(const SqlText& part);

    SqlText& value(const QString& text);
    SqlText& value(qint64 number);
    SqlText& null();
    // A whole number held as text (a key a list shows): digits only, otherwise the statement is faulty.
    SqlText& number(const QString& digits);
    // "<placeholder> ESCAPE <placeholder>": matches when the pattern does, its '\' escaping the
    // next character (see likeLiteral).
    SqlText& like(const QString& pattern);
    // aValue as a Like pattern of itself: '%', '_' and '\' stand for themselves.
    static QString likeLiteral(const QString& aValue);

    const QString& text() const { return m_text; }
    const std::vector<SqlValue>& values() const { return m_values; }
    // The text with each value written in its place, quoted: for the log and traces only.
    QString shown() const;
    bool valid() const { return m_fault.isEmpty(); }
    const QString& fault() const { return m_fault; }
    // The same statement with the same values.
    bool operator==(const SqlText& other) const {
        return m_text == other.m_text && m_values == other.m_values;
    }

private:
    SqlText& bind(SqlValue value);

    QString m_text;
    std::vector<SqlValue> m_values;
    std::vector<qsizetype> m_marks; // where each placeholder starts in the text
    QString m_fault;
};
