#pragma once

#include "db/DbEngine.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// The PostgreSQL engine and its notifications, from the PostgreSQL module: libpq and the libraries
// it brings (TLS, Kerberos, LDAP) are loaded only when a server is configured. Each maker returns
// null when the module cannot be loaded, and error() then says why.
namespace PostgresModule {

std::unique_ptr<DbEngine> engine(const QString& connectionText);
// Listens on a notification channel (see ServerNotifications); notified and unreachable run on the
// caller's thread. Notices whose payload is ownPayload (this desk's own) are left out.
std::unique_ptr<QObject> notifications(const QString& connectionText, const QString& channel,
                                       const QString& ownPayload, std::function<void()> notified,
                                       std::function<void(const QString& reason)> unreachable);
QString error();

// The module's entry points.
using MakeEngine = DbEngine* (*)(const QString& connectionText);
using MakeNotifications = QObject* (*)(const QString& connectionText, const QString& channel,
                                       const QString& ownPayload, std::function<void()> notified,
                                       std::function<void(const QString& reason)> unreachable);
constexpr const char* MakeEngineEntry = "academy_make_postgres_engine";
constexpr const char* MakeNotificationsEntry = "academy_make_server_notifications";

} // namespace PostgresModule
