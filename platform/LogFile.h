#pragma once

#include <QString>

// Appends one line stamped with the clock's time ("yyyy-MM-dd HH:mm:ss:zzz> text", CR LF) to an
// owner-only file, making its folder when needed. A failure loses the line without a word: a log
// that cannot be written must not stop what it records.
void WriteLogFile(const QString& aFileName, const QString& aText);
