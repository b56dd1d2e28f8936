#include "PartFile.h"

#include "platform/FileRename.h"

#include <QDir>
#include <QFileInfo>

// Short, so that any name the file system takes for the chosen file can be written beside it.
PartFile::PartFile(const QString& target)
    : m_target(target)
    , m_part(std::make_unique<QTemporaryFile>(
          QFileInfo(target).dir().filePath(QStringLiteral(".export-XXXXXX.part")))) {
    // QTemporaryFile creates with O_CREAT | O_EXCL and mode 0600: a planted link makes it fail.
    if (!m_part->open())
        m_error = m_part->errorString() + QLatin1String(": ") + QFileInfo(target).absolutePath();
}

PartFile::~PartFile() {
    if (!m_part && !m_placed) QFile::remove(m_name);
}

bool PartFile::isOpen() const {
    return m_part && m_part->isOpen();
}

QIODevice& PartFile::device() {
    return *m_part;
}

QString PartFile::closedPath() {
    release();
    return m_name;
}

// A temporary file's close() keeps its handle, and Windows neither renames nor lets another writer
// open a file that is still open: the handle goes with the object, and the file stays.
void PartFile::release() {
    if (!m_part) return;
    m_name = m_part->fileName();
    m_part->setAutoRemove(false);
    m_part.reset();
}

bool PartFile::putInPlace() {
    if (isOpen() && (!m_part->flush() || m_part->error() != QFileDevice::NoError)) {
        m_error = m_part->errorString();
        return false;
    }
    if (!m_part && m_name.isEmpty()) return false;
    release();
    m_error = FileRename::over(m_name, m_target);
    m_placed = m_error.isEmpty();
    return m_placed;
}
