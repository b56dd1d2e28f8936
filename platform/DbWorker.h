#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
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

private:
    void post(std::function<void()> job);
    void serve();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};
