#pragma once

#include "db/DatedBackups.h"

#include <QObject>
#include <functional>
#include <thread>

// Keeps Timer.mdb from being lost: checks it at start, copies it to Backup/Timer-yyyymmdd.mdb
// beside it on the first start of a day and at exit, keeps the copies of the last 14 days and the
// last copy of each of the last 12 months, and puts a copy back on request (--restore).
class DatabaseBackup : public QObject {
    Q_OBJECT
public:
    // From here on the database waits for the check of the file made at start.
    explicit DatabaseBackup(QObject* parent = nullptr);
    ~DatabaseBackup() override; // waits for a check or a copy under way

    // The check, on a thread of its own: started once the main window shows, so a large file
    // never delays it.
    void startFileCheck();

    // The first start of a day: the day's copy, made on a thread of its own once the file has
    // passed its check, unless the day has one; again on each new day the program runs into.
    void startDailyBackup();
    // At exit: the day's copy made again, so it holds the day's last state.
    void backUpAtExit();

    // Runs the action once the check started at start-up has finished (on the window thread), or
    // now when none is under way; not at all once the context is gone.
    static void whenChecked(QObject* context, const std::function<void()>& action);
    // The start-up check's verdict, waited for (or made now when no check was started): empty when
    // the file is sound; for a damaged one (logged, and never copied) what the operator is told, the
    // newest copy and how to put it back.
    static QString checkAtStart();
    // Copies the file for the day and prunes the folder; a failure is logged in the day's database
    // log and given back. A day that has its copy keeps it unless replace is set.
    static QString takeBackup(const QDate& day, bool replace);
    static DatedBackups backups();

    // AcademyTimer --restore <copy>: checks the copy, keeps the current file as
    // Timer-damaged-yyyymmddhhnnss.mdb and puts the copy in its place, telling the terminal.
    // Gives the process's exit code.
    static int restoreCommand(const QString& copyArgument);

private:
    std::thread m_copying;
    void waitForCopying();
};
