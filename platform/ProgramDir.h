#pragma once

#include <QString>

// The folder the program keeps its files in: the folder of the executable, or the per-user
// data folder when that one cannot be written (an installed copy).
namespace ProgramDir {

QString path(); // without a trailing separator
QString filePath(const QString& name);
// Tests point the program at a folder of their own; an empty text restores the rule above.
void setOverride(const QString& dir);

} // namespace ProgramDir
