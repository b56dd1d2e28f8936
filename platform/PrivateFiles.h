#pragma once

#include <QString>

// Files and folders only their owner may read: created so from the start, and narrowed when found
// looser. Nothing is changed that another user owns, and links are not followed. On Windows the
// user's profile already keeps others out, and modes are not used: files and folders are made and
// nothing is narrowed.
namespace PrivateFiles {

// The folder and any missing parents, each owner-only when it is made here (whatever the umask).
// True when the folder exists afterwards.
bool makeFolder(const QString& path);
// An empty owner-only file, unless one of that name exists; whatever writes it next keeps its mode.
void createFile(const QString& path);
// Drops the group's and others' rights of a file or folder the process owns.
void narrow(const QString& path);
// Reads a secret: a regular file of this user's that nobody else may read or change (on Windows any
// regular file: the profile keeps it private), opened without waiting, so a FIFO or a device at that
// name is refused at once rather than waited on for good.
enum class Secret { Read, Missing, NotAFile, NotOwnerOnly, Unreadable };
Secret readOwnerOnly(const QString& path, QByteArray& content);
// narrow() on every entry of a folder whose name matches one of the patterns (wildcards).
void narrowEntries(const QString& folder, const QStringList& patterns);

} // namespace PrivateFiles
