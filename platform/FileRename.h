#pragma once

#include <QString>

// Renames within one folder, as one step of the file system, for files written aside and then put
// in place. Each gives an empty text when done; otherwise the system's reason and the target.
namespace FileRename {

// Replaces a file at the target.
QString over(const QString& from, const QString& to);
// Fails rather than replace a file at the target.
QString beside(const QString& from, const QString& to);

} // namespace FileRename
