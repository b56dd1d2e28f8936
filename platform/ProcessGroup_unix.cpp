#include "ProcessGroup.h"

#include <csignal>
#include <unistd.h>

ProcessGroup::ProcessGroup(QProcess& aProcess)
    : m_process(aProcess) {
    aProcess.setChildProcessModifier([] { ::setsid(); });
}

ProcessGroup::~ProcessGroup() = default;

bool ProcessGroup::hold() {
    return true;
}

void ProcessGroup::killAll() {
    // 0 once it has ended, and kill(0) would be this program's own group
    if (const qint64 leader = m_process.processId(); leader > 0) ::kill(-pid_t(leader), SIGKILL);
    m_process.kill();
    m_process.waitForFinished();
}
