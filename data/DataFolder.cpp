/*
 * Narrows access to the owner at start: the data folder itself only when it is per-user, then its
 * database, settings, damaged-copy, Log and Backup entries.
 */
#include "DataFolder.h"

#include "PrivateFiles.h"
#include "desktop/ProgramDir.h"

#include <QStringList>

namespace DataFolder {

void narrowAtStart() {
    if (ProgramDir::isPerUser()) PrivateFiles::narrow(ProgramDir::path());
    PrivateFiles::narrowEntries(ProgramDir::path(), {QStringLiteral("Timer.mdb*"), QStringLiteral("Timer.ini"),
                                                     QStringLiteral("Timer-damaged-*"), QStringLiteral("Log"),
                                                     QStringLiteral("Backup")});
    // Then every entry inside Log and Backup.
    for (const char* folder : {"Log", "Backup"})
        PrivateFiles::narrowEntries(ProgramDir::filePath(QLatin1String(folder)), {QStringLiteral("*")});
}

} // namespace DataFolder
