/*
 * Drives IdleInhibitor, and the main window that owns one, against a dbus-daemon the test starts
 * itself. On that daemon, StandIn subclasses play the portal's and GNOME session manager's inhibit
 * interfaces and append each call they receive to a shared Services log, which the tests compare
 * with the calls they expect. The inhibitor uses the session bus, while the services sit on a
 * second named connection to the same daemon, so initTestCase must run first. Each test declares
 * Services before the inhibitor or window, so the services outlive it and can log its release.
 */
#include "MainWindowWorld.h"

#include "app/uMain.h"
#include "app/uMessage.h"
#include "desktop/IdleInhibitor.h"
#include "dialogs/MessageBoxes.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// What the desktop would do is played by stand-ins on a private session bus: the portal's and
// GNOME's session manager's inhibit interfaces, each recording the calls it gets.

namespace {

const QString PortalName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString SessionName = QStringLiteral("org.gnome.SessionManager");
const QString Reason = QStringLiteral("수업 중");

// Returns the connection initTestCase opened under this name; before that it is not connected.
QDBusConnection standInBus() {
    return QDBusConnection(QStringLiteral("stand-in"));
}

// A dbus-daemon of the test's own, with no services to start on demand.
class PrivateBus {
public:
    // Runs dbus-daemon in the foreground with a config that listens in the temporary directory and
    // allows every send, receive and ownership. The address printed on standard output is the
    // first line, waited for up to 10 s and trimmed. A config that cannot be written, a failed
    // start, no output in time or an empty line all give false.
    bool start() {
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(
            QStringLiteral(
                "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                "<allow own=\"*\"/></policy></busconfig>")
                .arg(m_dir.path())
                .toUtf8());
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000)) return false;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }
    // Stops the daemon before the members go, so the directory holding its socket is removed only
    // after the process has exited.
    ~PrivateBus() {
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

// One service on the stand-in connection: owns its bus name while it lives. It can hold its
// answers back (a service still starting) or refuse (a portal without an inhibit backend). It has
// a meta-object of its own so the bus finds the context of a call.
class StandIn : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    // Answer replies at once, HoldBack keeps the call until answerHeld, and Refuse replies with a
    // NotSupported error.
    enum Mode { Answer, HoldBack, Refuse };

    StandIn(const QString& name, const QString& path, QStringList& log)
        : m_name(name)
        , m_path(path)
        , m_log(log) {
        // The object is exported before the name is claimed, so a caller that sees the name owned
        // can reach the path; the destructor undoes both in reverse order.
        standInBus().registerObject(path, this, QDBusConnection::ExportAllSlots);
        standInBus().registerService(name);
    }
    ~StandIn() override {
        standInBus().unregisterService(m_name);
        standInBus().unregisterObject(m_path);
    }
    void setMode(Mode mode) { m_mode = mode; }
    bool holdsAnswer() const { return !m_held.isEmpty(); }
    // Sends the answers held back.
    void answerHeld() {
        // std::exchange empties m_held first, so each held call gets one reply, in arrival order,
        // and answer() runs once per call.
        for (const QDBusMessage& call : std::exchange(m_held, {}))
            standInBus().send(call.createReply(answer()));
    }

protected:
    // Records the call; false when the answer is not to be given now.
    bool take(const QString& call) {
        // Must be called from inside a slot, since message() and the QDBusContext replies refer to
        // the current call only then. After sendErrorReply or setDelayedReply, Qt does not send
        // the slot's return value; held messages are kept for answerHeld.
        m_log << call;
        if (m_mode == Refuse) sendErrorReply(QDBusError::NotSupported, QStringLiteral("no backend"));
        if (m_mode != HoldBack) return m_mode == Answer;
        setDelayedReply(true);
        m_held << message();
        return false;
    }
    virtual QVariant answer() = 0;

    QString m_name;
    QString m_path;
    // Refers to the log owned by Services, which must outlive this object.
    QStringList& m_log;
    Mode m_mode = Answer;
    QList<QDBusMessage> m_held;
};

// The portal's request object: closing it ends the inhibition.
class PortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    PortalRequest(const QString& path, QStringList& log)
        : m_path(path)
        , m_log(log) {}
public Q_SLOTS:
    // Only records the close; the object stays registered until PortalStandIn is destroyed.
    void Close() { m_log << QStringLiteral("portal Close ") + m_path; }

private:
    QString m_path;
    QStringList& m_log;
};

