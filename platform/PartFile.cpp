#include "PartFile.h"

#include "FileRename.h"

#include <QDir>
#include <QFileInfo>

// Short, so that any name the file system takes for the chosen file can be written beside it.
PartFile::PartFile(const QString& target)
    : m_target(target)
    , m_part(QFileInfo(target).dir().filePath(QStringLiteral(".export-XXXXXX.part"))) {
    // QTemporaryFile creates with O_CREAT | O_EXCL and mode 0600: a planted link makes it fail.
    if (!m_part.open()) {
        m_error = m_part.errorString() + QLatin1String(": ") + QFileInfo(target).absolutePath();
        return;
    }
    m_path = m_part.fileName();
    m_part.close(); // the writers open it by name; it stays until put in place or destroyed
}

bool PartFile::putInPlace() {
    if (m_path.isEmpty()) return false;
    m_error = FileRename::over(m_path, m_target);
    if (!m_error.isEmpty()) return false;
    m_part.setAutoRemove(false);
    return true;
}
