#include "notice/NoticeSink.h"

#include "notice/NoticeMessage.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

constexpr int WaitSliceMs = 100;

QString firstLine(const QByteArray& aBytes) {
    return QString::fromUtf8(aBytes).section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

NoticeSink::Result CommandSink::send(const NoticeMessage& aNotice, const NoticeSettings& aSettings,
                                     const std::atomic<bool>& aStop) {
    QString error;
    QStringList words = NoticeText::splitCommand(aSettings.command, &error);
    if (words.isEmpty()) return {Outcome::Retry, error.isEmpty() ? QStringLiteral("Command=가 비어 있습니다") : error};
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
            return {Outcome::Retry, QStringLiteral("%1초 안에 끝나지 않아 중지했습니다").arg(aSettings.sendTimeoutMs / 1000)};
        }
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {Outcome::Sent, {}};
    const QString reason = firstLine(process.readAllStandardError());
    if (!reason.isEmpty()) return {Outcome::Retry, reason};
    if (process.exitStatus() != QProcess::NormalExit) return {Outcome::Retry, QStringLiteral("명령이 비정상 종료했습니다")};
    return {Outcome::Retry, QStringLiteral("명령이 %1번으로 끝났습니다").arg(process.exitCode())};
}
