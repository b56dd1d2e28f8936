#pragma once

#include <QByteArray>
#include <QString>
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
        QString reason; // why it was not sent
    };

    virtual ~NoticeSink() = default;
    virtual Result send(const NoticeMessage& aNotice, const NoticeSettings& aSettings,
                        const std::atomic<bool>& aStop) = 0;
};

// Runs Command= for each notice: the JSON on standard input, the text as the last argument, the
// ACADEMY_* variables in its environment; killed when it outlasts the settings' time.
class CommandSink : public NoticeSink {
public:
    Result send(const NoticeMessage& aNotice, const NoticeSettings& aSettings,
                const std::atomic<bool>& aStop) override;
};
