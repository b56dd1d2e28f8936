#pragma once

#include <QString>
#include <QStringList>

// A settings file in plain INI text, read as people write it by hand and as Windows' profile
// functions read it: a "[section]" line opens a section; in "key = value" the value is everything
// after the first "=" up to the end of the line with the blanks around it trimmed, taken literally
// (no quoting, escapes or comment marks); section and key names match without regard to case; the
// first of two equal names wins. The bytes are read as UTF-8, or, when they are not valid UTF-8,
// as the Korean Windows code page CP949; a byte-order mark names its own encoding. Writing keeps
// every other line as it was and stores the file as UTF-8.
class IniFile {
public:
    // Reads the file now; a missing or unreadable file reads as empty.
    explicit IniFile(const QString& path);

    bool exists() const { return m_exists; }
    bool contains(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;

    // Sets the value (one line: line breaks become blanks) and writes the whole file at once.
    // False when the file cannot be written.
    bool writeString(const QString& section, const QString& key, const QString& value);

    // The text of raw bytes as this reader decodes them.
    static QString decode(const QByteArray& bytes);

private:
    struct Entry {
        int line = -1; // index into m_lines; -1 when absent
        QString value;
    };
    Entry find(const QString& section, const QString& key) const;
    int sectionEnd(const QString& section) const; // line after its last entry; -1 when absent

    QString m_path;
    QStringList m_lines;
    bool m_exists = false;
};
