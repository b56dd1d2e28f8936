/*
 * Keeps the program and all it starts in one job: the creation hook starts it suspended and keeps
 * CreateProcess's handles, and hold() puts it in the job and resumes it.
 */
#include "ProcessGroup.h"

#include <windows.h>

ProcessGroup::ProcessGroup(QProcess& aProcess)
    : m_process(aProcess)
    , m_job(CreateJobObjectW(nullptr, nullptr)) {
    aProcess.setCreateProcessArgumentsModifier([this](QProcess::CreateProcessArguments* aArguments) {
        aArguments->flags |= CREATE_SUSPENDED;
        m_started = aArguments->processInformation;
    });
}

ProcessGroup::~ProcessGroup() {
    if (m_job) CloseHandle(m_job);
}

bool ProcessGroup::hold() {
    const auto started = static_cast<PROCESS_INFORMATION*>(m_started);
    // in the job while still suspended: nothing it starts is outside it
    if (m_job && started && AssignProcessToJobObject(m_job, started->hProcess) &&
        ResumeThread(started->hThread) != DWORD(-1))
        return true;
    killAll();
    return false;
}

void ProcessGroup::killAll() {
    // Ending the job kills every process in it, with exit code 1.
    if (m_job) TerminateJobObject(m_job, 1);
    m_process.kill();
    m_process.waitForFinished();
}
