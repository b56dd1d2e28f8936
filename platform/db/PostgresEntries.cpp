// The PostgreSQL module's entry points (see PostgresModule.h).
#include "db/PostgresEngine.h"
#include "db/PostgresModule.h"
#include "db/ServerNotifications.h"

#include <type_traits>

// extern "C" keeps the name unmangled, so the loader can find it by this exact text. The caller
// owns the engine returned.
extern "C" Q_DECL_EXPORT DbEngine* academy_make_postgres_engine(const QString& connectionText) {
    return new PostgresEngine(connectionText);
}

extern "C" Q_DECL_EXPORT QObject*
academy_make_server_notifications(const QString& connectionText, const QString& channel,
                                  const QString& ownPayload, std::function<void()> notified,
                                  std::function<void(const QString&)> unreachable) {
    auto* notifications = new ServerNotifications(connectionText, channel, ownPayload);
    // Because the notifications object is the context, each callback runs on that object's thread
    // and is dropped when the object is deleted.
    QObject::connect(notifications, &ServerNotifications::Notified, notifications, std::move(notified));
    QObject::connect(notifications, &ServerNotifications::Unreachable, notifications, std::move(unreachable));
    return notifications;
}

// The loader casts each entry to these pointer types. A changed signature therefore fails to build
// here instead of being called with the wrong arguments.
static_assert(std::is_same_v<decltype(&academy_make_postgres_engine), PostgresModule::MakeEngine>);
static_assert(
    std::is_same_v<decltype(&academy_make_server_notifications), PostgresModule::MakeNotifications>);
