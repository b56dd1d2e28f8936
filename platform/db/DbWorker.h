#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Runs the jobs of one database connection in the order they come, on a thread of its own. A
// caller on the window thread waits dispatching pending events, so the countdown keeps ticking
// and alarms sound while a statement waits for a lock or a slow server. A statement sent by an
// event handled meanwhile (a timer tick) queues behind the one waited for.
class DbWorker {
public:
    DbWorker();
    ~DbWorker();
    DbWorker(const DbWorker&) = delete;
    DbWorker& operator=(const DbWorker&) = delete;

    // Runs the job and returns when it has ended; an exception it throws is thrown on here. A job
    // run from within a job (on the worker's thread) runs at once.
    void run(const std::function<void()>& job);

    // A job started now and waited for later, on the thread that started it: wait() waits as run()
    // does and throws what the job threw. Not for the worker's own thread.
    struct Completion;
    using Pending = std::shared_ptr<Completion>;
    Pending start(std::function<void()> job);
    void wait(const Pending& pending);

    bool onOwnThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void post(std::function<void()> job);
    void serve();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::atomic<size_t> m_queued{0}; // m_jobs.size(), watched without the mutex
    bool m_stopping = false;
    std::thread m_thread;
};
