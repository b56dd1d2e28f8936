/*
 * Posts a notice's JSON to the Webhook= address once the address, the signing key and the optional
 * CAFile= have each passed a check. A failed check returns Retry with a reason instead of posting,
 * so the notice keeps waiting and can still go out after the settings are corrected. When a key
 * exists the posted body is signed. The HTTP answer is then sorted into Sent, Retry or Failed.
 */
#include "WebhookSink.h"

#include "net/HttpModule.h"
#include "notice/NoticeMessage.h"
#include "platform/PrivateFiles.h"

#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrl>

namespace {

// A file of the settings only its owner may read, or why it cannot be used: aFile names it in the
// reason, aContent what it should hold.
QByteArray privateFile(const QString& aPath, const QString& aFile, const QString& aContent,
                       QString& oRefusal) {
    QByteArray content;
    // readOwnerOnly fills content and reports a status. Only a readable file that is not empty
    // after trimming is returned; every other case falls through to the shared ending.
    switch (PrivateFiles::readOwnerOnly(aPath, content)) {
    case PrivateFiles::Secret::Read:
        content = content.trimmed();
        if (!content.isEmpty()) return content;
        oRefusal = QStringLiteral("%1이 비어 있습니다: ").arg(aFile);
        break;
    case PrivateFiles::Secret::NotOwnerOnly:
        oRefusal = QStringLiteral("%1은 주인만 읽을 수 있어야 합니다(chmod 600): ").arg(aFile);
        break;
    case PrivateFiles::Secret::NotAFile:
        oRefusal =
            QStringLiteral("%1이 일반 파일이 아닙니다. %2를 담은 파일을 지정하십시오: ").arg(aFile, aContent);
        break;
    case PrivateFiles::Secret::Missing:
    case PrivateFiles::Secret::Unreadable:
        oRefusal = QStringLiteral("%1을 읽을 수 없습니다: ").arg(aFile);
        break;
    }
    // Every refusal ends with the path, so the logged reason names the file that was refused.
    oRefusal += aPath;
    return {};
}

// This machine by name or address: the only place plain HTTP may carry names and phones to.
bool isLoopback(const QString& aHost) {
    static const QRegularExpression loopbackV4(
        QStringLiteral("^127(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}$"));
    return aHost.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           aHost == QLatin1String("::1") || loopbackV4.match(aHost).hasMatch();
}

// Why Webhook= is not posted to, or empty.
QString addressRefusal(const QString& aAddress) {
    // In StrictMode a malformed address is marked invalid rather than corrected, so it is refused
    // below.
    const QUrl url(aAddress, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() &&
        (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopback(url.host()))))
        return {};
    return QStringLiteral("Webhook=은 https:// 주소여야 합니다(http://는 이 컴퓨터에만): ") + aAddress;
}

} // namespace

QByteArray WebhookSink::key(const NoticeSettings& aSettings, QString& oRefusal) {
    if (aSettings.webhookKeyFile.isEmpty()) {
        // set but empty is a key lost on the way, not a choice to send unsigned
        const QByteArray key = qgetenv("ACADEMY_WEBHOOK_KEY");
        // An unset variable returns empty, meaning no signing. A set one is returned as it stands,
        // and it is refused only when it holds nothing but whitespace.
        if (!qEnvironmentVariableIsSet("ACADEMY_WEBHOOK_KEY") || !key.trimmed().isEmpty()) return key;
        oRefusal = QStringLiteral("ACADEMY_WEBHOOK_KEY가 비어 있습니다");
        return {};
    }
    return privateFile(aSettings.webhookKeyFile, QStringLiteral("서명 키 파일"), QStringLiteral("키"),
                       oRefusal);
}

NoticeSink::Result WebhookSink::send(const NoticeMessage& aNotice, const NoticeSettings& aSettings,
                                     const std::atomic<bool>& aStop) {
    QString refusal = addressRefusal(aSettings.webhook);
    if (!refusal.isEmpty()) return {Outcome::Retry, refusal};
    const QByteArray secret = key(aSettings, refusal);
    // refusal is still empty here, since an address refusal already returned; key writes it only
    // when it refuses.
    if (!refusal.isEmpty()) return {Outcome::Retry, refusal};
    QByteArray certificates;
    if (!aSettings.caFile.isEmpty())
        certificates =
            privateFile(aSettings.caFile, QStringLiteral("인증서 파일"), QStringLiteral("인증서"), refusal);
    if (!refusal.isEmpty()) return {Outcome::Retry, refusal};
    const QByteArray body = aNotice.json(aSettings);
    HttpModule::Headers headers{{"Content-Type", "application/json"}};
    // The signature covers exactly the bytes posted: "sha256=" followed by the lowercase hex of
    // the HMAC-SHA256 of the body under the key.
    if (!secret.isEmpty())
        headers.append(
            {"X-Academy-Signature",
             "sha256=" + QMessageAuthenticationCode::hash(body, secret, QCryptographicHash::Sha256).toHex()});
    const HttpModule::Response response =
        HttpModule::post(aSettings.webhook, headers, body, certificates, aSettings.sendTimeoutMs, aStop);
    const int status = response.status;
    // Tested first, so any 2xx answer counts as sent whatever else the response reports.
    if (status >= 200 && status < 300) return {Outcome::Sent, {}};
    if (response.noCertificates)
        return {Outcome::Retry, QStringLiteral("인증서 파일에 PEM 인증서가 없습니다: ") + aSettings.caFile};
    if (response.timedOut)
        return {Outcome::Retry, QStringLiteral("응답 없음(%1초)").arg(aSettings.sendTimeoutMs / 1000)};
    // Status 0 means no HTTP answer arrived, so the transport's own error text is the reason.
    if (status == 0) return {Outcome::Retry, response.error};
    const QString reason = QStringLiteral("HTTP %1").arg(status);
    // the body and its signature go where Webhook= says, never where an answer sends them
    if (status >= 300 && status < 400)
        return {Outcome::Failed,
                reason + QStringLiteral(", 다른 주소로 보내지 않았습니다: ") + response.location};
    // For example, 503 and 429 are retried and 404 fails. A status below 200 also lands on retry,
    // because it is below 400.
    if (status == 408 || status == 429 || status >= 500 || status < 400) return {Outcome::Retry, reason};
    return {Outcome::Failed, reason};
}
