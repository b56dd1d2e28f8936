#pragma once

// Waiting on a connection's socket with the system's poll (WSAPoll on Windows): the events of
// `events` (POLLIN, POLLOUT) that came, 0 when timeoutMs (-1: no limit) ran out or the wait was
// interrupted, -1 when the socket cannot be waited on.
#ifdef _WIN32
#include <winsock2.h>
#else
#include <cerrno>
#include <poll.h>
#endif

inline int waitOnSocket(int socket, short events, int timeoutMs) {
#ifdef _WIN32
    WSAPOLLFD entry{SOCKET(socket), events, 0};
    const int ready = WSAPoll(&entry, 1, timeoutMs);
#else
    pollfd entry{socket, events, 0};
    const int ready = poll(&entry, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) return 0;
#endif
    return ready < 0 ? -1 : entry.revents;
}
