#pragma once

#include "notice/NoticeSink.h"

#include <memory>
#include <vector>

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
