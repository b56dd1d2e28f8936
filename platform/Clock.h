#pragma once

#include <QDateTime>
#include <functional>

// Every reading of "now" in the program goes through here, so tests can stand on any day.
namespace Clock {

QDateTime now();
QDate today();

using Source = std::function<QDateTime()>;
// An empty source restores the system clock.
void setSource(Source source);

// Without TZ, the C library reads /etc/localtime's status again for every local time it converts
// (thousands a second for a long list or many timers). Naming that same zone in TZ, before the
// first conversion, lets it keep what it read; a zone the system changes later is seen at the
// next start. An explicit TZ is left as it is.
void settleLocalZone();

} // namespace Clock
