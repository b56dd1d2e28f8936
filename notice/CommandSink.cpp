#include "CommandSink.h"

#include "notice/NoticeMessage.h"
#include "platform/ProcessGroup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace {

constexpr int WaitSliceMs = 100;
// Enough for the gateway's error line; a command pouring out more is not kept in memory for it.
constexpr qsizetype KeptErrorBytes = 4096;

bool hasFolderPart(const QString& aWord) {
#ifdef Q_OS_WIN
    return aWord.contains(QLatin1Char('/')) || aWord.contains(QLatin1Char('\\')) ||
           aWord.contains(QLatin1Char(':'));
#else
    return aWord.contains(QLatin1Char('/'));
#endif
}

// The program Command= names: an absolute path as written, a relative one under the data folder
// (never the current folder, which nobody chose), a bare name from PATH. Empty, oRefusal saying
// why, when there is none.
QString programPath(const QString& aWord, const QString& aFolder, QString& oRefusal) {
    if (QDir::isAbsolutePath(aWord)) return aWord;
    if (hasFolderPart(aWord)) {
        if (aFolder.isEmpty())
            oRefusal = QStringLiteral("명령의 상대 경로를 풀 데이터 폴더가 없습니다: ") + aWord;
        return aFolder.isEmpty() ? QString() : QDir::cleanPath(QDir(aFolder).absoluteFilePath(aWord));
    }
    const QString found = QStandardPaths::findExecutable(aWord);
    if (found.isEmpty() || !QDir::isAbsolutePath(found))
        oRefusal = QStringLiteral("명령을 PATH에서 찾을 수 없습니다: ") + aWord;
    return oRefusal.isEmpty() ? found : QString();
}

// The environment the command runs in: the program's own less its secrets, with the notice's.
QProcessEnvironment commandEnvironment(const NoticeMessage& aNotice, const QString& aText) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* secret : {"PGPASSWORD", "PGPASSFILE", "ACADEMY_WEBHOOK_KEY"})
        environment.remove(QString::fromLatin1(secret));
    environment.insert(QStringLiteral("ACADEMY_EVENT"), aNotice.kind);
    environment.insert(QStringLiteral("ACADEMY_EVENT_ID"), aNotice.eventId);
    environment.insert(QStringLiteral("ACADEMY_NAME"), aNotice.name);
    environment.insert(QStringLiteral("ACADEMY_PHONE"), NoticeText::normalisedPhone(aNotice.phone));
    environment.insert(QStringLiteral("ACADEMY_TEXT"), aText);
    return environment;
}

// The gateway's own word on what failed: the first line of its standard error, passing over a
// Python traceback's header and frames to the error line they lead to.
QString errorLine(const QByteArray& aBytes) {
    bool inTraceback = false;
    for (const QString& line : QString::fromUtf8(aBytes).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) continue;
        if (line.startsWith(QLatin1String("Traceback (most recent call last)"))) {
            inTraceback = true;
            continue;
        }
        if (inTraceback && line.startsWith(QLatin1Char(' '))) continue;
        return line.trimmed();
    }
    return {};
}

} // namespace

NoticeSink::Result CommandSink::send(const NoticeMessage& aNotice, const NoticeSettings& aSettings,
                                     const std::atomic<bool>& aStop) {
    QString error;
    QStringList words = NoticeText::splitCommand(aSettings.command, &error);
    if (words.isEmpty())
        return {Outcome::Retry, error.isEmpty() ? QStringLiteral("Command=가 비어 있습니다") : error};
    const QString program = programPath(words.takeFirst(), aSettings.folder, error);
    if (program.isEmpty()) return {Outcome::Retry, error};
    const QString text = aNotice.text(aSettings);

    QProcess process;
    process.setProgram(program);
    process.setArguments(words << text);
    process.setProcessEnvironment(commandEnvironment(aNotice, text));
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    ProcessGroup group(process);
    process.start();
    if (!process.waitForStarted())
        return {Outcome::Retry, QStringLiteral("명령을 실행할 수 없습니다: ") + process.errorString()};
    if (!group.hold())
        return {Outcome::Retry, QStringLiteral("명령이 시작하는 프로세스까지 묶어 둘 수 없어 중지했습니다")};
    process.write(aNotice.json(aSettings));
    process.closeWriteChannel();
    QByteArray errors;
    const auto keepErrors = [&process, &errors] {
        const QByteArray more = process.readAllStandardError();
        errors += more.left(KeptErrorBytes - errors.size());
    };
    QElapsedTimer running;
    running.start();
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(WaitSliceMs);
        keepErrors();
        if (aStop || running.elapsed() >= aSettings.sendTimeoutMs) {
            group.killAll();
            if (aStop) return {Outcome::Retry, QStringLiteral("프로그램이 끝나 중지했습니다")};
            return {Outcome::Retry,
                    QStringLiteral("%1초 안에 끝나지 않아 중지했습니다").arg(aSettings.sendTimeoutMs / 1000)};
        }
    }
    keepErrors();
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {Outcome::Sent, {}};
    const bool refused =
        process.exitStatus() == QProcess::NormalExit && process.exitCode() == RefusedExitCode;
    const QString reason = errorLine(errors);
    if (refused)
        return {Outcome::Failed, reason.isEmpty() ? QStringLiteral("게이트웨이가 거부했습니다") : reason};
    if (!reason.isEmpty()) return {Outcome::Retry, reason};
    if (process.exitStatus() != QProcess::NormalExit)
        return {Outcome::Retry, QStringLiteral("명령이 비정상 종료했습니다")};
    return {Outcome::Retry, QStringLiteral("명령이 %1번으로 끝났습니다").arg(process.exitCode())};
}
