#include "ShowChannel.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QtDebug>
#include <windows.h>
// after windows.h, which they need
#include <sddl.h>

// The pipe's name holds the user's SID, so each user has a name of their own; as names are one
// namespace for the whole machine, the pipe admits only this user and the asker checks that the
// pipe's server runs as the same user. Plain Windows pipes, not Qt Network's local sockets: that
// library and the security libraries it brings would be loaded at every start for this alone.
namespace {
constexpr int AskTimeoutMs = 2000;
constexpr int RetryMs = 50;
// An asker writes at once; one that does not keeps the next waiting only this long.
constexpr DWORD AskerSilenceMs = 500;
constexpr DWORD LongestRequest = 64;

// The SID of a process's user as text; empty when it cannot be read.
QString userSidOf(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return QString();
    QString sid;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(int(size), 0);
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        LPWSTR text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            sid = QString::fromWCharArray(text);
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return sid;
}

const QString& ownSid() {
    static const QString sid = userSidOf(GetCurrentProcess());
    return sid;
}

bool sameUser(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return false;
    const QString sid = userSidOf(process);
    CloseHandle(process);
    return !sid.isEmpty() && sid == ownSid();
}

std::wstring pipePath(const QByteArray& name) {
    return (QStringLiteral("\\\\.\\pipe\\") + QString::fromLatin1(name)).toStdWString();
}

QString lastErrorText() {
    return qt_error_string(int(GetLastError()));
}

// An open write end of the pipe whose server runs as this user, or an error text.
QString openPipe(const QByteArray& name, HANDLE& pipe) {
    const std::wstring path = pipePath(name);
    pipe = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        const QString error = lastErrorText();
        // Busy: the first copy is reading another asker; it takes the next one shortly.
        if (GetLastError() == ERROR_PIPE_BUSY) WaitNamedPipeW(path.c_str(), RetryMs);
        return error;
    }
    ULONG pid = 0;
    if (GetNamedPipeServerProcessId(pipe, &pid) && sameUser(pid)) return QString();
    CloseHandle(pipe);
    pipe = INVALID_HANDLE_VALUE;
    return QStringLiteral("다른 사용자의 프로그램입니다");
}

// Waits for an overlapped operation or the stop event; false when stopped, timed out or failed.
bool finish(HANDLE pipe, OVERLAPPED& operation, HANDLE stop, DWORD timeoutMs, DWORD& transferred) {
    const HANDLE events[] = {operation.hEvent, stop};
    if (WaitForMultipleObjects(2, events, FALSE, timeoutMs) != WAIT_OBJECT_0) {
        CancelIo(pipe);
        GetOverlappedResult(pipe, &operation, &transferred, TRUE);
        return false;
    }
    return GetOverlappedResult(pipe, &operation, &transferred, FALSE);
}
} // namespace

namespace ShowChannel {

QByteArray nameFor(const QString& dataDir) {
    if (ownSid().isEmpty()) return QByteArray();
    const QByteArray key = QDir(dataDir).canonicalPath().toLower().toUtf8();
    return "academy-timer-" + ownSid().toLatin1() + '-' +
           QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
}

QString ask(const QByteArray& name, Request request) {
    if (name.isEmpty()) return QStringLiteral("사용자를 알 수 없습니다");
    const QDeadlineTimer deadline(AskTimeoutMs);
    for (;;) {
        HANDLE pipe = INVALID_HANDLE_VALUE;
        QString error = openPipe(name, pipe);
        if (error.isEmpty()) {
            const QByteArray line = lineOf(request);
            DWORD written = 0;
            // Flushed: the line is read before the pipe closes (a close first can lose it). A pipe
            // let go of meanwhile (the first copy done with the asker before) is asked again.
            const bool asked = WriteFile(pipe, line.constData(), DWORD(line.size()), &written, nullptr) &&
                               FlushFileBuffers(pipe);
            if (!asked) error = lastErrorText();
            CloseHandle(pipe);
            if (asked) return QString();
        }
        if (deadline.remainingTime() <= RetryMs) return error;
        QThread::msleep(RetryMs);
    }
}

bool answers(const QByteArray& name) {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    if (name.isEmpty() || !openPipe(name, pipe).isEmpty()) return false;
    CloseHandle(pipe);
    return true;
}

} // namespace ShowChannel

