#include "uAlarmTicks.h"

#include <QTimer>

namespace {
constexpr int TickMs = 1000;
constexpr int BehindCountdownMs = 1;
} // namespace

TAlarmTicks::TAlarmTicks(QTimer* aCountdown, QTimer* aAlarmTick)
    : m_countdown(aCountdown)
    , m_alarmTick(aAlarmTick) {
    m_countdown->setInterval(TickMs);
    m_alarmTick->setInterval(TickMs);
}

void TAlarmTicks::Start() {
    m_countdown->start(TickMs);
    RearmAlarmTick();
}

void TAlarmTicks::AlarmDue() {
    if (!m_alarmTick->isActive()) m_alarmTick->start(0);
}

void TAlarmTicks::RearmAlarmTick() {
    // A timer's interval counts from its start, and each tick restarts its timer when it ends, so
    // the two would drift apart; the alarm tick is therefore set by the countdown's next pass.
    const int countdownIn = m_countdown->isActive() ? m_countdown->remainingTime() : -1;
    m_alarmTick->start(countdownIn >= 0 ? countdownIn + BehindCountdownMs : TickMs);
}