class PortalStandIn : public StandIn {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    explicit PortalStandIn(QStringList& log)
        : StandIn(PortalName, QStringLiteral("/org/freedesktop/portal/desktop"), log) {}
    ~PortalStandIn() override {
        // Unregisters each request before m_requests deletes it, so the bus is not left pointing
        // at a freed object.
        for (const QString& path : m_requestPaths)
            standInBus().unregisterObject(path);
    }

public Q_SLOTS:
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options) {
        const bool now = take(QStringLiteral("portal Inhibit '%1' %2 %3")
                                  .arg(window)
                                  .arg(flags)
                                  .arg(options.value(QStringLiteral("reason")).toString()));
        // When the call was held or refused, this empty path is never sent.
        return now ? qvariant_cast<QDBusObjectPath>(answer()) : QDBusObjectPath();
    }

protected:
    QVariant answer() override {
        const QString path =
            QStringLiteral("/org/freedesktop/portal/desktop/request/1_%1/t%2")
                .arg(standInBus().baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_')))
                .arg(m_requestPaths.size() + 1);
        m_requests.push_back(std::make_unique<PortalRequest>(path, m_log));
        standInBus().registerObject(path, m_requests.back().get(), QDBusConnection::ExportAllSlots);
        m_requestPaths << path;
        return QVariant::fromValue(QDBusObjectPath(path));
    }

private:
    QStringList m_requestPaths;
    std::vector<std::unique_ptr<PortalRequest>> m_requests;
};

class SessionManagerStandIn : public StandIn {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public:
    explicit SessionManagerStandIn(QStringList& log)
        : StandIn(SessionName, QStringLiteral("/org/gnome/SessionManager"), log) {}

public Q_SLOTS:
    uint Inhibit(const QString& appId, uint toplevelXid, const QString& reason, uint flags) {
        const bool now = take(
            QStringLiteral("session Inhibit %1 %2 %3 %4").arg(appId).arg(toplevelXid).arg(reason).arg(flags));
        return now ? answer().toUInt() : 0;
    }
    void Uninhibit(uint cookie) { m_log << QStringLiteral("session Uninhibit %1").arg(cookie); }

protected:
    // Pre-increments from 40, so the first cookie is 41, the value in every expected "session
    // Uninhibit 41".
    QVariant answer() override { return ++m_cookie; }

private:
    uint m_cookie = 40;
};

// Which stand-ins a case puts on the bus, and how the portal behaves.
enum Desktop { PortalOnly, SessionManagerOnly, Both, RefusingPortalAndSessionManager };

struct Services {
    // Declared first, so it is built before and destroyed after the services that hold a reference
    // to it.
    QStringList log;
    std::unique_ptr<PortalStandIn> portal;
    std::unique_ptr<SessionManagerStandIn> session;

    explicit Services(Desktop desktop) {
        // Both and RefusingPortalAndSessionManager put both services on the bus; the latter's
        // portal answers every Inhibit with an error.
        if (desktop != SessionManagerOnly) portal = std::make_unique<PortalStandIn>(log);
        if (desktop != PortalOnly) session = std::make_unique<SessionManagerStandIn>(log);
        if (desktop == RefusingPortalAndSessionManager) portal->setMode(StandIn::Refuse);
    }
    // Counts Inhibit calls to either service; the surrounding spaces keep "Uninhibit" entries out.
    int inhibits() const { return log.filter(QStringLiteral(" Inhibit ")).size(); }
};

// The path of the portal's first request (count one in PortalStandIn::answer), so callers assume a
// single request.
QString portalRequestPath() {
    return QStringLiteral("/org/freedesktop/portal/desktop/request/1_%1/t1")
        .arg(standInBus().baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_')));
}

// The main window with its ticks driven by the test.
struct TimerWindow : MainWindowWorld {
    explicit TimerWindow(const QStringList& setup = {})
        : MainWindowWorld(setup) {
        // Stops the window's own ticks, so each test moves time and fires ticks itself.
        stopTicks();
    }
    ~TimerWindow() {
        form.reset();
        delete fmMessage.data();
    }
    // No sound file: the alarm cycle raises the window and removes the timer without playing.
    void ringDueTimers() {
        // soundTimer1 is stopped before and after its handler is called directly, so the handler
        // runs once here and does not fire again later.
        form->AlarmTimerTimer();
        form->soundTimer1->stop();
        form->soundTimer1Timer();
        form->soundTimer1->stop();
    }
};

} // namespace

// Lets Desktop serve as a QTest data column read by QFETCH.
Q_DECLARE_METATYPE(Desktop)

class TestInhibit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void inhibitAndRelease_data();
    void inhibitAndRelease();
    void noServiceIsFine();
    void answerAfterTheWishChanged_data();
    void answerAfterTheWishChanged();
    void destructionReleases();
    void firstTimerInhibitsLastReleases();
    void endedTimerReleases();
    void restartWithRunningTimerInhibits();
    void exitReleases();

