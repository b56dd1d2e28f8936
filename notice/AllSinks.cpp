/*
 * Sends a notice through each sink its record does not list as delivered, gathering the names that
 * took it and the others' reasons.
 */
#include "AllSinks.h"

#include "notice/NoticeMessage.h"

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
        // Retry outranks Failed: Failed then Retry ends as Retry, and Retry then Failed stays
        // Retry.
        if (one.outcome == Outcome::Retry || all.outcome == Outcome::Sent) all.outcome = one.outcome;
    }
    return all;
}
