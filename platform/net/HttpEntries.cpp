#include "net/HttpModule.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {
constexpr int StopCheckMs = 100;
} // namespace

// A loop of its own on the caller's thread: the reply's events come to it.
extern "C" Q_DECL_EXPORT void academy_http_post(const QString& aUrl, const HttpModule::Headers& aHeaders,
                                                const QByteArray& aBody, int aTimeoutMs,
                                                const std::atomic<bool>* aStop,
                                                HttpModule::Response* oResponse) {
    QEventLoop loop;
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(aUrl)};
    request.setTransferTimeout(aTimeoutMs);
    for (const auto& [name, value] : aHeaders)
        request.setRawHeader(name, value);
    QNetworkReply* reply = manager.post(request, aBody);
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, reply, [reply, aStop] {
        if (*aStop) reply->abort();
    });
    stopCheck.start(StopCheckMs);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    oResponse->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (oResponse->status == 0) oResponse->error = reply->errorString();
    // the transfer timeout aborts the reply as a cancel
    oResponse->timedOut = !*aStop && (reply->error() == QNetworkReply::OperationCanceledError ||
                                      reply->error() == QNetworkReply::TimeoutError);
    delete reply;
}
