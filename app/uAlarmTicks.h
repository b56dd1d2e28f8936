#pragma once

class QTimer;

// The two one-second timers of the main window: the countdown pass (AlarmTimer) and the alarm tick
// (soundTimer1). The alarm tick is kept a moment behind each countdown pass, so a timer the pass
// finds due gets its alarm in the same second, not a tick later.
class TAlarmTicks {
public:
    TAlarmTicks(QTimer* aCountdown, QTimer* aAlarmTick);

    // Both switched on, the alarm tick behind the countdown.
    void Start();
    // The countdown found a timer due. A running alarm tick is left as it is (switching it on
    // again would restart its second); within a running alarm tick (which is off meanwhile) a
    // nested one comes at once.
    void AlarmDue();
    // The end of an alarm tick: the next one comes right after the next countdown pass.
    void RearmAlarmTick();

private:
    QTimer* m_countdown;
    QTimer* m_alarmTick;
};
