/*
 * Finds the PostgreSQL module's entry points by name and turns each into a typed function pointer,
 * so the rest of the program can use the module without linking against it. engine() and
 * notifications() return what those entry points make, owned by the caller, or an empty pointer
 * when an entry is not found. error() passes on the module's own text.
 */
#include "PostgresModule.h"

#include "platform/LoadableModule.h"

namespace PostgresModule {
namespace {

LoadableModule& module() {
    // As a function-local static, the module is loaded on the first call only, and that start-up
    // is thread-safe.
    static LoadableModule postgres("academy-timer-postgres");
    return postgres;
}

template <class Maker> Maker maker(const char* entry) {
    // The cast is only sound while the entry keeps the Maker type, which the entry file's
    // static_asserts check.
    return reinterpret_cast<Maker>(module().resolve(entry));
}

} // namespace

std::unique_ptr<DbEngine> engine(const QString& connectionText) {
    const auto make = maker<MakeEngine>(MakeEngineEntry);
    // An unresolved entry gives an empty pointer instead of a call through null.
    return std::unique_ptr<DbEngine>(make ? make(connectionText) : nullptr);
}

std::unique_ptr<QObject> notifications(const QString& connectionText, const QString& channel,
                                       const QString& ownPayload, std::function<void()> notified,
                                       std::function<void(const QString& reason)> unreachable) {
    const auto make = maker<MakeNotifications>(MakeNotificationsEntry);
    return std::unique_ptr<QObject>(
        make ? make(connectionText, channel, ownPayload, std::move(notified), std::move(unreachable))
             : nullptr);
}

QString error() {
    return module().error();
}

} // namespace PostgresModule
