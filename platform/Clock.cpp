#include "Clock.h"

#include <mutex>

namespace {
Clock::Source& source() {
    static Clock::Source current;
    return current;
}

// The notice sender reads the time on a thread of its own.
std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}
} // namespace

namespace Clock {

QDateTime now() {
    const std::lock_guard<std::mutex> lock(sourceMutex());
    return source() ? source()() : QDateTime::currentDateTime();
}

QDate today() {
    return now().date();
}

void setSource(Source newSource) {
    const std::lock_guard<std::mutex> lock(sourceMutex());
    source() = std::move(newSource);
}

void settleLocalZone() {
    if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
}

} // namespace Clock
