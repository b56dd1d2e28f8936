/*
 * Keeps one remembered folder per kind of file in an INI file under the configuration location. It
 * hands that folder back only while it still exists, else the documents folder, else home.
 */
#include "SaveFolders.h"

#include "platform/IniFile.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString Section = QStringLiteral("SaveFolders");

QString storePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/save-folders.ini");
}

// Qt names ~/Documents even where the desktop has no such folder.
QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace

namespace SaveFolders {

QString folderFor(const QString& kind) {
    const QString last = IniFile(storePath()).readString(Section, kind, QString());
    // A remembered folder that has since been deleted falls back to the documents folder.
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : documentsFolder();
}

void remember(const QString& kind, const QString& folder) {
    // On a first save the configuration folder may not exist yet; if it cannot be made, nothing is
    // remembered.
    if (!PrivateFiles::makeFolder(QFileInfo(storePath()).absolutePath())) return;
    IniFile(storePath()).writeString(Section, kind, folder);
}

} // namespace SaveFolders
