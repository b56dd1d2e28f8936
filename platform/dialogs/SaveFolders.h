#pragma once

#include <QString>

// Where the save dialog of an installed copy opens: the first time for a kind of file, the user's
// documents folder (XDG_DOCUMENTS_DIR, else home); after that, the folder last saved into for that
// kind, remembered across starts in the user's configuration folder.
namespace SaveFolders {

QString folderFor(const QString& kind);
void remember(const QString& kind, const QString& folder);

} // namespace SaveFolders
