#include "NoticeSender.h"

#include "data/Notices.h"
#include "data/StoredForms.h"
#include "data/uDataBase.h"
#include "db/DbEngine.h"
#include "notice/AllSinks.h"
#include "notice/CommandSink.h"
#include "notice/WebhookSink.h"
#include "platform/Clock.h"
#include "platform/LogFile.h"
#include "platform/WorkerThread.h"

namespace {

NoticeSender* theSender = nullptr;

// Columns of the first waiting notice (Notices::FirstWaitingSql), in the order the statement names them.
enum DueColumn {
    EventId,
    Kind,
    Occurred,
    StudentSeq,
    Name,
    Phone,
    Month,
    Amount,
    Attempts,
    Queued,
    Taken,
    NextTry
};

NoticeMessage readDue(const DbRows& aRows) {
    const auto text = [&aRows](int column) {
        return QString::fromUtf8(aRows.text(size_t(column)).toByteArray());
    };
    NoticeMessage notice;
    notice.eventId = text(EventId);
    notice.kind = text(Kind);
    notice.occurred = text(Occurred);
    notice.studentSeq = aRows.isNull(StudentSeq) ? -1 : text(StudentSeq).toLongLong();
    notice.name = text(Name);
    notice.phone = text(Phone);
    notice.month = text(Month);
    notice.amount = text(Amount);
    notice.attempts = text(Attempts).toInt();
    notice.queued = text(Queued);
    notice.delivered = text(Taken).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return notice;
}

QDateTime parseStampText(const QString& aText) {
    return QDateTime::fromString(aText, QStringLiteral("yyyyMMddHHmmss"));
}

// When a notice claimed at aClaimed is tried again should this send fail; invalid once it has had
// its day.
QDateTime retryAfter(const NoticeMessage& aNotice, const QDateTime& aClaimed) {
    return Notices::NextTry(parseStampText(aNotice.queued), aNotice.attempts + 1, aClaimed);
}

// The outcome stored, unless the notice was withdrawn or changed meanwhile. Its claim at aClaimed
// has set the attempts and the next try already.
SqlText outcomeSql(const NoticeMessage& aNotice, const NoticeSink::Result& aResult,
                   const QDateTime& aClaimed) {
    SqlText sql("Update TB_Notice set NT_DELIVERED = ");
    sql.value(aResult.delivered.join(QLatin1Char(','))) << ", NT_STATE = ";
    if (aResult.outcome == NoticeSink::Outcome::Sent) {
        sql.value(Notices::Sent) << ", NT_ERROR = '', NT_SENTAT = ";
        sql.value(StampText(Clock::now()));
    } else {
        const bool again =
            aResult.outcome == NoticeSink::Outcome::Retry && retryAfter(aNotice, aClaimed).isValid();
        QString reason = aResult.reason.left(400);
        if (aResult.outcome == NoticeSink::Outcome::Retry && !again)
            reason = QStringLiteral("하루 동안 보내지 못했습니다: ") + reason;
        sql.value(again ? Notices::Waiting : Notices::Failed) << ", NT_ERROR = ";
        sql.value(reason);
    }
    sql << " where NT_EVENTID = ";
    sql.value(aNotice.eventId) << " and NT_STATE = ";
    sql.value(Notices::Waiting);
    return sql;
}

} // namespace

NoticeSender::NoticeSender(std::unique_ptr<DbEngine> aEngine, NoticeSettings aSettings)
    : m_engine(std::move(aEngine))
    , m_settings(std::move(aSettings)) {
    auto sinks = std::make_unique<AllSinks>();
    if (!m_settings.command.isEmpty()) sinks->add(std::make_unique<CommandSink>());
    if (!m_settings.webhook.isEmpty()) sinks->add(std::make_unique<WebhookSink>());
    if (!sinks->empty()) m_sink = std::move(sinks);
    theSender = this;
    if (dmDataBase) // the desk's own notices, and on a server those of other desks
        m_stored = QObject::connect(dmDataBase, &TdmDataBase::NoticesStored, [this] { Wake(); });
    m_finished = m_finishing.get_future();
    m_thread = WorkerThread::start([this] {
        run();
        m_finishing.set_value();
    });
}

