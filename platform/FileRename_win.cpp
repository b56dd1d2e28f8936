/*
 * Renames with MoveFileExW, written through to disk before it returns; on failure gives the
 * system's message for the error code, or the bare number when no message is found, followed by
 * the target.
 */
#include "FileRename.h"

#include <QDir>
#include <windows.h>

namespace {
const wchar_t* native(const QString& path) {
    return reinterpret_cast<const wchar_t*>(path.utf16());
}

// MoveFileEx takes the paths as UTF-16, so Korean names stay as they are whatever the code page.
QString move(const QString& from, const QString& to, DWORD flags) {
    const QString source = QDir::toNativeSeparators(from), target = QDir::toNativeSeparators(to);
    if (MoveFileExW(native(source), native(target), flags | MOVEFILE_WRITE_THROUGH)) return QString();
    wchar_t* text = nullptr;
    // The error code is taken at once, before FormatMessageW can change it.
    const DWORD error = GetLastError();
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString reason = text ? QString::fromWCharArray(text).trimmed() : QString::number(error);
    // Frees the buffer that FormatMessageW allocated because of FORMAT_MESSAGE_ALLOCATE_BUFFER.
    LocalFree(text);
    return reason + QLatin1String(": ") + to;
}
} // namespace

namespace FileRename {

QString over(const QString& from, const QString& to) {
    return move(from, to, MOVEFILE_REPLACE_EXISTING);
}

QString beside(const QString& from, const QString& to) {
    // Without MOVEFILE_REPLACE_EXISTING, MoveFileExW fails when the target already exists.
    return move(from, to, 0);
}

} // namespace FileRename
