#include "PartFile.h"

#include "FileRename.h"

#include <QDir>
#include <QFileInfo>

// Short, so that any name the file system takes for the chosen file can be written beside it.
PartFile::PartFile(const QString& target)
    : m_target(target)
    , m_part(QFileInfo(target).dir().filePath(QStringLiteral(".export-XXXXXX.part"))) {
    // QTemporaryFile creates with O_CREAT | O_EXCL and mode 0600: a planted link makes it fail.
    if (!m_part.open())
        m_error = m_part.errorString() + QLatin1String(": ") + QFileInfo(target).absolutePath();
}

QString PartFile::closedPath() {
    m_part.close(); // the name stays until the part is put in place or destroyed
    return m_part.fileName();
}

bool PartFile::putInPlace() {
    const bool written = m_part.isOpen() ? m_part.flush() && m_part.error() == QFileDevice::NoError
                                         : !m_part.fileName().isEmpty();
    if (!written) {
        m_error = m_part.errorString();
        return false;
    }
    m_part.close();
    m_error = FileRename::over(m_part.fileName(), m_target);
    if (!m_error.isEmpty()) return false;
    m_part.setAutoRemove(false);
    return true;
}