NoticeSender::~NoticeSender() {
    Stop(-1);
    m_engine.reset();
}

bool NoticeSender::Stop(int aWaitMs) {
    if (theSender == this) theSender = nullptr;
    QObject::disconnect(m_stored);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (!m_thread.joinable()) return true;
    if (aWaitMs >= 0 && m_finished.wait_for(std::chrono::milliseconds(aWaitMs)) != std::future_status::ready)
        return false;
    m_thread.join();
    return true;
}

NoticeSender* NoticeSender::instance() {
    return theSender;
}

void NoticeSender::Wake() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
    }
    m_wake.notify_all();
}

// A failure met again pass after pass is logged once; a server away once for its loss, however
// its passes fail meanwhile (the words of a connection that cannot be made vary), and once for its
// return.
void NoticeSender::log(const QString& aText) {
    if (m_away || aText == m_lastLogged) return;
    m_lastLogged = aText;
    m_away = m_engine->lost();
    WriteLogFile(TdmDataBase::LogFileName(), QStringLiteral("NoticeError(") + aText);
}

void NoticeSender::run() {
    while (!m_stop) {
        try {
            if (!m_open) {
                m_engine->open();
                m_open = true;
            }
            look(Clock::now());
            while (!m_stop && m_sink && m_first && m_first->nextTry <= StampText(Clock::now()))
                sendFirst();
            m_nextDue = m_sink && m_first ? parseStampText(m_first->nextTry) : QDateTime();
            if (m_away) WriteLogFile(TdmDataBase::LogFileName(), QStringLiteral("NoticeConnectionBack()"));
            m_away = false;
            m_lastLogged.clear();
        } catch (const EDatabaseError& e) {
            m_engine->rollbackTransaction();
            log(e.Message + QLatin1Char(')') + e.Statement);
        }
        waitForWork();
    }
}

// Until woken, the next notice falls due, or an outcome kept may be stored or a server away be back
// (a pass then fails at once, connecting only as often as the engine tries again); at most PollMs.
void NoticeSender::waitForWork() {
    qint64 waitMs = m_unstored.empty() && !m_away ? PollMs : StoreAgainMs;
    if (m_nextDue.isValid()) waitMs = qBound<qint64>(StoreAgainMs, Clock::now().msecsTo(m_nextDue), waitMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_woken || m_stop; });
    m_woken = false;
}

// What a pass does before it sends, in one round trip: the outcomes kept are stored, notices
// waiting longer than a day expire (once a minute), the day's unpaid notices are recorded (once a
// day) and the first waiting notice is read.
void NoticeSender::look(const QDateTime& aNow) {
    std::vector<std::vector<SqlText>> groups;
    const bool kept = !m_unstored.empty();
    if (kept) groups.emplace_back(m_unstored.begin(), m_unstored.end());
    const bool expire = !m_lastExpiry.isValid() || m_lastExpiry.secsTo(aNow) >= 60 || aNow < m_lastExpiry;
    if (expire) groups.push_back({expireOldSql(aNow)});
    const bool unpaid = m_settings.unpaidDays > 0 && m_unpaidDone != aNow.date();
    if (unpaid) groups.push_back({Notices::UnpaidSql(m_settings.unpaidDays, aNow)});
    if (m_sink) groups.push_back({Notices::FirstWaitingSql()});
    if (groups.empty()) return;
    std::vector<DbGroupResult> results = runGroups(groups);
    auto result = results.begin();
    const std::optional<EDatabaseError> keptError = kept ? (result++)->error : std::nullopt;
    if (!keptError) m_unstored.clear();
    if (expire && !(result++)->error) m_lastExpiry = aNow;
    if (unpaid && !(result++)->error) m_unpaidDone = aNow.date();
    if (m_sink) readFirst(*result);
    for (const DbGroupResult& ran : results)
        if (ran.error) throw *ran.error;
}

