#pragma once

#include <QLockFile>
#include <QObject>
#include <functional>
#include <memory>

// One running copy per data folder. The first copy holds a lock file there and listens; a later
// copy asks it to show itself and then gives up. The local socket both use comes from the
// instance module: the first copy loads it once its window is up.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& dataDir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True for the first copy. A later copy gets false after it has asked the first to show itself.
    bool claim();
    // Only the lock: false while another copy runs (for work that must not run beside it).
    bool lock();

    // The module's entry points.
    using AskToShow = void (*)(const QString& serverName, int timeoutMs);
    using ListenForShow = QObject* (*)(const QString& serverName, std::function<void()> showRequested);
    static constexpr const char* AskToShowEntry = "academy_ask_to_show";
    static constexpr const char* ListenForShowEntry = "academy_listen_for_show";

Q_SIGNALS:
    void showRequested();

private:
    void listen();

    QLockFile m_lock;
    QString m_serverName;
    std::unique_ptr<QObject> m_server;
};
