#include "app/DataPermissions.h"
#include "app/TroubleBoxes.h"
#include "app/uMain.h"
#include "data/DatabaseBackup.h"
#include "data/uDataBase.h"
#include "desktop/Desktop.h"
#include "desktop/DisplayPlatform.h"
#include "desktop/ProgramDir.h"
#include "desktop/ScreenFit.h"
#include "desktop/SingleInstance.h"
#include "desktop/TerminationWatcher.h"
#include "dialogs/MessageBoxes.h"
#include "module/LoadableModule.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QSessionManager>
#include <QTimer>
#include <QtDebug>

namespace {
const QString ApplicationName = QStringLiteral("academy-timer");
// The day's first copy waits until the window has been drawn and has gone to the tray.
constexpr int DailyBackupDelayMs = 1000;
// "--quit" waits this long for the running copy's exit backup.
constexpr int QuitTimeoutMs = 30000;
} // namespace

int main(int argc, char* argv[]) {
    // These run before any mode is chosen, so each of the three modes starts with them done.
    LoadableModule::searchTrustedFoldersOnly();
    Clock::settleLocalZone();
    ProgramDir::settleHome();
    // Only the exact pair matches; "--quit" with further arguments starts the window instead.
    if (argc == 2 && qstrcmp(argv[1], "--quit") == 0) {
        // An installer's: the copy running for this folder ends as "종료" ends it.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(ApplicationName);
        // An empty answer exits with 0; otherwise the text is logged and the exit code is 1.
        const QString problem = SingleInstance(ProgramDir::path()).endRunningCopy(QuitTimeoutMs);
        if (problem.isEmpty()) return 0;
        qWarning().noquote() << problem;
        return 1;
    }
    if (argc == 3 && qstrcmp(argv[1], "--restore") == 0) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(ApplicationName);
        if (const QString refusal = DataPermissions::refusal(); !refusal.isEmpty()) {
            qWarning().noquote() << refusal;
            return 1;
        }
        // The third argument is read through QCoreApplication as a QString, and restoreCommand's
        // result is the exit code.
        return DatabaseBackup::restoreCommand(QCoreApplication::arguments().at(2));
    }
    // Must come before the QApplication below, which picks its display platform when it is
    // constructed.
    DisplayPlatform::preferX11UnderWayland();
    QApplication app(argc, argv);
    QApplication::setApplicationName(ApplicationName);
    QGuiApplication::setDesktopFileName(QStringLiteral("academy-timer"));
    // Hiding the window to the tray must not end the loop; ending goes through mn_trayCloseClick.
    QApplication::setQuitOnLastWindowClosed(false);
    Desktop::installKoreanLook(app);
    ScreenFit::keepWindowsInside(app);

    // With a window system available, the refusal is also shown in a box, not only logged.
    if (const QString refusal = DataPermissions::refusal(); !refusal.isEmpty()) {
        qWarning().noquote() << refusal;
        MessageBoxes::notice(refusal);
        return 1;
    }
    SingleInstance instance(ProgramDir::path());
    // A second copy exits with 0 before touching the data; the copy already running receives
    // showRequested.
    if (!instance.claim()) return 0;
    // Comes after the claim, so only the one running copy changes permissions.
    DataPermissions::narrowAtStart();
    DatabaseBackup backup; // the database waits for its check
    ProgramDir::provideShippedFile(QStringLiteral("sound.mp3"));

    dmDataBase = new TdmDataBase(&app);
    TroubleBoxes::showTroublesOf(dmDataBase);
    Form1 = new TForm1;
    QObject::connect(&instance, &SingleInstance::showRequested, Form1, &TForm1::TrayIcon1DblClick);
    QObject::connect(&instance, &SingleInstance::quitRequested, Form1, &TForm1::mn_trayCloseClick);
    // A termination request and the session manager's commit both end the program the way the
    // tray's exit does.
    TerminationWatcher termination;
    QObject::connect(&termination, &TerminationWatcher::terminationRequested, Form1,
                     &TForm1::mn_trayCloseClick);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, Form1,
                     [](QSessionManager&) { Form1->mn_trayCloseClick(); });
    Form1->show();
    // The file check starts on the first pass of the event loop, after the window is shown; the
    // daily copy follows a second later.
    QTimer::singleShot(0, &backup, &DatabaseBackup::startFileCheck);
    QTimer::singleShot(DailyBackupDelayMs, &backup, &DatabaseBackup::startDailyBackup);
    const int exitCode = QApplication::exec();
    // Runs after the loop ends and before the window is deleted.
    backup.backUpAtExit();
    delete Form1;
    return exitCode;
}
