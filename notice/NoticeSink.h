#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

struct NoticeMessage;
struct NoticeSettings;

// Where the academy's gateway takes a notice: a command or a webhook. A sink is used by the
// sender's thread alone and may take its time; it gives up when asked to stop.
class NoticeSink {
public:
    enum class Outcome { Sent, Retry, Failed };
    struct Result {
        Outcome outcome;
        QString reason;             // why it was not sent
        QStringList delivered = {}; // the gateways that have taken it by now
    };

    virtual ~NoticeSink() = default;
    // How the notice's record names the gateway.
    virtual QString name() const = 0;
    virtual Result send(const NoticeMessage& aNotice, const NoticeSettings& aSettings,
                        const std::atomic<bool>& aStop) = 0;
};

// Runs Command= for each notice: the JSON on standard input, the text as the last argument, the
// ACADEMY_* variables in its environment and none of the program's secrets (PGPASSWORD, PGPASSFILE,
// ACADEMY_WEBHOOK_KEY). A relative program lies under the data folder, a bare name is found on PATH.
// Killed with all it started (see ProcessGroup) when it outlasts the settings' time.
// Exit status 0 is sent, RefusedExitCode failed for good (the gateway refused the notice), any other
// tried again; the reason is read from the first few kB of its standard error.
class CommandSink : public NoticeSink {
public:
    static constexpr int RefusedExitCode = 65; // EX_DATAERR
    QString name() const override { return QStringLiteral("command"); }
    Result send(const NoticeMessage& aNotice, const NoticeSettings& aSettings,
                const std::atomic<bool>& aStop) override;
};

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

// Each of several sinks in turn: sent when every one sent it, tried again while one may still. A
// sink the notice's record says took it already is passed over.
class AllSinks : public NoticeSink {
public:
    QString name() const override { return QStringLiteral("all"); }
    void add(std::unique_ptr<NoticeSink> aSink) { m_sinks.push_back(std::move(aSink)); }
    bool empty() const { return m_sinks.empty(); }
    Result send(const NoticeMessage& aNotice, const NoticeSettings& aSettings,
                const std::atomic<bool>& aStop) override;

private:
    std::vector<std::unique_ptr<NoticeSink>> m_sinks;
};
