/*
 * Finds and loads a shared library once, on a background thread that loadInBackground or the first
 * resolve starts. The shared future holds load's result, so every resolve waits for the same load
 * and sees its outcome. load looks in the program's folder, then the build-time folders, checks
 * the first file found with ModuleFileCheck, and on Windows maps it with a narrowed dependency
 * search before QLibrary loads it.
 */
#include "LoadableModule.h"

#include "platform/ModuleFileCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtDebug>
#include <chrono>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
#ifdef Q_OS_WIN
const QLatin1String ModuleSuffix(".dll");
#else
const QLatin1String ModuleSuffix(".so");
#endif

// Maps the file with its own dependencies taken from its folder, the program's and the system's
// only, never the working folder or PATH; QLibrary then finds it mapped. Elsewhere QLibrary loads it.
bool mapFromTrustedFolders(const QString& path, QString& error) {
#ifdef Q_OS_WIN
    const DWORD flags =
        LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    if (LoadLibraryExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), nullptr,
                       flags))
        return true;
    error = QStringLiteral("모듈을 불러오지 못했습니다 (Windows 오류 %1): %2").arg(GetLastError()).arg(path);
    return false;
#else
    Q_UNUSED(path)
    Q_UNUSED(error)
    return true;
#endif
}
} // namespace

LoadableModule::LoadableModule(const char* baseName)
    : m_fileName(QLatin1String("lib") + QLatin1String(baseName) + ModuleSuffix) {}

void LoadableModule::searchTrustedFoldersOnly() {
#ifdef Q_OS_WIN
    // Process-wide: later loads search only the program folder and System32, and SetDllDirectoryW
    // with an empty text takes the current folder out of the search order.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetDllDirectoryW(L"");
#endif
}

void LoadableModule::loadInBackground() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Only the first call starts the load; valid() stays true afterwards, so the module is loaded
    // once.
    if (!m_loaded.valid()) m_loaded = std::async(std::launch::async, [this] { return load(); }).share();
}

bool LoadableModule::finished() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_loaded.valid() && m_loaded.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

QFunctionPointer LoadableModule::resolve(const char* symbol) {
    loadInBackground();
    // get() blocks until load has ended; after a failed load, every resolve returns null.
    if (!m_loaded.get()) return nullptr;
    const QFunctionPointer entry = m_library.resolve(symbol);
    if (!entry) m_error = m_library.errorString();
    return entry;
}

QString LoadableModule::error() const {
    return m_error;
}

// Only beside the program and in the install folders fixed at build time, never in a folder found
// relative to a copy, which anyone may have placed anywhere.
bool LoadableModule::load() {
    QStringList tried;
    for (const QString& dir :
         QStringList{QCoreApplication::applicationDirPath()} +
             QStringLiteral(ACADEMY_MODULE_DIRS).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString path = QDir::cleanPath(dir + QLatin1Char('/') + m_fileName);
        // A build-time folder that repeats an earlier path is tried only once.
        if (tried.contains(path)) continue;
        if (!QFileInfo::exists(path)) {
            tried << path;
            continue;
        }
        const QString refusal = ModuleFileCheck::refusal(path);
        if (!refusal.isEmpty()) {
            m_error = QStringLiteral("모듈을 불러오지 않았습니다: %1 (%2)").arg(refusal, path);
            qWarning().noquote() << m_error;
            // The first file that exists decides: a refused or failing file ends the search, and
            // later folders are not tried.
            return false;
        }
        if (!mapFromTrustedFolders(path, m_error)) {
            qWarning().noquote() << m_error;
            return false;
        }
        m_library.setFileName(path);
        if (m_library.load()) return true;
        m_error = m_library.errorString();
        return false;
    }
    m_error = QStringLiteral("모듈 파일을 찾을 수 없습니다 (%1)").arg(tried.join(QStringLiteral(", ")));
    qWarning().noquote() << m_error;
    return false;
}