void NoticeSender::readFirst(const DbGroupResult& aLooked) {
    m_first.reset();
    if (aLooked.error || aLooked.rows.back().rowCount == 0) return;
    const DbRows& rows = aLooked.rows.back();
    m_first = Waiting{readDue(rows), QString::fromUtf8(rows.text(NextTry).toByteArray())};
}

// Waiting longer than a day, with no gateway or none that answered: never sent late.
SqlText NoticeSender::expireOldSql(const QDateTime& aNow) {
    SqlText sql("Update TB_Notice set NT_STATE = ");
    sql.value(Notices::Failed) << ", NT_ERROR = '하루가 지나 보내지 않았습니다' where NT_STATE = ";
    sql.value(Notices::Waiting) << " and NT_QUEUED < ";
    sql.value(StampText(aNow.addSecs(-Notices::TryingSeconds)));
    return sql;
}

// Claims the first waiting notice, sends it and stores the outcome: a round trip for the claim and
// one for the outcome. The claim reads the notice's cause again in the same transaction (one whose
// cause is gone is withdrawn instead) and holds only while the notice is as this desk read it, so
// of several desks exactly one sends it; the next waiting notice is read in the same round trip.
// A notice whose outcome cannot be stored yet is not sent twice.
void NoticeSender::sendFirst() {
    const QDateTime now = Clock::now();
    const NoticeMessage notice = m_first->notice;
    std::vector<SqlText> claim;
    const SqlText check = Notices::WithdrawIfCauseGoneSql(notice.eventId, notice.attempts, notice.queued);
    // an id not of this program's making has no cause to read: it goes out
    if (check.valid() && !check.text().isEmpty()) claim.push_back(check);
    const QDateTime retry = retryAfter(notice, now);
    claim.push_back(Notices::ClaimSql(notice.eventId, notice.attempts, notice.queued,
                                      retry.isValid() ? retry : now.addSecs(60)));
    const std::vector<DbGroupResult> claimed = runGroups({claim, {Notices::FirstWaitingSql()}});
    readFirst(claimed.back());
    if (claimed.front().error) throw *claimed.front().error;
    if (claimed.front().rows.back().changed == 0) {
        if (claimed.back().error) throw *claimed.back().error;
        return;
    }
    NoticeSink::Result result{NoticeSink::Outcome::Failed, QStringLiteral("번호 오류")};
    if (!NoticeText::normalisedPhone(notice.phone).isEmpty())
        result = m_sink->send(notice, m_settings, m_stop);
    m_unstored.push_back(outcomeSql(notice, result, now));
    // tried again right after the restart
    if (m_stop && result.outcome != NoticeSink::Outcome::Sent)
        m_unstored.push_back(Notices::NextTrySql(notice.eventId, notice.attempts, now));
    storeKept();
    if (claimed.back().error) throw *claimed.back().error;
}

std::vector<DbGroupResult> NoticeSender::runGroups(const std::vector<std::vector<SqlText>>& aGroups) {
    for (const std::vector<SqlText>& group : aGroups)
        for (const SqlText& sql : group)
            if (!sql.valid()) {
                EDatabaseError error(sql.fault());
                error.Statement = sql.shown();
                throw error;
            }
    return m_engine->runGroups(aGroups, TdmDataBase::StatementTimeoutSeconds);
}

// Outcomes that cannot be stored now (another program holds the file) are kept, in the order
// they came, and stored together before anything else is done; their notices stay claimed meanwhile.
void NoticeSender::storeKept() {
    if (m_unstored.empty()) return;
    const std::vector<DbGroupResult> stored =
        runGroups({std::vector<SqlText>(m_unstored.begin(), m_unstored.end())});
    if (stored.front().error) throw *stored.front().error;
    m_unstored.clear();
}
