#include "CommandSink.h"

#include "notice/NoticeMessage.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

constexpr int WaitSliceMs = 100;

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
    const QString text = aNotice.text(aSettings);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ACADEMY_EVENT"), aNotice.kind);
    environment.insert(QStringLiteral("ACADEMY_EVENT_ID"), aNotice.eventId);
    environment.insert(QStringLiteral("ACADEMY_NAME"), aNotice.name);
    environment.insert(QStringLiteral("ACADEMY_PHONE"), NoticeText::normalisedPhone(aNotice.phone));
    environment.insert(QStringLiteral("ACADEMY_TEXT"), text);

    QProcess process;
    process.setProgram(words.takeFirst());
    process.setArguments(words << text);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted())
        return {Outcome::Retry, QStringLiteral("명령을 실행할 수 없습니다: ") + process.errorString()};
    process.write(aNotice.json(aSettings));
    process.closeWriteChannel();
    QElapsedTimer running;
    running.start();
    while (!process.waitForFinished(WaitSliceMs)) {
        if (process.state() == QProcess::NotRunning) break;
        if (aStop || running.elapsed() >= aSettings.sendTimeoutMs) {
            process.kill();
            process.waitForFinished();
            if (aStop) return {Outcome::Retry, QStringLiteral("프로그램이 끝나 중지했습니다")};
            return {Outcome::Retry,
                    QStringLiteral("%1초 안에 끝나지 않아 중지했습니다").arg(aSettings.sendTimeoutMs / 1000)};
        }
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {Outcome::Sent, {}};
    const bool refused =
        process.exitStatus() == QProcess::NormalExit && process.exitCode() == RefusedExitCode;
    const QString reason = errorLine(process.readAllStandardError());
    if (refused)
        return {Outcome::Failed, reason.isEmpty() ? QStringLiteral("게이트웨이가 거부했습니다") : reason};
    if (!reason.isEmpty()) return {Outcome::Retry, reason};
    if (process.exitStatus() != QProcess::NormalExit)
        return {Outcome::Retry, QStringLiteral("명령이 비정상 종료했습니다")};
    return {Outcome::Retry, QStringLiteral("명령이 %1번으로 끝났습니다").arg(process.exitCode())};
}
