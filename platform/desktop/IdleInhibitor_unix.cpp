/*
 * Keeps a suspend inhibition on the session bus in step with the owner's wish. setInhibited
 * records the wish and, when nothing is held or pending, ask sends an asynchronous Inhibit to the
 * desktop portal. answered stores the returned request path or cookie, or after a portal error
 * tries GNOME's session manager. At most one call is pending: while m_waiting is set only m_wanted
 * changes, and answered reconciles it afterwards, releasing a grant that is no longer wanted.
 */
#include "IdleInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

// The same bit in both interfaces: keep the machine from suspending. The screen may still blank
// and lock, which a front desk wants.
constexpr uint SuspendFlag = 4;

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString SessionService = QStringLiteral("org.gnome.SessionManager");

QDBusMessage portalInhibit(const QString& reason) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalService, QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
    // Arguments of the portal's Inhibit: an empty parent-window handle, the flags, and an options
    // map with the reason.
    call << QString() << SuspendFlag << QVariantMap{{QStringLiteral("reason"), reason}};
    return call;
}

QDBusMessage portalRelease(const QDBusObjectPath& request) {
    return QDBusMessage::createMethodCall(PortalService, request.path(),
                                          QStringLiteral("org.freedesktop.portal.Request"),
                                          QStringLiteral("Close"));
}

QDBusMessage sessionCall(const QString& method) {
    return QDBusMessage::createMethodCall(SessionService, QStringLiteral("/org/gnome/SessionManager"),
                                          QStringLiteral("org.gnome.SessionManager"), method);
}

QDBusMessage sessionInhibit(const QString& reason) {
    QDBusMessage call = sessionCall(QStringLiteral("Inhibit"));
    // GNOME's Inhibit takes an application id, a toplevel window id (0 for none), the reason and
    // the flags, and answers with a cookie that Uninhibit takes back.
    call << QCoreApplication::applicationName() << uint(0) << reason << SuspendFlag;
    return call;
}

QDBusMessage sessionRelease(uint cookie) {
    QDBusMessage call = sessionCall(QStringLiteral("Uninhibit"));
    call << cookie;
    return call;
}

} // namespace

IdleInhibitor::IdleInhibitor(const QString& reason, QObject* parent)
    : QObject(parent)
    , m_reason(reason) {}

IdleInhibitor::~IdleInhibitor() {
    if (m_holder != Service::None) release();
}

void IdleInhibitor::setInhibited(bool inhibited) {
    m_wanted = inhibited;
    if (m_waiting) return; // the answer settles it
    if (inhibited && m_holder == Service::None) ask(Service::Portal);
    if (!inhibited && m_holder != Service::None) release();
}

QString IdleInhibitor::holder() const {
    switch (m_holder) {
    case Service::Portal:
        return PortalService;
    case Service::SessionManager:
        return SessionService;
    case Service::None:
        break;
    }
    return QString();
}

// Asynchronous: a portal that is still being started must not freeze the window.
void IdleInhibitor::ask(Service service) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus nothing is sent and m_waiting stays false, so the next
    // setInhibited(true) tries again.
    if (!bus.isConnected()) return;
    const QDBusMessage call = service == Service::Portal ? portalInhibit(m_reason) : sessionInhibit(m_reason);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    m_waiting = true;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, service](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                answered(*done, service);
            });
}

void IdleInhibitor::answered(const QDBusPendingCall& reply, Service service) {
    m_waiting = false;
    if (reply.isError()) {
        // A failing session manager ends the attempt with nothing held.
        if (service == Service::Portal && m_wanted) ask(Service::SessionManager);
        return;
    }
    m_holder = service;
    if (service == Service::Portal)
        m_portalRequest = QDBusPendingReply<QDBusObjectPath>(reply).value();
    else
        m_sessionCookie = QDBusPendingReply<uint>(reply).value();
    // The wish was withdrawn while the answer was on its way, so the grant goes back at once.
    if (!m_wanted) release();
}

void IdleInhibitor::release() {
    const QDBusMessage call =
        m_holder == Service::Portal ? portalRelease(m_portalRequest) : sessionRelease(m_sessionCookie);
    // Sent without waiting for a reply, so neither the destructor nor setInhibited(false) blocks.
    QDBusConnection::sessionBus().send(call);
    m_holder = Service::None;
}
