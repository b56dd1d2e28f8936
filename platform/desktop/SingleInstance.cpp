#include "SingleInstance.h"

#include "desktop/ShowChannel.h"
#include "dialogs/MessageBoxes.h"

#include <QDir>
#include <QSysInfo>
#include <QThread>
#include <QtDebug>

namespace {
// A copy starting this instant writes and locks its file within this time.
constexpr int UnconfirmedLockWaitMs = 1000;
} // namespace

SingleInstance::SingleInstance(const QString& dataDir, QObject* parent)
    : QObject(parent)
    , m_lock(dataDir + QLatin1String("/.Timer.lock"))
    , m_socketPath(ShowChannel::nameFor(dataDir)) {
    m_lock.setStaleLockTime(0); // a lock left by a dead process is taken over at once
}

SingleInstance::~SingleInstance() = default;

// A lock file that names a running process of this machine is held; one that is empty, unreadable
// or from another machine (a folder copied over, a write cut short by a power failure) is held only
// while a copy answers on the socket.
bool SingleInstance::holderConfirmed() {
    qint64 pid = 0;
    QString host, application;
    if (m_lock.getLockInfo(&pid, &host, &application) &&
        (host.isEmpty() || host == QSysInfo::machineHostName()))
        return true; // a dead process's lock Qt takes over itself
    return ShowChannel::answers(m_socketPath);
}

bool SingleInstance::lock() {
    m_lockProblem.clear();
    // A folder that cannot hold a lock file (read-only) runs without the guard.
    if (m_lock.tryLock(0) || m_lock.error() != QLockFile::LockFailedError) return true;
    if (holderConfirmed()) return false;
    QThread::msleep(UnconfirmedLockWaitMs);
    if (holderConfirmed()) return false;
    if (m_lock.removeStaleLockFile() && m_lock.tryLock(0)) return true;
    m_lockProblem = QStringLiteral("실행 중인 프로그램이 없는데 잠금 파일을 치울 수 없습니다.\n%1\n\n"
                                   "프로그램이 실행 중이 아니면 이 파일을 지운 뒤 다시 실행하십시오.")
                        .arg(QDir::toNativeSeparators(m_lock.fileName()));
    qWarning().noquote() << m_lockProblem;
    return false;
}

bool SingleInstance::claim() {
    if (!lock()) {
        if (!m_lockProblem.isEmpty()) {
            MessageBoxes::notice(m_lockProblem);
            return false;
        }
        if (const QString error = ShowChannel::ask(m_socketPath); !error.isEmpty())
            qWarning().noquote() << QStringLiteral("이미 실행 중인 타이머의 창을 띄울 수 없습니다: ") + error;
        return false;
    }
    // Without the lock (a read-only folder) a later copy runs too, and the socket is not ours.
    if (m_lock.isLocked()) listen();
    return true;
}

void SingleInstance::listen() {
    m_listener = ShowListener::listen(m_socketPath);
    if (m_listener)
        connect(m_listener.get(), &ShowListener::showRequested, this, &SingleInstance::showRequested);
}
