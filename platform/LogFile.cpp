/*
 * Appends one stamped line per call; the folder and an owner-only file are made first, so the
 * append opens a file that already has its narrow mode.
 */
#include "LogFile.h"

#include "platform/Clock.h"
#include "platform/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>

void WriteLogFile(const QString& aFileName, const QString& aText) {
    const QFileInfo info(aFileName);
    PrivateFiles::makeFolder(info.absolutePath());
    PrivateFiles::createFile(aFileName);
    QFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    const QString stamp = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz"));
    file.write((stamp + QLatin1String("> ") + aText + QLatin1String("\r\n")).toUtf8());
}
