/*
 * Renames through the C library and Linux calls; on failure, errno is read into the system's text
 * followed by the target path.
 */
#include "FileRename.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
QString failure(const QString& to) {
    return QString::fromLocal8Bit(std::strerror(errno)) + QLatin1String(": ") + to;
}
} // namespace

namespace FileRename {

QString over(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return QString();
    return failure(to);
}

QString beside(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    // RENAME_NOREPLACE makes the kernel refuse an existing target in the same step as the rename.
    int rc = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) { // a file system without it
        // link also fails when the target exists, so nothing is replaced; the source name is
        // removed only after the new one exists.
        rc = ::link(source.constData(), target.constData());
        if (rc == 0) ::unlink(source.constData());
    }
    return rc == 0 ? QString() : failure(to);
}

} // namespace FileRename
