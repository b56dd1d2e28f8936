#pragma once

#include <QLibrary>
#include <QString>
#include <future>
#include <mutex>

// A part of the program built as a library of its own and loaded only once it is wanted, so that
// start-up does not map the libraries it needs. The file is looked for beside the program first
// (a build, a copy), then in the module folder of an installed copy; one that another user could
// have put there or changed, or that is no whole module, is refused.
class LoadableModule {
public:
    // baseName: the file's name without "lib" and ".so" (".dll" on Windows).
    explicit LoadableModule(const char* baseName);

    // Called first thing in main: on Windows, no library the program loads from then on (modules,
    // Qt's plugins, their dependencies) is looked for in the working folder or on PATH.
    static void searchTrustedFoldersOnly();

    // Starts loading on a thread of its own, if it has not started yet; returns at once.
    void loadInBackground();
    // True once a load has ended, whether or not it succeeded; never waits.
    bool finished();
    // The entry point of that name once the module is loaded (waiting for a load under way); null
    // when the module or the entry is missing, and error() then says why.
    QFunctionPointer resolve(const char* symbol);
    QString error() const;

private:
    bool load();

    const QString m_fileName;
    QLibrary m_library;
    QString m_error;
    std::mutex m_mutex;
    std::shared_future<bool> m_loaded;
};