private:
    PrivateBus m_bus;
};

void TestInhibit::initTestCase() {
    QVERIFY2(m_bus.start(), "dbus-daemon starts (package dbus-daemon)");
    // Before anything in the process touches the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    // The services register their names on this second connection, so they share the session bus's
    // daemon under another unique name.
    QVERIFY(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("stand-in")).isConnected());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QCOMPARE(QDBusConnection::sessionBus().interface()->serviceOwner(standInBus().baseService()).value(),
             standInBus().baseService());
}

void TestInhibit::inhibitAndRelease_data() {
    QTest::addColumn<Desktop>("desktop");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QStringList>("calls");
    // Each list is the whole expected log in order and ends in exactly one release;
    // inhibitAndRelease counts Inhibit calls by relying on that.
    const QString portalInhibit = QStringLiteral("portal Inhibit '' 4 ") + Reason;
    const QString sessionInhibit = QStringLiteral("session Inhibit tst_inhibit 0 %1 4").arg(Reason);
    const QString portalClose = QStringLiteral("portal Close ") + portalRequestPath();
    QTest::newRow("portal") << PortalOnly << PortalName << QStringList{portalInhibit, portalClose};
    QTest::newRow("session manager") << SessionManagerOnly << SessionName
                                     << QStringList{sessionInhibit, "session Uninhibit 41"};
    // With both present only the portal is asked, and the session manager receives nothing.
    QTest::newRow("both: the portal") << Both << PortalName << QStringList{portalInhibit, portalClose};
    // The refused portal call stays in the log, followed by the fallback to the session manager,
    // which holds and is released.
    QTest::newRow("refusing portal: the session manager")
        << RefusingPortalAndSessionManager << SessionName
        << QStringList{portalInhibit, sessionInhibit, "session Uninhibit 41"};
}

void TestInhibit::inhibitAndRelease() {
    QFETCH(Desktop, desktop);
    QFETCH(QString, holder);
    QFETCH(QStringList, calls);
    Services services(desktop);
    IdleInhibitor inhibitor(Reason);

    inhibitor.setInhibited(true);
    // holder() is set only once a reply arrives, hence the polling comparison.
    QTRY_COMPARE(inhibitor.holder(), holder);
    QVERIFY(!inhibitor.isWaiting());
    // Asking again for the state already held must send nothing; the 50 ms wait gives a stray call
    // time to arrive.
    inhibitor.setInhibited(true);
    QTest::qWait(50);
    // Inhibit calls are the list size minus one: 1 for the portal rows, 2 when the refused portal
    // call precedes the session manager's.
    QCOMPARE(services.inhibits(), calls.size() - 1);

    inhibitor.setInhibited(false);
    // Release clears holder at once; the Close or Uninhibit reaches the log later.
    QCOMPARE(inhibitor.holder(), QString());
    QTRY_COMPARE(services.log, calls);
    inhibitor.setInhibited(false);
    QTest::qWait(50);
    QCOMPARE(services.log, calls);
}

void TestInhibit::noServiceIsFine() {
    IdleInhibitor inhibitor(Reason);
    inhibitor.setInhibited(true);
    // With no service on the bus, the request still starts out waiting, then ends with no holder.
    QVERIFY(inhibitor.isWaiting());
    QTRY_VERIFY(!inhibitor.isWaiting());
    QCOMPARE(inhibitor.holder(), QString());
    inhibitor.setInhibited(false);
    QVERIFY(!inhibitor.isWaiting());

    // A desktop that comes up later is asked the next time.
    Services services(SessionManagerOnly);
    // Services are looked for again on each request, so the one registered late is found; its
    // Inhibit and Uninhibit make two entries.
    inhibitor.setInhibited(true);
    QTRY_COMPARE(inhibitor.holder(), SessionName);
    inhibitor.setInhibited(false);
    QTRY_COMPARE(services.log.size(), 2);
}

// A portal still starting answers late; whatever was wished meanwhile holds once it answers.
void TestInhibit::answerAfterTheWishChanged_data() {
    QTest::addColumn<QList<bool>>("wishes");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("closed");
    QTest::newRow("released") << QList<bool>{false} << QString() << true;
    // Wanting inhibition again while the answer is pending keeps the first request: no second
    // Inhibit and no Close.
    QTest::newRow("released and wanted again") << QList<bool>{false, true} << PortalName << false;
}

