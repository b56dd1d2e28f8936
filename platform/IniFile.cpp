/*
 * Reads an INI file into lines once, answers lookups by scanning those lines, and rewrites the
 * whole file on every write. decode tries a byte-order mark first, then UTF-8, and turns to CP949
 * only when UTF-8 reports an error. find and sectionEnd both stop at the next header after the
 * first matching section, so a repeated section is ignored. writeString edits m_lines, then saves
 * them through QSaveFile.
 */
#include "IniFile.h"

#include "platform/OneLine.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <optional>

namespace {

// The name of a "[section]" line; nothing for any other line.
std::optional<QString> sectionName(const QString& line) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('['))) return std::nullopt;
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    // Without a ']' the name runs to the line's end: "[abc" gives "abc", and "[ a ]x" gives "a".
    return trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// CP949, as Notepad on a Korean Windows saves: Qt's decoder comes from ICU, which Qt on Windows is
// built without, and the system's own code page 949 is always there.
QString decodeKorean(const QByteArray& bytes, const QString& fallback) {
#ifdef Q_OS_WIN
    // This first call has no buffer and gives the UTF-16 length needed; zero means empty or
    // unconvertible bytes.
    const int length = MultiByteToWideChar(949, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    if (length <= 0) return fallback;
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(949, 0, bytes.constData(), int(bytes.size()), reinterpret_cast<wchar_t*>(text.data()),
                        length);
    return text;
#else
    QStringDecoder korean("CP949");
    return korean.isValid() ? QString(korean(bytes)) : fallback;
#endif
}

} // namespace

QString IniFile::decode(const QByteArray& bytes) {
    // encodingForData recognises a byte-order mark; without one it gives nothing, and UTF-8 is
    // tried.
    if (const auto marked = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*marked); // drops the mark
        return decoder(bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(bytes);
    // A single invalid UTF-8 sequence sends the whole text to CP949; when that decoder is missing,
    // the UTF-8 reading with its replacement characters is kept.
    if (!utf8.hasError()) return text;
    return decodeKorean(bytes, text);
}

IniFile::IniFile(const QString& path)
    : m_path(path) {
    QFile file(path);
    m_exists = file.exists();
    if (!file.open(QIODevice::ReadOnly)) return;
    QString text = decode(file.readAll());
    // CRLF and lone CR both become LF before splitting, so every kind of line end gives the same
    // lines.
    m_lines = text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
                  .replace(QLatin1Char('\r'), QLatin1Char('\n'))
                  .split(QLatin1Char('\n'));
    // A final line break leaves one empty last item; dropping it keeps each write, which adds one
    // break, from growing the file.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty()) m_lines.removeLast();
}

IniFile::Entry IniFile::find(const QString& section, const QString& key) const {
    bool inSection = false;
    bool sectionSeen = false;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString& line = m_lines.at(i);
        if (const auto name = sectionName(line)) {
            if (sectionSeen) break; // only the first section of that name counts
            inSection = sameName(*name, section);
            sectionSeen = inSection;
            continue;
        }
        if (!inSection) continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Only the first '=' splits a line: "a=b=c" gives key "a" and value "b=c"; a line without
        // '=' is skipped.
        if (equals >= 0 && sameName(line.left(equals).trimmed(), key))
            return {i, line.mid(equals + 1).trimmed()};
    }
    return {};
}

int IniFile::sectionEnd(const QString& section) const {
    int end = -1;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (const auto name = sectionName(m_lines.at(i))) {
            if (end >= 0) break;
            if (sameName(*name, section)) end = i + 1;
        } else if (end >= 0 && !m_lines.at(i).trimmed().isEmpty()) {
            end = i + 1;
        }
    }
    return end;
}

bool IniFile::contains(const QString& section, const QString& key) const {
    return find(section, key).line >= 0;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    const Entry entry = find(section, key);
    return entry.line >= 0 ? entry.value : defaultValue;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const QString oneLine = OneLine::text(value);
    if (const Entry entry = find(section, key); entry.line >= 0) {
        QString& line = m_lines[entry.line];
        // Everything up to and including the '=' is kept as written, spacing and the key's case
        // included.
        line = line.left(line.indexOf(QLatin1Char('=')) + 1) + oneLine;
    } else if (const int end = sectionEnd(section); end >= 0) {
        m_lines.insert(end, key + QLatin1Char('=') + oneLine);
    } else {
        // A blank line separates a new section from a non-blank last line.
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty()) m_lines << QString();
        m_lines << QLatin1Char('[') + section + QLatin1Char(']') << key + QLatin1Char('=') + oneLine;
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!QFile::exists(m_path))
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner); // new: the owner's only
    file.write((m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (!file.commit()) return false;
    m_exists = true;
    return true;
}
