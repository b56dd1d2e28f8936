/*
 * Turns requests into channel lines and back, and a received request into the matching signal.
 */
#include "ShowChannel.h"

// The requests' words, the same on every system.
namespace ShowChannel {

QByteArray lineOf(Request request) {
    return request == Request::Quit ? QByteArrayLiteral("quit\n") : QByteArrayLiteral("show\n");
}

bool isRequest(const QByteArray& received, Request& request) {
    for (Request known : {Request::Show, Request::Quit}) {
        // Received text has no line end, so each known line is compared with its newline chopped;
        // unknown text leaves request unchanged.
        if (received == lineOf(known).chopped(1)) {
            request = known;
            return true;
        }
    }
    return false;
}

} // namespace ShowChannel

void ShowListener::requested(ShowChannel::Request request) {
    if (request == ShowChannel::Request::Quit)
        Q_EMIT quitRequested();
    else
        Q_EMIT showRequested();
}
