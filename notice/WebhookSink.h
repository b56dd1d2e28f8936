#pragma once

#include "notice/NoticeSink.h"

#include <QByteArray>

// Posts the JSON to Webhook=, signed with the key when one is set (X-Academy-Signature: sha256=
// and the HMAC-SHA256 of the body in hex), trusting CAFile='s certificates besides the system's.
// Only https://, or http:// to this machine: names and phones never cross a network in clear. A
// refused address, key or certificate file keeps the notice waiting. 2xx is sent; 408, 429, 5xx
// and no whole answer within the time are tried again; a redirect is not followed and fails at
// once, naming where it pointed, as does any other answer.
class WebhookSink : public NoticeSink {
public:
    QString name() const override { return QStringLiteral("webhook"); }
    Result send(const NoticeMessage& aNotice, const NoticeSettings& aSettings,
                const std::atomic<bool>& aStop) override;
    // The signing key: WebhookKeyFile= when set, a file only its owner may read and not empty
    // (refused otherwise, oRefusal saying why), else ACADEMY_WEBHOOK_KEY (refused when set but
    // empty); empty for none.
    static QByteArray key(const NoticeSettings& aSettings, QString& oRefusal);
};
