#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>

// An HTTP POST from the HTTP module: Qt Network and the TLS libraries are loaded only when a
// program part posts. Certificates are verified as the system's store says. The call waits on the
// caller's thread (never the window's) until the answer, the time limit or aStop.
namespace HttpModule {

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Response {
    int status = 0; // the HTTP status; 0 when no answer came, and error says why
    QString error;
    bool timedOut = false; // no answer within the time given
};

Response post(const QString& aUrl, const Headers& aHeaders, const QByteArray& aBody, int aTimeoutMs,
              const std::atomic<bool>& aStop);

// The module's entry point.
using Post = void (*)(const QString& aUrl, const Headers& aHeaders, const QByteArray& aBody, int aTimeoutMs,
                      const std::atomic<bool>* aStop, Response* oResponse);
constexpr const char* PostEntry = "academy_http_post";

} // namespace HttpModule