void TestInhibit::answerAfterTheWishChanged() {
    QFETCH(QList<bool>, wishes);
    QFETCH(QString, holder);
    QFETCH(bool, closed);
    Services services(PortalOnly);
    services.portal->setMode(StandIn::HoldBack);
    IdleInhibitor inhibitor(Reason);
    inhibitor.setInhibited(true);
    // Waits until the portal holds the call, so the wishes below are made while its answer is
    // outstanding.
    QTRY_VERIFY(services.portal->holdsAnswer());
    for (bool wish : wishes)
        inhibitor.setInhibited(wish);
    QVERIFY(inhibitor.isWaiting());

    services.portal->answerHeld();
    QTRY_VERIFY(!inhibitor.isWaiting());
    QCOMPARE(inhibitor.holder(), holder);
    const QString close = QStringLiteral("portal Close ") + portalRequestPath();
    if (closed) QTRY_COMPARE(services.log.count(close), 1);
    // The exact count after the wait catches a second Close, or a Close in the row that keeps the
    // inhibition.
    QTest::qWait(50);
    QCOMPARE(services.log.count(close), closed ? 1 : 0);
    QCOMPARE(services.inhibits(), 1);
    inhibitor.setInhibited(false);
    // In either row the one request ends up closed exactly once.
    QTRY_COMPARE(services.log.count(close), 1);
}

void TestInhibit::destructionReleases() {
    Services services(SessionManagerOnly);
    {
        // Scoped so the destructor runs while services exist; destruction alone must send
        // Uninhibit 41.
        IdleInhibitor inhibitor(Reason);
        inhibitor.setInhibited(true);
        QTRY_COMPARE(inhibitor.holder(), SessionName);
    }
    QTRY_COMPARE(services.log.last(), QStringLiteral("session Uninhibit 41"));
}

void TestInhibit::firstTimerInhibitsLastReleases() {
    Services services(PortalOnly);
    TimerWindow w;
    QTest::qWait(50);
    QCOMPARE(services.log, QStringList());

    w.setTimer("김민수", "60");
    QTRY_COMPARE(services.inhibits(), 1);
    // The window passes its own reason text, not this file's Reason.
    QCOMPARE(services.log.first(), "portal Inhibit '' 4 수업 타이머 작동 중");
    w.setTimer("이영희", "30");
    MessageBoxes::queueAnswer(true);
    w.form->sg_listButtonClick(4, 1);
    QCOMPARE(w.form->Timers().size(), size_t(1));
    QTest::qWait(50);
    // Removing one of two timers keeps the single Inhibit in place.
    QCOMPARE(services.log.size(), 1);

    MessageBoxes::queueAnswer(true);
    w.form->sg_listButtonClick(4, 1);
    QVERIFY(w.form->Timers().empty());
    QTRY_COMPARE(services.log.size(), 2);
    QCOMPARE(services.log.last(), "portal Close " + portalRequestPath());
}

void TestInhibit::endedTimerReleases() {
    Services services(SessionManagerOnly);
    TimerWindow w;
    w.setTimer("김민수", "1");
    w.setTimer("이영희", "2");
    // Two running timers still make a single Inhibit.
    QTRY_COMPARE(services.inhibits(), 1);

    // After 60 seconds only the first timer is due, so the inhibition stays.
    w.world.addSeconds(60);
    w.ringDueTimers();
    QCOMPARE(w.form->Timers().size(), size_t(1));
    QTest::qWait(50);
    QCOMPARE(services.log.size(), 1);

    w.world.addSeconds(60);
    w.ringDueTimers();
    QVERIFY(w.form->Timers().empty());
    QTRY_COMPARE(services.log.last(), QStringLiteral("session Uninhibit 41"));
}

void TestInhibit::restartWithRunningTimerInhibits() {
    Services services(SessionManagerOnly);
    // A timer row already in TB_TimerEvent is loaded at start, and that alone must inhibit,
    // without setTimer.
    TimerWindow w({"insert into TB_TimerEvent values('20240310', 1, '김민수', '20240310085000', "
                   "'20240310095000', 1)"});
    QCOMPARE(w.form->Timers().size(), size_t(1));
    QTRY_COMPARE(services.inhibits(), 1);
}

void TestInhibit::exitReleases() {
    Services services(SessionManagerOnly);
    TimerWindow w;
    w.setTimer("김민수", "60");
    QTRY_COMPARE(services.inhibits(), 1);
    // Quitting from the tray releases the inhibition, yet the stored timer keeps TE_ENABLE at 1.
    w.form->mn_trayCloseClick();
    QTRY_COMPARE(services.log.last(), QStringLiteral("session Uninhibit 41"));
    QCOMPARE(w.world.rows("select TE_ENABLE from TB_TimerEvent"), QStringList{"1"});
}

QTEST_MAIN(TestInhibit)
#include "tst_inhibit.moc"
