#include "LoadableModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <chrono>

LoadableModule::LoadableModule(const char* baseName)
    : m_fileName(QLatin1String("lib") + QLatin1String(baseName) + QLatin1String(".so")) {}

void LoadableModule::loadInBackground() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_loaded.valid()) m_loaded = std::async(std::launch::async, [this] { return load(); }).share();
}

bool LoadableModule::finished() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_loaded.valid() && m_loaded.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

QFunctionPointer LoadableModule::resolve(const char* symbol) {
    loadInBackground();
    if (!m_loaded.get()) return nullptr;
    const QFunctionPointer entry = m_library.resolve(symbol);
    if (!entry) m_error = m_library.errorString();
    return entry;
}

QString LoadableModule::error() const {
    return m_error;
}

bool LoadableModule::load() {
    const QString programDir = QCoreApplication::applicationDirPath();
    QStringList tried;
    for (const QString& dir :
         {programDir, programDir + QStringLiteral("/" ACADEMY_MODULE_DIR_FROM_PROGRAM)}) {
        const QString path = QDir::cleanPath(dir + QLatin1Char('/') + m_fileName);
        if (!QFileInfo::exists(path)) {
            tried << path;
            continue;
        }
        m_library.setFileName(path);
        if (m_library.load()) return true;
        m_error = m_library.errorString();
        return false;
    }
    m_error = QStringLiteral("파일을 찾을 수 없습니다 (%1)").arg(tried.join(QStringLiteral(", ")));
    return false;
}
