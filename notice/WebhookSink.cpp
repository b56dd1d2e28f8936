#include "notice/NoticeSink.h"

#include "net/HttpModule.h"
#include "notice/NoticeMessage.h"
#include "platform/PrivateFiles.h"

#include <QMessageAuthenticationCode>

QByteArray WebhookSink::key(const NoticeSettings& aSettings, QString& oRefusal) {
    if (aSettings.webhookKeyFile.isEmpty()) return qgetenv("ACADEMY_WEBHOOK_KEY");
    QByteArray content;
    switch (PrivateFiles::readOwnerOnly(aSettings.webhookKeyFile, content)) {
    case PrivateFiles::Secret::Read:
        return content.trimmed();
    case PrivateFiles::Secret::NotOwnerOnly:
        oRefusal = QStringLiteral("서명 키 파일은 주인만 읽을 수 있어야 합니다(chmod 600): ");
        break;
    case PrivateFiles::Secret::NotAFile:
        oRefusal = QStringLiteral("서명 키 파일이 일반 파일이 아닙니다. 키를 담은 파일을 지정하십시오: ");
        break;
    case PrivateFiles::Secret::Missing:
    case PrivateFiles::Secret::Unreadable:
        oRefusal = QStringLiteral("서명 키 파일을 읽을 수 없습니다: ");
        break;
    }
    oRefusal += aSettings.webhookKeyFile;
    return {};
}

NoticeSink::Result WebhookSink::send(const NoticeMessage& aNotice, const NoticeSettings& aSettings,
                                     const std::atomic<bool>& aStop) {
    QString refusal;
    const QByteArray secret = key(aSettings, refusal);
    if (!refusal.isEmpty()) return {Outcome::Retry, refusal};
    const QByteArray body = aNotice.json(aSettings);
    HttpModule::Headers headers{{"Content-Type", "application/json"}};
    if (!secret.isEmpty())
        headers.append(
            {"X-Academy-Signature",
             "sha256=" + QMessageAuthenticationCode::hash(body, secret, QCryptographicHash::Sha256).toHex()});
    const HttpModule::Response response =
        HttpModule::post(aSettings.webhook, headers, body, aSettings.sendTimeoutMs, aStop);
    const int status = response.status;
    if (status >= 200 && status < 300) return {Outcome::Sent, {}};
    if (response.timedOut)
        return {Outcome::Retry, QStringLiteral("응답 없음(%1초)").arg(aSettings.sendTimeoutMs / 1000)};
    if (status == 0) return {Outcome::Retry, response.error};
    const QString reason = QStringLiteral("HTTP %1").arg(status);
    if (status == 408 || status == 429 || status >= 500 || status < 400) return {Outcome::Retry, reason};
    return {Outcome::Failed, reason};
}

NoticeSink::Result AllSinks::send(const NoticeMessage& aNotice, const NoticeSettings& aSettings,
                                  const std::atomic<bool>& aStop) {
    Result all{Outcome::Sent, {}, aNotice.delivered};
    for (const auto& sink : m_sinks) {
        if (all.delivered.contains(sink->name())) continue;
        const Result one = sink->send(aNotice, aSettings, aStop);
        if (one.outcome == Outcome::Sent) {
            all.delivered << sink->name();
            continue;
        }
        all.reason += (all.reason.isEmpty() ? QString() : QStringLiteral("; ")) + one.reason;
        if (one.outcome == Outcome::Retry || all.outcome == Outcome::Sent) all.outcome = one.outcome;
    }
    return all;
}
