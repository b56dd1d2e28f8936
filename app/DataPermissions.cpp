/*
 * Tightens who may touch the data folder and decides whether the program may start on it.
 * narrowAtStart works outward in: the folder itself when it is per-user, then the named entries,
 * then everything inside Log and Backup. refusal first checks that the folder exists, then checks
 * the folder, Timer.ini and Timer.mdb in that order, and returns the first refusal as a message.
 */
#include "DataPermissions.h"

#include "desktop/ProgramDir.h"
#include "module/ModuleFileCheck.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace DataPermissions {

void narrowAtStart() {
    // A folder that is not per-user is left as it is; only its entries are narrowed.
    if (ProgramDir::isPerUser()) PrivateFiles::narrow(ProgramDir::path());
    PrivateFiles::narrowEntries(ProgramDir::path(),
                                {QStringLiteral("Timer.mdb*"), QStringLiteral("Timer.ini"),
                                 QStringLiteral("Timer-damaged-*"), QStringLiteral("Log"),
                                 QStringLiteral("Backup")});
    for (const char* folder : {"Log", "Backup"})
        PrivateFiles::narrowEntries(ProgramDir::filePath(QLatin1String(folder)), {QStringLiteral("*")});
}

QString refusal() {
    if (!QFileInfo(ProgramDir::path()).isDir())
        return QStringLiteral("설정과 데이터를 둘 폴더를 만들 수 없어 끝냅니다.\n%1\n\n"
                              "이 사용자가 쓸 수 있는 홈 폴더(HOME)가 있는지 확인하거나, 이 폴더를 만들어 "
                              "이 사용자만 쓸 수 있게 한 뒤(chmod 700) 다시 실행하십시오.")
            .arg(QDir::toNativeSeparators(ProgramDir::path()));
    // The empty name stands for the folder itself, so the folder is checked before the two files
    // inside it.
    for (const QString& name : {QString(), QStringLiteral("Timer.ini"), QStringLiteral("Timer.mdb")}) {
        const QString path =
            QDir::toNativeSeparators(name.isEmpty() ? ProgramDir::path() : ProgramDir::filePath(name));
        const QString why = ModuleFileCheck::ownershipRefusal(path, path);
        // An empty answer means this path passed; the first refused path ends the loop.
        if (why.isEmpty()) continue;
        return QStringLiteral(
                   "다른 사용자가 바꿀 수 있는 파일이라 설정과 데이터를 읽지 않고 끝냅니다.\n%1\n\n"
                   "이 사용자의 것이면 다른 사용자의 쓰기 권한을 없애십시오: chmod go-w \"%2\"\n"
                   "다른 사용자의 것이면 지우거나, 프로그램을 이 사용자만 쓸 수 있는 폴더로 옮기십시오.")
            .arg(why, path);
    }
    return QString();
}

} // namespace DataPermissions
