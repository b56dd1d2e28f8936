#include "net/HttpModule.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int StopCheckMs = 100;

// The system's store with the extra certificates, when there are any.
void trust(QNetworkRequest& aRequest, const QList<QSslCertificate>& aExtra) {
    if (aExtra.isEmpty()) return;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(aExtra);
    aRequest.setSslConfiguration(configuration);
}

} // namespace

// A loop of its own on the caller's thread: the reply's events come to it.
extern "C" Q_DECL_EXPORT void academy_http_post(const QString& aUrl, const HttpModule::Headers& aHeaders,
                                                const QByteArray& aBody, const QByteArray& aCertificates,
                                                int aTimeoutMs, const std::atomic<bool>* aStop,
                                                HttpModule::Response* oResponse) {
    QList<QSslCertificate> extra = QSslCertificate::fromData(aCertificates, QSsl::Pem);
    if (!aCertificates.isEmpty() && extra.isEmpty()) {
        oResponse->noCertificates = true;
        return;
    }
    // Qt reads the system's folders itself; the variable OpenSSL honours is honoured here too.
    const QString certFile = qEnvironmentVariable("SSL_CERT_FILE");
    if (!certFile.isEmpty()) extra += QSslCertificate::fromPath(certFile, QSsl::Pem);
    QEventLoop loop;
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(aUrl)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    trust(request, extra);
    for (const auto& [name, value] : aHeaders)
        request.setRawHeader(name, value);
    QNetworkReply* reply = manager.post(request, aBody);
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, reply, [reply, aStop] {
        if (*aStop) reply->abort();
    });
    stopCheck.start(StopCheckMs);
    bool late = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [reply, &late] {
        late = true;
        reply->abort();
    });
    deadline.start(aTimeoutMs);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    // a status read before the body was whole is no answer
    const bool cut = late || *aStop;
    oResponse->status = cut ? 0 : reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (oResponse->status == 0) oResponse->error = reply->errorString();
    oResponse->location = QString::fromUtf8(reply->rawHeader("Location"));
    oResponse->timedOut = late;
    delete reply;
}
