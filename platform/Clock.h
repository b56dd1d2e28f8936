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

} // namespace Clock
