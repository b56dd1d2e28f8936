/*
 * Makes owner-only folders and files, narrows looser ones and reads secrets, each platform its own
 * way; narrowEntries calls whichever narrow() is built. On Unix raw calls set the mode at creation
 * and check a secret on the descriptor it is read from; on Windows plain Qt calls make folders and
 * files, and a secret need only be a regular file.
 */
#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
namespace PrivateFiles {

bool makeFolder(const QString& path) {
    return QDir().mkpath(path);
}

void createFile(const QString& path) {
    QFile(path).open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

void narrow(const QString&) {}

Secret readOwnerOnly(const QString& path, QByteArray& content) {
    const QFileInfo info(path);
    if (!info.exists()) return Secret::Missing;
    if (!info.isFile()) return Secret::NotAFile;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Secret::Unreadable;
    content = file.readAll();
    return Secret::Read;
}

} // namespace PrivateFiles
#else
namespace {
constexpr mode_t OthersRights = S_IRWXG | S_IRWXO;
}

namespace PrivateFiles {

// Each missing parent too: under umask 000 ~/.local/share made 0777 would let another user swap the
// data folder beneath it.
bool makeFolder(const QString& path) {
    if (QDir(path).exists()) return true;
    const QString parent = QDir::cleanPath(path + QLatin1String("/.."));
    // At the root, cleanPath of path/.. equals the path itself, which ends the recursion.
    if (parent != QDir::cleanPath(path) && !makeFolder(parent)) return false;
    // A folder that another process made meanwhile makes mkdir fail, yet it still counts as made.
    return ::mkdir(QFile::encodeName(path).constData(), S_IRWXU) == 0 || QDir(path).exists();
}

void createFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd >= 0) ::close(fd);
}

void narrow(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // lstat, not stat: a link is left alone rather than narrowing whatever it points to.
    if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    if (st.st_uid != ::geteuid() || (st.st_mode & OthersRights) == 0) return;
    ::chmod(name.constData(), st.st_mode & ~OthersRights & 07777);
}

Secret readOwnerOnly(const QString& path, QByteArray& content) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Secret::Missing : Secret::Unreadable;
    QFile file;
    // The QFile takes the descriptor and closes it on every return below.
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat st {};
    // Checked on the descriptor already opened, so the name cannot be swapped between the check
    // and the read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Secret::NotAFile;
    if (st.st_uid != ::geteuid() || (st.st_mode & OthersRights) != 0) return Secret::NotOwnerOnly;
    content = file.readAll();
    return file.error() == QFileDevice::NoError ? Secret::Read : Secret::Unreadable;
}

} // namespace PrivateFiles
#endif

namespace PrivateFiles {

void narrowEntries(const QString& folder, const QStringList& patterns) {
    const QDir dir(folder);
    for (const QString& entry : dir.entryList(patterns, QDir::AllEntries | QDir::Hidden | QDir::System))
        narrow(dir.filePath(entry));
}

} // namespace PrivateFiles
