/*
 * Decides whether a file may be loaded as a module on Unix, or whether a settings path meets the
 * ownership rule. refusal checks the containing folder with stat, then opens the file once and
 * runs every later check through that one descriptor (fstat, pread). Each helper returns empty
 * text when its rule holds, so the first non-empty reason is the one reported.
 */
#include "ModuleFileCheck.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owned by root or the user, and writable by neither group nor others.
QString ownerRuleRefusal(const struct stat& status, const QString& what) {
    // The user is the effective user ID, and 0 is root.
    if (status.st_uid != 0 && status.st_uid != ::geteuid())
        return QStringLiteral("%1: 소유자가 이 사용자나 root가 아닙니다").arg(what);
    // For example, mode 0775 has the group write bit set and is refused, while 0755 passes.
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("%1: 다른 사용자도 쓸 수 있습니다").arg(what);
    return QString();
}

// A 64-bit little-endian ELF shared object whose header, segments and sections all lie within the
// file: a file cut short would make the system's loader fault on pages past its end.
QString wholeElfRefusal(int fd, off_t size) {
    Elf64_Ehdr header;
    // e_phentsize must equal the structure's size, because the loop below steps through the
    // program headers by sizeof(Elf64_Phdr).
    if (::pread(fd, &header, sizeof header, 0) != ssize_t(sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_type != ET_DYN ||
        header.e_phentsize != sizeof(Elf64_Phdr))
        return QStringLiteral("모듈 파일이 아닙니다");
    const auto within = [size](quint64 offset, quint64 length) {
        // Subtracting instead of adding avoids wraparound. With size 1000, offset 900 and length
        // 200, the length exceeds 100 and the range is refused.
        return offset <= quint64(size) && length <= quint64(size) - offset;
    };
    // e_phnum and e_shnum are 16-bit, so their products with the entry sizes fit easily in 64
    // bits.
    if (!within(header.e_phoff, quint64(header.e_phnum) * sizeof(Elf64_Phdr)) ||
        !within(header.e_shoff, quint64(header.e_shnum) * header.e_shentsize))
        return QStringLiteral("모듈 파일이 잘렸습니다");
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (::pread(fd, &segment, sizeof segment, off_t(header.e_phoff + i * sizeof segment)) !=
                ssize_t(sizeof segment) ||
            !within(segment.p_offset, segment.p_filesz))
            return QStringLiteral("모듈 파일이 잘렸습니다");
    }
    return QString();
}

} // namespace

namespace ModuleFileCheck {

QString refusal(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat folderStatus;
    if (::stat(folder.constData(), &folderStatus) != 0) return QStringLiteral("모듈 폴더를 읽을 수 없습니다");
    QString why = ownerRuleRefusal(folderStatus, QStringLiteral("모듈 폴더"));
    if (!why.isEmpty()) return why;
    // O_CLOEXEC keeps the descriptor out of any process this program starts while the check runs.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return QStringLiteral("모듈 파일을 읽을 수 없습니다");
    struct stat status;
    // Using fstat on the open descriptor makes the owner, type and ELF checks apply to the file
    // that was actually opened.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) why = QStringLiteral("모듈 파일이 아닙니다");
    if (why.isEmpty()) why = ownerRuleRefusal(status, QStringLiteral("모듈 파일"));
    if (why.isEmpty()) why = wholeElfRefusal(fd, status.st_size);
    ::close(fd);
    return why;
}

QString ownershipRefusal(const QString& path, const QString& what) {
    struct stat status;
    // A path that cannot be stat'ed yields empty text, so a missing file passes.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return QString();
    return ownerRuleRefusal(status, what);
}

} // namespace ModuleFileCheck
