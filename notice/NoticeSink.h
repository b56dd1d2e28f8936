#pragma once

#include <QString>
#include <QStringList>
#include <atomic>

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
