#include "Clock.h"

namespace {
Clock::Source& source() {
    static Clock::Source current;
    return current;
}
} // namespace

namespace Clock {

QDateTime now() {
    return source() ? source()() : QDateTime::currentDateTime();
}

QDate today() {
    return now().date();
}

void setSource(Source newSource) {
    source() = std::move(newSource);
}

void settleLocalZone() {
    if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
}

} // namespace Clock
