#pragma once

#include "notice/NoticeSink.h"

#include <QByteArray>

// Posts the JSON to Webhook=, signed with the key when one is set (X-Academy-Signature: sha256=
// and the HMAC-SHA256 of the body in hex). 2xx is sent; 408, 429, 5xx and no answer are tried
// again; any other answer fails at once.
class WebhookSink : public NoticeSink {
public:
    QString name() const override { return QStringLiteral("webhook"); }
    Result send(const NoticeMessage& aNotice, const NoticeSettings& aSettings,
                const std::atomic<bool>& aStop) override;
    // The signing key: WebhookKeyFile= when set, a file only its owner may read (refused otherwise,
    // oRefusal saying why), else ACADEMY_WEBHOOK_KEY; empty for none.
    static QByteArray key(const NoticeSettings& aSettings, QString& oRefusal);
};
