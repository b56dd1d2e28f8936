/*
 * Whole-file work on SQLite databases, each call through its own short-lived Connection, which
 * opens with a busy timeout and closes on every path. check and missingTables only read. copy
 * writes an online backup into a '.part' file beside the target and renames it into place. replace
 * moves the file and its companions aside, copies the replacement into its place, and moves the
 * old file back when that fails.
 */
#include "SqliteFile.h"

#include "platform/FileRename.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// This is both each connection's busy timeout and runBackup's retry budget: at 50 ms a retry, that
// is up to 200 tries.
constexpr int BusyWaitMs = 10000;
constexpr int BusyRetryMs = 50;
const char* const Companions[] = {"-journal", "-wal", "-shm"};

// A connection that closes itself on every path.
class Connection {
public:
    Connection(const QString& path, int flags) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so error() prefers that
        // handle's message and the destructor closes it either way.
        m_rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
        if (m_db) sqlite3_busy_timeout(m_db, BusyWaitMs);
    }
    ~Connection() { sqlite3_close(m_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool ok() const { return m_rc == SQLITE_OK; }
    sqlite3* get() const { return m_db; }
    QString error() const {
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(m_rc));
    }

private:
    sqlite3* m_db = nullptr;
    int m_rc = SQLITE_ERROR;
};

// Read-write where it can be, so a journal left by a killed writer is rolled back first, as the
// program's own connection would; read-only for a file that cannot be written.
int openFlagsFor(const QString& path) {
    return QFileInfo(path).isWritable() ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
}

void removeWithCompanions(const QString& path) {
    QFile::remove(path);
    for (const char* companion : Companions)
        QFile::remove(path + QLatin1String(companion));
}

// Companions first, so a file that stays put keeps its journal; never over a file at the target.
QString moveWithCompanions(const QString& from, const QString& to) {
    // A companion already at the target stops the move before anything is moved; it is reported as
    // the EEXIST message and that path.
    for (const char* companion : Companions)
        if (QFile::exists(to + QLatin1String(companion)))
            return QString::fromLocal8Bit(std::strerror(EEXIST)) + QLatin1String(": ") + to +
                   QLatin1String(companion);
    const QString error = FileRename::beside(from, to);
    if (!error.isEmpty()) return error;
    for (const char* companion : Companions)
        if (QFile::exists(from + QLatin1String(companion)))
            FileRename::over(from + QLatin1String(companion), to + QLatin1String(companion));
    return QString();
}

// Copies every page in one step: a step that another connection's write interrupts would start over.
QString runBackup(sqlite3* source, sqlite3* target) {
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup) return QString::fromUtf8(sqlite3_errmsg(target));
    int waitedMs = 0;
    int rc;
    // SQLITE_BUSY or SQLITE_LOCKED retries the whole step every BusyRetryMs until BusyWaitMs has
    // been waited; after that, the step's error is returned.
    while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (waitedMs >= BusyWaitMs) break;
        QThread::msleep(BusyRetryMs);
        waitedMs += BusyRetryMs;
    }
    const QString stepError = rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errstr(rc));
    // Finishing releases the backup; its failure is reported only when the step itself had none.
    if (sqlite3_backup_finish(backup) != SQLITE_OK && stepError.isEmpty())
        return QString::fromUtf8(sqlite3_errmsg(target));
    return stepError;
}

} // namespace

namespace SqliteFile {

QString check(const QString& path, bool thorough) {
    if (!QFile::exists(path)) return QString();
    Connection db(path, openFlagsFor(path));
    if (!db.ok()) return db.error();
    sqlite3_stmt* stmt = nullptr;
    const char* pragma = thorough ? "PRAGMA integrity_check" : "PRAGMA quick_check";
    if (sqlite3_prepare_v2(db.get(), pragma, -1, &stmt, nullptr) != SQLITE_OK) return db.error();
    QStringList findings;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        findings << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return db.error();
    // The check reports a single row "ok" when nothing is wrong; otherwise its rows are joined
    // with "; ".
    if (findings == QStringList{QStringLiteral("ok")}) return QString();
    return findings.join(QLatin1String("; "));
}

QStringList missingTables(const QString& path, const QStringList& tables) {
    Connection db(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* stmt = nullptr;
    if (!db.ok() || sqlite3_prepare_v2(db.get(), "select name from sqlite_master where type = 'table'", -1,
                                       &stmt, nullptr) != SQLITE_OK)
        return tables;
    // Each name found removes every listed table equal to it without regard to case: for Pupils
    // and Fees and a file holding pupils, only Fees is left.
    QStringList missing = tables;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        missing.removeIf(
            [&name](const QString& table) { return table.compare(name, Qt::CaseInsensitive) == 0; });
    }
    sqlite3_finalize(stmt);
    return missing;
}

QString copy(const QString& source, const QString& target) {
    if (!QFile::exists(source)) return QStringLiteral("no such file: ") + source;
    const QString folder = QFileInfo(target).absolutePath();
    if (!PrivateFiles::makeFolder(folder)) return QStringLiteral("cannot create the folder ") + folder;
    const QString part = target + QLatin1String(".part");
    // A leftover part file and its companions are removed first, so the new copy starts from
    // nothing and no journal of an earlier try belongs to it.
    removeWithCompanions(part);
    PrivateFiles::createFile(part); // a copy of a database is as private as the database
    QString error;
    {
        Connection from(source, openFlagsFor(source));
        Connection to(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!from.ok())
            error = from.error();
        else if (!to.ok())
            error = to.error();
        else
            error = runBackup(from.get(), to.get());
    }
    if (error.isEmpty()) error = FileRename::over(part, target);
    if (!error.isEmpty()) removeWithCompanions(part);
    return error;
}

QString replace(const QString& path, const QString& replacement, const QString& keptAs) {
    QString error = moveWithCompanions(path, keptAs);
    if (!error.isEmpty()) return error;
    // When the copy fails, the kept file is moved back to path; the copy's error is what is
    // returned.
    error = copy(replacement, path);
    if (!error.isEmpty()) moveWithCompanions(keptAs, path);
    return error;
}

} // namespace SqliteFile
