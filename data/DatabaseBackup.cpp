/*
 * Keeps the database file from being lost through a check at start, dated copies and a restore
 * command. The check runs on a thread of its own, and its future and the actions waiting on it
 * live in one state on the window thread. The constructor resets and arms that state, and the
 * destructor waits on it. checkAtStart takes the verdict and sets the file state, and takeBackup
 * copies only a file found sound, so copies wait through whenChecked until the check has ended.
 * Daily copies run on m_copying, which is joined before each new one and at exit; restoreCommand
 * needs no window: it takes the instance lock, vets the copy, then swaps it in.
 */
#include "DatabaseBackup.h"

#include "data/uDataBase.h"
#include "db/SqliteFile.h"
#include "desktop/ProgramDir.h"
#include "desktop/SingleInstance.h"
#include "platform/Clock.h"
#include "platform/LogFile.h"
#include "platform/WorkerThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextStream>
#include <QTimer>
#include <future>

namespace {

constexpr int DaysKept = 14;
constexpr int MonthsKept = 12;
// The next day's copy is scheduled for 00:00:05.
constexpr int NextDayDelaySeconds = 5;

// The check the program makes at start; touched on the window thread only.
struct StartCheck {
    bool expected = false;               // the database waits for it
    std::shared_future<QString> verdict; // valid from its start until DBCreate reads it
    bool finished = false;
    // A QPointer becomes null once its object is destroyed, so startCheckFinished skips the
    // actions of contexts already gone.
    QList<QPair<QPointer<QObject>, std::function<void()>>> waiting;
};

StartCheck& startCheck() {
    static StartCheck check;
    return check;
}

void startCheckFinished() {
    StartCheck& check = startCheck();
    check.finished = true;
    // The list is taken out before it is walked, so an action that touches the shared state cannot
    // change the list under iteration.
    const auto waiting = std::exchange(check.waiting, {});
    for (const auto& [context, action] : waiting)
        if (context) action();
}

// Only a file that passed the check at start is ever copied.
enum class FileState { Unchecked, Sound, Damaged };
// Only checkAtStart changes it; until then it stays Unchecked, which takeBackup treats like
// Damaged.
FileState& fileState() {
    static FileState state = FileState::Unchecked;
    return state;
}

QString dayText(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QString damagedMessage(const QString& database, const DatedBackups::Copy& newest) {
    QString text =
        QStringLiteral("데이터베이스 파일이 손상되었습니다.\n%1\n\n").arg(QDir::toNativeSeparators(database));
    // A null day means the folder holds no copy.
    if (newest.day.isNull()) return text + QStringLiteral("백업 파일이 없습니다.");
    // The command names the copy relative to the data folder, which resolveCopy looks in when the
    // name is not found from the current folder.
    const QString relative = QDir(ProgramDir::path()).relativeFilePath(newest.path);
    return text +
           QStringLiteral(
               "가장 최근 백업: %1\n%2\n\n프로그램을 종료한 뒤 터미널에서 다음 명령으로 복구하십시오.\n"
               "AcademyTimer --restore %3")
               .arg(dayText(newest.day), QDir::toNativeSeparators(newest.path), relative);
}

// A copy named on the command line: as given from the current folder, else in the data folder.
QString resolveCopy(const QString& argument) {
    // An existing path, or any absolute one even if missing, is taken as given.
    if (QFileInfo::exists(argument) || QDir::isAbsolutePath(argument))
        return QFileInfo(argument).absoluteFilePath();
    return QDir(ProgramDir::path()).absoluteFilePath(argument);
}

// Timer-damaged-yyyymmddhhnnss.mdb, or with -2, -3, … when a restore in the same second kept one.
QString unusedKeptName() {
    const QString stem = ProgramDir::filePath(QStringLiteral("Timer-damaged-") +
                                              Clock::now().toString(QStringLiteral("yyyyMMddHHmmss")));
    QString name = stem + QStringLiteral(".mdb");
    // Counts up while the name or its -journal exists: stem.mdb taken gives stem-2.mdb, then
    // stem-3.mdb.
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-journal")); ++n)
        name = stem + QStringLiteral("-%1.mdb").arg(n);
    return name;
}

} // namespace

DatabaseBackup::DatabaseBackup(QObject* parent)
    : QObject(parent) {
    // Drops what an earlier instance left, then arms the check so whenChecked queues instead of
    // running at once.
    startCheck() = StartCheck();
    startCheck().expected = true;
}

void DatabaseBackup::startFileCheck() {
    // The file name is read on the calling thread; the worker only checks, then queues
    // startCheckFinished to the application's thread, where the shared state is touched.
    startCheck().verdict = std::async(std::launch::async, [database = TdmDataBase::DatabaseFileName()] {
        const QString fault = SqliteFile::check(database);
        QMetaObject::invokeMethod(qApp, &startCheckFinished, Qt::QueuedConnection);
        return fault;
    });
}

DatabaseBackup::~DatabaseBackup() {
    // A check still running is waited for before its state is reset.
    if (startCheck().verdict.valid()) startCheck().verdict.wait();
    startCheck() = StartCheck();
    waitForCopying();
}

void DatabaseBackup::whenChecked(QObject* context, const std::function<void()>& action) {
    StartCheck& check = startCheck();
    // Runs at once when no check was armed or it has already ended.
    if (!check.expected || check.finished)
        action();
    else
        check.waiting.append({QPointer<QObject>(context), action});
}

void DatabaseBackup::waitForCopying() {
    // A joinable std::thread must be joined before it is reassigned or destroyed, or
    // std::terminate is called.
    if (m_copying.joinable()) m_copying.join();
}

void DatabaseBackup::startDailyBackup() {
    whenChecked(this, [this] {
        waitForCopying();
        const QDate today = Clock::today();
        // The day is fixed when the copy starts, and replace is false, so a copy the day already
        // has is kept.
        m_copying = WorkerThread::start([today] { takeBackup(today, false); });
    });
    // A program left running over midnight makes the new day's copy just after it.
    const QDateTime now = Clock::now();
    // At 22:30 the timer fires 1 h 30 min 5 s later, at 00:00:05, and this method schedules itself
    // again.
    const QDateTime next(now.date().addDays(1), QTime(0, 0, NextDayDelaySeconds));
    QTimer::singleShot(int(now.msecsTo(next)), this, &DatabaseBackup::startDailyBackup);
}

void DatabaseBackup::backUpAtExit() {
    waitForCopying();
    // Runs on the calling thread after any background copy ends, replacing the day's copy.
    takeBackup(Clock::today(), true);
}

QString DatabaseBackup::checkAtStart() {
    const QString database = TdmDataBase::DatabaseFileName();
    // Taken out so it is read once; with no check started, the check runs here on this thread.
    const std::shared_future<QString> verdict = std::exchange(startCheck().verdict, {});
    const QString fault = verdict.valid() ? verdict.get() : SqliteFile::check(database);
    // This state gates every later takeBackup.
    fileState() = fault.isEmpty() ? FileState::Sound : FileState::Damaged;
    if (fault.isEmpty()) return QString();
    WriteLogFile(TdmDataBase::LogFileName(),
                 QLatin1String("DBError(") + fault + QLatin1String(")PRAGMA quick_check"));
    return damagedMessage(database, backups().newest(Clock::today()));
}

QString DatabaseBackup::takeBackup(const QDate& day, bool replace) {
    // Unchecked also where the data lives on a server: there is no file to copy.
    if (fileState() != FileState::Sound) return QString();
    const DatedBackups folder = backups();
    const QString target = folder.pathFor(day);
    // Without replace, only the day's first copy is made.
    if (!replace && QFileInfo::exists(target)) return QString();
    const QString error = SqliteFile::copy(TdmDataBase::DatabaseFileName(), target);
    // A failed copy is logged and returned, and the folder is left unpruned.
    if (!error.isEmpty()) {
        WriteLogFile(TdmDataBase::LogFileName(),
                     QLatin1String("BackupError(") + error + QLatin1String(")") + target);
        return error;
    }
    // Pruning counts back from the copy's day.
    folder.prune(day, DaysKept, MonthsKept);
    return QString();
}

DatedBackups DatabaseBackup::backups() {
    return DatedBackups(ProgramDir::filePath(QStringLiteral("Backup")), QStringLiteral("Timer"),
                        QStringLiteral(".mdb"));
}

int DatabaseBackup::restoreCommand(const QString& copyArgument) {
    QTextStream out(stdout);
    SingleInstance instance(ProgramDir::path());
    // Holding the lock keeps a running program off the file while it is replaced; a lock problem
    // is reported apart from another instance running.
    if (!instance.lock()) {
        if (!instance.lockProblem().isEmpty()) {
            out << instance.lockProblem() << QStringLiteral("\n아무것도 바꾸지 않았습니다.\n");
            return 1;
        }
        out << QStringLiteral("타이머 프로그램이 실행 중입니다. 트레이 메뉴의 \"종료\"로 끝낸 뒤 다시 "
                              "실행하십시오. 아무것도 바꾸지 않았습니다.\n");
        return 1;
    }
    const QString copy = resolveCopy(copyArgument);
    if (!QFileInfo::exists(copy)) {
        out << QStringLiteral("백업 파일이 없습니다: %1\n아무것도 바꾸지 않았습니다.\n").arg(copy);
        return 1;
    }
    // The copy is vetted before anything changes, and any fault ends the command.
    const QString fault = SqliteFile::check(copy, true);
    if (!fault.isEmpty()) {
        out << QStringLiteral("백업 파일이 손상되어 쓸 수 없습니다: %1 (%2)\n아무것도 바꾸지 않았습니다.\n")
                   .arg(copy, fault);
        return 1;
    }
    // Every database of the program has these from its first version on; an empty or unrelated file
    // would only lose the current one.
    const QStringList missing =
        SqliteFile::missingTables(copy, {QStringLiteral("TB_CONFIG"), QStringLiteral("TB_TimerEvent")});
    if (!missing.isEmpty()) {
        out << QStringLiteral(
                   "타이머의 백업 파일이 아닙니다 (%1 표가 없습니다): %2\n아무것도 바꾸지 않았습니다.\n")
                   .arg(missing.join(QStringLiteral(", ")), copy);
        return 1;
    }
    const QString database = TdmDataBase::DatabaseFileName();
    // Chosen before the swap so the current file never overwrites one kept earlier.
    const QString keptAs = unusedKeptName();
    const bool hadFile = QFileInfo::exists(database);
    // With a current file, replace keeps it under keptAs; with none, the copy is simply copied
    // into place.
    const QString error =
        hadFile ? SqliteFile::replace(database, copy, keptAs) : SqliteFile::copy(copy, database);
    if (!error.isEmpty()) {
        out << QStringLiteral("복구하지 못했습니다: %1\n현재 데이터베이스는 그대로입니다.\n").arg(error);
        return 1;
    }
    if (hadFile) out << QStringLiteral("현재 데이터베이스를 보관했습니다: %1\n").arg(keptAs);
    out << QStringLiteral("백업을 복구했습니다: %1 → %2\n").arg(copy, database);
    return 0;
}
