#pragma once

#include <QObject>
#include <QString>
#ifndef Q_OS_WIN
#include <QDBusObjectPath>
class QDBusPendingCall;
#endif

// Asks the desktop not to suspend on idle for as long as the owner wants it: on Linux through the
// desktop portal, or GNOME's session manager when no portal answers (a desktop with neither leaves
// the request unanswered and nothing fails; the bus drops the request if the program dies); on
// Windows through the thread's execution state, which the system drops with the program.
class IdleInhibitor : public QObject {
    Q_OBJECT
public:
    explicit IdleInhibitor(const QString& reason, QObject* parent = nullptr);
    ~IdleInhibitor() override;

    void setInhibited(bool inhibited);
    // The bus name of the service holding the request; empty while none does.
    QString holder() const;
    // A request is on its way and its answer not yet in.
    bool isWaiting() const { return m_waiting; }

private:
    bool m_waiting = false;
#ifdef Q_OS_WIN
    bool m_held = false;
#else
    enum class Service { None, Portal, SessionManager };

    void ask(Service service);
    void answered(const QDBusPendingCall& reply, Service service);
    void release();

    QString m_reason;
    bool m_wanted = false;
    Service m_holder = Service::None;
    QDBusObjectPath m_portalRequest;
    uint m_sessionCookie = 0;
#endif
};
