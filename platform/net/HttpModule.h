#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>

// An HTTP POST from the HTTP module: Qt Network and the TLS libraries are loaded only when a
// program part posts. Certificates are verified against the system's store, the certificates of
// SSL_CERT_FILE and those given for the call. A redirect is not followed: the 3xx is the answer. The
// call waits on the caller's thread (never the window's) until the answer, the time limit (for the
// whole exchange, however slowly the other side trickles) or aStop.
namespace HttpModule {

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Response {
    int status = 0; // the HTTP status; 0 when no whole answer came, and error says why
    QString error;
    QString location;            // of a 3xx
    bool timedOut = false;       // no whole answer within the time given
    bool noCertificates = false; // the certificates given hold none
};

// aCertificates: PEM certificates trusted for this call besides the usual ones.
Response post(const QString& aUrl, const Headers& aHeaders, const QByteArray& aBody,
              const QByteArray& aCertificates, int aTimeoutMs, const std::atomic<bool>& aStop);

// The module's entry point.
using Post = void (*)(const QString& aUrl, const Headers& aHeaders, const QByteArray& aBody,
                      const QByteArray& aCertificates, int aTimeoutMs, const std::atomic<bool>* aStop,
                      Response* oResponse);
constexpr const char* PostEntry = "academy_http_post";

} // namespace HttpModule
