#include "DbWorker.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <exception>
#include <memory>

namespace {

// Statements end well within this time unless they wait for a lock or a server; only a longer
// wait dispatches events, so an ordinary statement never lets another handler run in the middle
// of its caller, even on a busy machine. A tenth of a second is not seen in the countdown.
constexpr std::chrono::milliseconds QuietWait(100);

// The window thread's dispatcher, when the caller is the window thread of a running application.
QAbstractEventDispatcher* windowDispatcher() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return nullptr;
    return QAbstractEventDispatcher::instance();
}

} // namespace

DbWorker::DbWorker()
    : m_thread([this] { serve(); }) {}

DbWorker::~DbWorker() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

struct DbWorker::Completion {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr error;
    QAbstractEventDispatcher* dispatcher = nullptr; // woken when the job ends

    bool isDone() {
        const std::lock_guard<std::mutex> lock(mutex);
        return done;
    }
};

void DbWorker::run(const std::function<void()>& job) {
    if (onOwnThread()) {
        job();
        return;
    }
    wait(start([&job] { job(); }));
}

DbWorker::Pending DbWorker::start(std::function<void()> job) {
    auto completion = std::make_shared<Completion>();
    completion->dispatcher = windowDispatcher();
    post([job = std::move(job), completion] {
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(completion->mutex);
            completion->done = true;
            completion->error = error;
        }
        completion->ended.notify_all();
        if (completion->dispatcher) completion->dispatcher->wakeUp();
    });
    return completion;
}

void DbWorker::wait(const Pending& completion) {
    {
        std::unique_lock<std::mutex> lock(completion->mutex);
        if (!completion->ended.wait_for(lock, QuietWait, [&] { return completion->done; })) {
            if (completion->dispatcher) {
                lock.unlock();
                // wakeUp() is remembered, so an end between the test and the wait is not missed.
                while (!completion->isDone())
                    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                lock.lock();
            } else {
                completion->ended.wait(lock, [&] { return completion->done; });
            }
        }
    }
    if (completion->error) std::rethrow_exception(completion->error);
}

void DbWorker::post(std::function<void()> job) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void DbWorker::serve() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}
