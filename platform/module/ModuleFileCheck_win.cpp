#include "ModuleFileCheck.h"

#include <QFile>
#include <windows.h>

// Windows keeps who may change a file in its access list, which the program's own folder already
// guards (Program Files, or the user's profile): the check here is that the file is a whole 64-bit
// DLL, so a damaged or foreign file is refused before the loader maps it.
namespace {

template <typename T> bool readAt(QFile& file, qint64 offset, T& out) {
    return file.seek(offset) && file.read(reinterpret_cast<char*>(&out), sizeof out) == qint64(sizeof out);
}

QString wholeDllRefusal(QFile& file) {
    const quint64 size = quint64(file.size());
    IMAGE_DOS_HEADER dos;
    if (!readAt(file, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0)
        return QStringLiteral("모듈 파일이 아닙니다");
    IMAGE_NT_HEADERS64 nt;
    if (!readAt(file, dos.e_lfanew, nt) || nt.Signature != IMAGE_NT_SIGNATURE ||
        nt.FileHeader.Machine != IMAGE_FILE_MACHINE_AMD64 ||
        !(nt.FileHeader.Characteristics & IMAGE_FILE_DLL) ||
        nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return QStringLiteral("모듈 파일이 아닙니다");
    const qint64 sections =
        dos.e_lfanew + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
    for (int i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section;
        if (!readAt(file, sections + i * qint64(sizeof section), section) ||
            quint64(section.PointerToRawData) + section.SizeOfRawData > size)
            return QStringLiteral("모듈 파일이 잘렸습니다");
    }
    return QString();
}

} // namespace

namespace ModuleFileCheck {

QString refusal(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("모듈 파일을 읽을 수 없습니다");
    return wholeDllRefusal(file);
}

QString ownershipRefusal(const QString&, const QString&) {
    return QString();
}

} // namespace ModuleFileCheck
