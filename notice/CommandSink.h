#pragma once

#include "notice/NoticeSink.h"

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
