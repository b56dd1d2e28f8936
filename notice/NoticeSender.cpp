#include "NoticeSender.h"

#include "data/Notices.h"
#include "data/uDataBase.h"
#include "data/uFunction.h"
#include "db/DbEngine.h"
#include "notice/NoticeSink.h"
#include "platform/Clock.h"

namespace {

NoticeSender* theSender = nullptr;

// Columns of a due notice, in the order the statement names them.
enum DueColumn { EventId, Kind, Occurred, StudentSeq, Name, Phone, Month, Amount, Attempts, Queued, Taken };

SqlText dueSql(const QDateTime& aNow, bool bServer) {
    SqlText sql("select NT_EVENTID, NT_KIND, NT_OCCURRED, PS_SEQ, NT_NAME, NT_PHONE, NT_MONTH, NT_AMOUNT,"
                " NT_ATTEMPTS, NT_QUEUED, NT_DELIVERED from TB_Notice where NT_STATE = ");
    sql.value(Notices::Waiting) << " and NT_NEXTTRY <= ";
    sql.value(StampText(aNow)) << " order by NT_NEXTTRY, NT_EVENTID limit 1";
    if (bServer) sql << " for update skip locked";
    return sql;
}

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
    m_thread = std::thread([this] {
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

// A server away fails every pass the same way: the log says it once.
void NoticeSender::log(const QString& aText) {
    if (aText == m_lastLogged) return;
    m_lastLogged = aText;
    WriteLogFile(TdmDataBase::LogFileName(), QStringLiteral("NoticeError(") + aText);
}

void NoticeSender::run() {
    QDateTime lastExpiry;
    while (!m_stop) {
        try {
            if (!m_open) {
                m_engine->open();
                m_open = true;
            }
            const QDateTime now = Clock::now();
            if (!lastExpiry.isValid() || lastExpiry.secsTo(now) >= 60 || now < lastExpiry) {
                expireOld(now);
                lastExpiry = now;
            }
            storeKept();
            recordUnpaid(now);
            while (!m_stop && m_sink && sendOne()) {
            }
            m_nextDue = m_sink ? nextDue() : QDateTime();
            m_lastLogged.clear();
        } catch (const EDatabaseError& e) {
            m_engine->rollbackTransaction();
            log(e.Message + QLatin1Char(')') + e.Statement);
        }
        waitForWork();
    }
}

// Until woken, the next notice falls due or an outcome kept may be stored; at most PollMs.
void NoticeSender::waitForWork() {
    qint64 waitMs = m_unstored.empty() ? PollMs : StoreAgainMs;
    if (m_nextDue.isValid()) waitMs = qBound<qint64>(StoreAgainMs, Clock::now().msecsTo(m_nextDue), waitMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_woken || m_stop; });
    m_woken = false;
}

QDateTime NoticeSender::nextDue() {
    DbRows rows;
    m_engine->query(Notices::NextDueSql(), rows);
    if (rows.rowCount == 0 || rows.isNull(0)) return {};
    return parseStampText(QString::fromUtf8(rows.text(0).toByteArray()));
}

void NoticeSender::recordUnpaid(const QDateTime& aNow) {
    if (m_settings.unpaidDays <= 0 || m_unpaidDone == aNow.date()) return;
    const SqlText sql = Notices::UnpaidSql(m_settings.unpaidDays, aNow);
    m_engine->beginTransaction();
    m_engine->execute(sql, TdmDataBase::StatementTimeoutSeconds);
    m_engine->commitTransaction();
    m_unpaidDone = aNow.date();
}

// Waiting longer than a day, with no gateway or none that answered: never sent late.
void NoticeSender::expireOld(const QDateTime& aNow) {
    SqlText sql("Update TB_Notice set NT_STATE = ");
    sql.value(Notices::Failed) << ", NT_ERROR = '하루가 지나 보내지 않았습니다' where NT_STATE = ";
    sql.value(Notices::Waiting) << " and NT_QUEUED < ";
    sql.value(StampText(aNow.addSecs(-Notices::TryingSeconds)));
    m_engine->execute(sql, TdmDataBase::StatementTimeoutSeconds);
}

// Takes the first due notice, sends it and stores the outcome; false when none is due. The notice
// is read again and claimed in one transaction before it goes out: one whose cause is gone is
// withdrawn instead, and one whose outcome cannot be stored yet is not sent twice.
bool NoticeSender::sendOne() {
    const QDateTime now = Clock::now();
    const bool server = m_engine->isServer();
    if (server) m_engine->beginTransaction(); // the row stays locked until it is claimed
    DbRows rows;
    m_engine->query(dueSql(now, server), rows);
    if (rows.rowCount == 0) {
        if (server) m_engine->commitTransaction();
        return false;
    }
    const NoticeMessage notice = readDue(rows);
    if (!server) m_engine->beginTransaction();
    const bool claimed = claim(notice, now);
    m_engine->commitTransaction();
    if (!claimed) return true;
    NoticeSink::Result result{NoticeSink::Outcome::Failed, QStringLiteral("번호 오류")};
    if (!NoticeText::normalisedPhone(notice.phone).isEmpty())
        result = m_sink->send(notice, m_settings, m_stop);
    store(outcomeSql(notice, result, now));
    if (!m_stop || result.outcome == NoticeSink::Outcome::Sent) return true;
    store(Notices::NextTrySql(notice.eventId, notice.attempts, now)); // tried again right after the restart
    return false;
}

bool NoticeSender::claim(const NoticeMessage& aNotice, const QDateTime& aNow) {
    const SqlText check = Notices::WithdrawIfCauseGoneSql(aNotice.eventId);
    // an id not of this program's making has no cause to read: it goes out
    if (check.valid() && !check.text().isEmpty()) execute(check);
    const QDateTime retry = retryAfter(aNotice, aNow);
    return execute(Notices::NextTrySql(aNotice.eventId, aNotice.attempts + 1,
                                       retry.isValid() ? retry : aNow.addSecs(60))) > 0;
}

int NoticeSender::execute(const SqlText& aSql) {
    if (!aSql.valid()) {
        EDatabaseError error(aSql.fault());
        error.Statement = aSql.shown();
        throw error;
    }
    return m_engine->execute(aSql, TdmDataBase::StatementTimeoutSeconds);
}

// An outcome that cannot be stored now (another program holds the file) is kept and stored before
// anything else is done; its notice stays claimed meanwhile.
void NoticeSender::store(const SqlText& aSql) {
    m_unstored.push_back(aSql);
    storeKept();
}

void NoticeSender::storeKept() {
    while (!m_unstored.empty()) {
        execute(m_unstored.front());
        m_unstored.pop_front();
    }
}
