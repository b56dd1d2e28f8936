#include "SingleInstance.h"

#include "desktop/ShowChannel.h"
#include "dialogs/MessageBoxes.h"
#include "platform/PrivateFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <QtDebug>

namespace {
// A copy starting this instant writes and locks its file within this time.
constexpr int UnconfirmedLockWaitMs = 1000;
// How often an ending copy's lock is looked at.
constexpr int EndPollMs = 100;
} // namespace

SingleInstance::SingleInstance(const QString& dataDir, QObject* parent)
    : QObject(parent)
    , m_lock(dataDir + QLatin1String("/.Timer.lock"))
    , m_socketPath(ShowChannel::nameFor(dataDir)) {
    m_lock.setStaleLockTime(0); // a lock left by a dead process is taken over at once
}

SingleInstance::~SingleInstance() = default;

// The lock names a running process of this machine: the copy holding it that does not listen (a
// restore at work, a copy starting this instant). Qt takes over a dead process's lock itself.
bool SingleInstance::namesRunningProcess() const {
    qint64 pid = 0;
    QString host, application;
    return m_lock.getLockInfo(&pid, &host, &application) &&
           (host.isEmpty() || host == QSysInfo::machineHostName());
}

// Reading a FIFO or a device would wait for good, or read what is not a lock.
QString SingleInstance::oddLockFile() const {
    const QFileInfo info(m_lock.fileName());
    if (!info.exists() || info.isFile()) return QString();
    return QStringLiteral(
               "잠금 파일이 일반 파일이 아니라 쓸 수 없습니다.\n%1\n\n이 파일을 지운 뒤 다시 실행하십시오.")
        .arg(QDir::toNativeSeparators(m_lock.fileName()));
}

bool SingleInstance::takeLock() {
    if (!m_lock.tryLock(0)) return false;
    PrivateFiles::narrow(m_lock.fileName()); // 0600: Qt creates it by the umask
    return true;
}

bool SingleInstance::lock() {
    m_lockProblem = oddLockFile();
    if (!m_lockProblem.isEmpty()) {
        qWarning().noquote() << m_lockProblem;
        return false;
    }
    // A folder that cannot hold a lock file (read-only) runs without the guard.
    if (takeLock() || m_lock.error() != QLockFile::LockFailedError) return true;
    if (ShowChannel::answers(m_socketPath)) return false;
    QThread::msleep(UnconfirmedLockWaitMs);
    if (ShowChannel::answers(m_socketPath)) return false;
    // Nobody answers for this folder: a lock no process holds is taken over, whatever it names (a
    // dead copy's, another machine's, or a process that runs for another folder).
    if (m_lock.removeStaleLockFile() && takeLock()) return true;
    if (namesRunningProcess()) return false;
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
    if (!m_listener) return;
    connect(m_listener.get(), &ShowListener::showRequested, this, &SingleInstance::showRequested);
    connect(m_listener.get(), &ShowListener::quitRequested, this, &SingleInstance::quitRequested);
}

QString SingleInstance::endRunningCopy(int timeoutMs) {
    if (lock()) {
        m_lock.unlock();
        return QString();
    }
    if (!m_lockProblem.isEmpty()) return m_lockProblem;
    if (const QString error = ShowChannel::ask(m_socketPath, ShowChannel::Request::Quit); !error.isEmpty())
        return error;
    const QDeadlineTimer deadline(timeoutMs);
    while (!takeLock()) {
        if (deadline.hasExpired())
            return QStringLiteral("실행 중인 타이머가 %1초 안에 끝나지 않았습니다.").arg(timeoutMs / 1000);
        QThread::msleep(EndPollMs);
    }
    m_lock.unlock();
    return QString();
}
