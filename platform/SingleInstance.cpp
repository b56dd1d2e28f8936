#include "SingleInstance.h"

#include "LoadableModule.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTimer>
#include <QtDebug>

namespace {
constexpr int AskTimeoutMs = 2000;
constexpr int LoadPollMs = 20;

QString serverNameFor(const QString& dataDir) {
    const QByteArray key = QDir(dataDir).canonicalPath().toUtf8();
    return QStringLiteral("academy-timer-") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
}

LoadableModule& instanceModule() {
    static LoadableModule module("academy-timer-instance");
    return module;
}

void sayModuleMissing(const QString& consequence) {
    qWarning().noquote() << consequence + QStringLiteral(": 실행 모듈을 불러오지 못했습니다. ") +
                                instanceModule().error();
}
} // namespace

SingleInstance::SingleInstance(const QString& dataDir, QObject* parent)
    : QObject(parent)
    , m_lock(dataDir + QLatin1String("/.Timer.lock"))
    , m_serverName(serverNameFor(dataDir)) {
    m_lock.setStaleLockTime(0); // a lock left by a dead process is taken over at once
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::lock() {
    // A folder that cannot hold a lock file (read-only) runs without the guard.
    return m_lock.tryLock(0) || m_lock.error() != QLockFile::LockFailedError;
}

bool SingleInstance::claim() {
    if (!lock()) {
        if (const auto ask = reinterpret_cast<AskToShow>(instanceModule().resolve(AskToShowEntry)))
            ask(m_serverName, AskTimeoutMs);
        else
            sayModuleMissing(QStringLiteral("이미 실행 중인 타이머의 창을 띄울 수 없습니다"));
        return false;
    }
    // Later copies are heard once the window is up: the module loads on a thread of its own from
    // the first turn of the event loop, and the socket listens as soon as it is there.
    auto* loading = new QTimer(this);
    connect(loading, &QTimer::timeout, this, [this, loading] {
        instanceModule().loadInBackground();
        if (!instanceModule().finished()) return;
        loading->deleteLater();
        listen();
    });
    loading->start(LoadPollMs);
    return true;
}

void SingleInstance::listen() {
    const auto listen = reinterpret_cast<ListenForShow>(instanceModule().resolve(ListenForShowEntry));
    if (!listen) {
        sayModuleMissing(QStringLiteral("다시 실행해도 이 창이 나타나지 않습니다"));
        return;
    }
    m_server.reset(listen(m_serverName, [this] { Q_EMIT showRequested(); }));
}
