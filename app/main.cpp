#include "Desktop.h"
#include "DisplayPlatform.h"
#include "ProgramDir.h"
#include "SingleInstance.h"
#include "TerminationWatcher.h"
#include "uDataBase.h"
#include "uMain.h"

#include <QApplication>
#include <QSessionManager>

int main(int argc, char* argv[]) {
    DisplayPlatform::preferX11UnderWayland();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("academy-timer"));
    QGuiApplication::setDesktopFileName(QStringLiteral("academy-timer"));
    QApplication::setApplicationDisplayName(QStringLiteral("타이머"));
    QApplication::setQuitOnLastWindowClosed(false);
    Desktop::installKoreanLook(app);

    SingleInstance instance(ProgramDir::path());
    if (!instance.claim()) return 0;
    ProgramDir::provideShippedFile(QStringLiteral("sound.mp3"));

    dmDataBase = new TdmDataBase(&app);
    Form1 = new TForm1;
    QObject::connect(&instance, &SingleInstance::showRequested, Form1, &TForm1::TrayIcon1DblClick);
    TerminationWatcher termination;
    QObject::connect(&termination, &TerminationWatcher::terminationRequested, Form1,
                     &TForm1::mn_trayCloseClick);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, Form1,
                     [](QSessionManager&) { Form1->mn_trayCloseClick(); });
    Form1->show();
    const int exitCode = QApplication::exec();
    delete Form1;
    return exitCode;
}
