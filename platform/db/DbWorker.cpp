#include "DbWorker.h"

#include "platform/WorkerThread.h"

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

// Most statements take less time than a sleeping thread takes to be woken. Either side watches
// for the other this long before it sleeps: a statement that ends meanwhile, or one sent right
// after the last, costs no wake-up. Yielding meanwhile leaves the core to whoever needs it.
constexpr std::chrono::microseconds WatchBeforeSleeping(100);

template <typename Ready> bool watchFor(const Ready& ready) {
    const auto until = std::chrono::steady_clock::now() + WatchBeforeSleeping;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::yield();
    }
    return true;
}

// The window thread's dispatcher, when the caller is the window thread of a running application.
QAbstractEventDispatcher* windowDispatcher() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return nullptr;
    return QAbstractEventDispatcher::instance();
}

} // namespace

DbWorker::DbWorker()
    : m_thread(WorkerThread::start([this] { serve(); })) {}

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
    std::atomic<bool> done{false}; // set under the mutex, after error
    std::exception_ptr error;
    QAbstractEventDispatcher* dispatcher = nullptr; // woken when the job ends

    bool isDone() const { return done.load(std::memory_order_acquire); }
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
            completion->error = error;
            completion->done.store(true, std::memory_order_release);
        }
        completion->ended.notify_all();
        if (completion->dispatcher) completion->dispatcher->wakeUp();
    });
    return completion;
}

void DbWorker::wait(const Pending& completion) {
    if (!watchFor([&] { return completion->isDone(); })) {
        std::unique_lock<std::mutex> lock(completion->mutex);
        if (!completion->ended.wait_for(lock, QuietWait, [&] { return completion->isDone(); })) {
            if (completion->dispatcher) {
                lock.unlock();
                // wakeUp() is remembered, so an end between the test and the wait is not missed.
                while (!completion->isDone())
                    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                lock.lock();
            } else {
                completion->ended.wait(lock, [&] { return completion->isDone(); });
            }
        }
    }
    if (completion->error) std::rethrow_exception(completion->error);
}

void DbWorker::post(std::function<void()> job) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
        m_queued.store(m_jobs.size(), std::memory_order_release);
    }
    m_wake.notify_one();
}

void DbWorker::serve() {
    for (;;) {
        std::function<void()> job;
        watchFor([this] { return m_queued.load(std::memory_order_acquire) > 0; });
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_queued.store(m_jobs.size(), std::memory_order_release);
        }
        job();
    }
}
