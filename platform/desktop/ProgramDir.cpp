/*
 * Chooses once where the program keeps its files. path returns a test override when one is set;
 * otherwise it resolves the folder on the first call and caches it, so later environment changes,
 * such as settleHome's, do not move it. isPerUser compares the result with the executable's
 * folder, and provideShippedFile seeds a per-user folder without overwriting.
 */
#include "ProgramDir.h"

#include "platform/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#ifdef Q_OS_WIN
#include <QTemporaryFile>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

QString& overridden() {
    static QString dir;
    return dir;
}

bool& overriddenPerUser() {
    static bool perUser = false;
    return perUser;
}

#ifdef Q_OS_WIN
// Access lists decide on Windows, which the file's attributes do not show: try.
bool writable(const QString& dir) {
    QTemporaryFile probe(dir + QStringLiteral("/.write-probe-XXXXXX"));
    return probe.open();
}

// %LOCALAPPDATA%\academy-timer: the user's own by the profile's permissions, and not roamed.
QString perUserFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
           QCoreApplication::applicationName();
}
#else
bool writable(const QString& dir) {
    return ::access(QFile::encodeName(dir).constData(), W_OK) == 0;
}

QString perUserFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}
#endif

// An installed copy keeps per-user data even where its folder happens to be writable (root).
QString resolve() {
    const QString exeDir = QCoreApplication::applicationDirPath();
    // The executable's folder serves only when it is writable and nothing is shipped for it. For
    // example, root running /usr/bin/AcademyTimer can write /usr/bin, but /usr/share/<application
    // name> exists, so the per-user folder is chosen.
    if (writable(exeDir) && !QFileInfo::exists(ProgramDir::shippedPath())) return exeDir;
    const QString dataDir = perUserFolder();
    PrivateFiles::makeFolder(dataDir);
    return dataDir;
}

} // namespace

namespace ProgramDir {

QString path() {
    if (!overridden().isEmpty()) return overridden();
    // Resolved on first use only; clearing an override later returns this same folder.
    static const QString resolved = resolve();
    return resolved;
}

bool isPerUser() {
    if (!overridden().isEmpty()) return overriddenPerUser();
    return path() != QCoreApplication::applicationDirPath();
}

QString filePath(const QString& name) {
    return path() + QLatin1Char('/') + name;
}

void setOverride(const QString& dir, bool perUser) {
    overridden() = QDir::cleanPath(dir);
    overriddenPerUser() = perUser;
}

QString shippedPath() {
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/share");
#else
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/") +
                           QCoreApplication::applicationName());
#endif
}

void provideShippedFile(const QString& name, const QString& shippedDir) {
    // An existing file, perhaps replaced by the user, is kept; outside a per-user folder nothing
    // is copied.
    if (!isPerUser() || QFile::exists(filePath(name))) return;
    QFile::copy(QDir(shippedDir).filePath(name), filePath(name));
}

void provideShippedFile(const QString& name) {
    // Once the first call has copied the file, the second finds it present, so the shipped folder
    // wins.
    provideShippedFile(name, shippedPath());
    provideShippedFile(name, QCoreApplication::applicationDirPath());
}

void settleHome() {
#ifndef Q_OS_WIN
    // A relative base folder would put the data under the working folder, wherever that is.
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        if (!qgetenv(variable).startsWith('/')) qunsetenv(variable);
    // An absolute HOME is kept; otherwise the effective user's absolute home from the password
    // database replaces it, and failing that HOME is removed.
    if (qgetenv("HOME").startsWith('/')) return;
    if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_dir && user->pw_dir[0] == '/')
        qputenv("HOME", user->pw_dir);
    else
        qunsetenv("HOME");
#endif
}

} // namespace ProgramDir