// One pipe instance, served by a thread of its own: each asker in turn is connected, checked, read
// (one request line; anything else, or nothing for a while, ends it unheard) and let go.
struct ShowListener::Private {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE io = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    QThread* thread = nullptr;

    ~Private() {
        for (HANDLE handle : {pipe, stop, io})
            if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }

    // Whether the asker now connected, of this user, made a request, and which.
    bool askerRequested(ShowChannel::Request& request) {
        ULONG pid = 0;
        if (!GetNamedPipeClientProcessId(pipe, &pid) || !sameUser(pid)) return false;
        QByteArray received(LongestRequest + 1, 0);
        DWORD total = 0;
        const QDeadlineTimer silence(AskerSilenceMs);
        while (total <= LongestRequest && !received.first(total).contains('\n')) {
            OVERLAPPED reading{};
            reading.hEvent = io;
            ResetEvent(io);
            DWORD count = 0;
            if (!ReadFile(pipe, received.data() + total, LongestRequest + 1 - total, nullptr, &reading) &&
                GetLastError() != ERROR_IO_PENDING)
                break;
            if (!finish(pipe, reading, stop, DWORD(qMax<qint64>(0, silence.remainingTime())), count) ||
                !count)
                break;
            total += count;
        }
        const qsizetype newline = received.first(total).indexOf('\n');
        return ShowChannel::isRequest(newline < 0 ? received.first(total) : received.first(newline), request);
    }

    void serve(ShowListener* listener) {
        for (;;) {
            OVERLAPPED connecting{};
            connecting.hEvent = io;
            ResetEvent(io);
            bool connected = ConnectNamedPipe(pipe, &connecting);
            if (!connected && GetLastError() == ERROR_PIPE_CONNECTED)
                connected = true;
            else if (!connected && GetLastError() == ERROR_IO_PENDING) {
                DWORD unused = 0;
                connected = finish(pipe, connecting, stop, INFINITE, unused);
            }
            if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return;
            ShowChannel::Request request;
            if (connected && askerRequested(request))
                QMetaObject::invokeMethod(
                    listener, [listener, request] { listener->requested(request); }, Qt::QueuedConnection);
            DisconnectNamedPipe(pipe);
        }
    }
};

ShowListener::ShowListener(std::unique_ptr<Private> p)
    : d(std::move(p)) {
    d->thread = QThread::create([this] { d->serve(this); });
    d->thread->start();
}

ShowListener::~ShowListener() {
    SetEvent(d->stop);
    d->thread->wait();
    delete d->thread;
}

std::unique_ptr<ShowListener> ShowListener::listen(const QByteArray& name) {
    if (name.isEmpty()) return nullptr;
    auto d = std::make_unique<Private>();
    // Only this user may open the pipe; the first instance only, so a pipe another process made
    // under this name first is never shared.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring sddl = (QStringLiteral("D:P(A;;GA;;;") + ownSid() + QLatin1Char(')')).toStdWString();
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                             nullptr)) {
        SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
        const std::wstring path = pipePath(name);
        d->pipe = CreateNamedPipeW(
            path.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
            LongestRequest + 1, 0, &attributes);
        LocalFree(descriptor);
    }
    if (d->pipe == INVALID_HANDLE_VALUE || !d->stop || !d->io) {
        qWarning().noquote() << QStringLiteral("다시 실행해도 이 창이 나타나지 않습니다: ") +
                                    QString::fromLatin1(name) + QStringLiteral(" (") + lastErrorText() +
                                    QLatin1Char(')');
        return nullptr;
    }
    return std::unique_ptr<ShowListener>(new ShowListener(std::move(d)));
}
