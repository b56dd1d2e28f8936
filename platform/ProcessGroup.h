#pragma once

#include <QProcess>

// A program started with all it starts in turn, so that it can be stopped whole: on Unix it leads
// a process group of its own, on Windows it runs in a job object it is put in before its first
// instruction (started suspended, resumed once inside). Made before the process is started.
class ProcessGroup {
public:
    explicit ProcessGroup(QProcess& aProcess);
    ~ProcessGroup();
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;

    // Once started: false (and the program killed) when it cannot be held with what it starts.
    bool hold();
    // The program and whatever it started, then waits for the program's end.
    void killAll();

private:
    QProcess& m_process;
#ifdef Q_OS_WIN
    void* m_job;
    void* m_started = nullptr; // the PROCESS_INFORMATION CreateProcess filled
#endif
};
