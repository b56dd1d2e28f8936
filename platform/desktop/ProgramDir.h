#pragma once

#include <QString>

// The folder the program keeps its files in: the folder of the executable, or the per-user
// data folder for an installed copy (one that ships its files beside its bin folder, or whose
// folder cannot be written).
namespace ProgramDir {

QString path(); // without a trailing separator
QString filePath(const QString& name);
// True when the folder is not the executable's own: the program made it and keeps only its files there.
bool isPerUser();
// Tests point the program at a folder of their own, standing for the executable's folder or for
// the per-user data folder of an installed copy; an empty text restores the rule above.
void setOverride(const QString& dir, bool perUser = false);

// Where an installed copy finds the files it ships: <prefix>/share/<application name> for an
// executable in <prefix>/bin (/usr/share/academy-timer for /usr/bin/AcademyTimer); on Windows the
// share folder beside the executable, which only the installer lays.
QString shippedPath();
// Copies a shipped file into the per-user data folder when that folder is in use and lacks it, so
// the user has a copy to replace. The executable's own folder is left as it is.
void provideShippedFile(const QString& name, const QString& shippedDir);
// The same from an installed copy's shipped folder, else from beside the executable (a copy in a
// folder it cannot write).
void provideShippedFile(const QString& name);

// Without HOME (a service, a stripped environment), or with a relative one, the home folder is the
// user's in the password database, as the C library's own programs take it; relative XDG base
// folders are ignored, as the freedesktop.org base-directory rules have it. Set before any folder is worked
// out. Windows takes the profile's folders from the system, so nothing is done there.
void settleHome();

} // namespace ProgramDir
