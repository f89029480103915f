/*
 * Fetches one HTTPS address into memory and returns either its body or an error text meant for the
 * user. Get builds the request, then waits in a local event loop until the reply finishes, the
 * size limit is passed or the time runs out. The deadline starts in the constructor, so several
 * Get calls on one object share the same time allowance.
 */
#include "browser/urlindy.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <chrono>
#include <memory>

namespace {

TUrlIndy::TAnswer failed(const QString &error)
{
    TUrlIndy::TAnswer answer;
    answer.Error = error;
    return answer;
}

QNetworkRequest scriptRequest(const QUrl &url, const QList<QSslCertificate> &extraCaCertificates)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/html, */*");
    request.setRawHeader("Content-Encoding", "raw");
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArrayLiteral("Mozilla/5.0 (compatible; Test)"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Redirects are followed, but not from HTTPS to plain HTTP, so the scheme check in Get also
    // holds for the final address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(extraCaCertificates);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    return request;
}

// Runs the event loop until the reply has finished or the deadline has passed.
bool waitForFinished(QNetworkReply &reply, const QDeadlineTimer &deadline)
{
    // A reply that has already finished will not emit finished again, and the loop would then run
    // until the time limit.
    if (reply.isFinished())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(std::chrono::milliseconds(qMax<qint64>(0, deadline.remainingTime())));
    loop.exec();
    return reply.isFinished();
}

} // namespace

TUrlIndy::TUrlIndy(int timeOutSeconds, QList<QSslCertificate> extraCaCertificates)
    : FTimeOutSeconds(timeOutSeconds)
    , FDeadline(std::chrono::seconds(qMax(0, timeOutSeconds)))
    , FExtraCaCertificates(std::move(extraCaCertificates))
{}

TUrlIndy::TAnswer TUrlIndy::Get(const QUrl &url, qint64 maxBytes)
{
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return failed(QStringLiteral("o endereço %1 não usa HTTPS").arg(url.toDisplayString()));

    // Declared before the reply so that it is destroyed after it; the manager is the reply's
    // parent and would otherwise delete it first.
    QNetworkAccessManager network;
    const std::unique_ptr<QNetworkReply> reply(
        network.get(scriptRequest(url, FExtraCaCertificates)));
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress,
                     [&tooLarge, &reply, maxBytes](qint64 received, qint64 total) {
                         // total is -1 while the size is unknown, which passes this test, so
                         // received alone then enforces the limit.
                         if (received <= maxBytes && total <= maxBytes)
                             return;
                         tooLarge = true;
                         reply->abort();
                     });
    const bool finished = waitForFinished(*reply, FDeadline);
    // Tested before the reply's error, because abort() leaves a cancellation error that would hide
    // the real reason.
    if (tooLarge || reply->bytesAvailable() > maxBytes)
        return failed(QStringLiteral("o conteúdo passa do limite de %1 bytes").arg(maxBytes));
    if (!finished) {
        reply->abort();
        return failed(QStringLiteral("tempo limite de %1 s esgotado").arg(FTimeOutSeconds));
    }
    if (reply->error() != QNetworkReply::NoError)
        return failed(reply->errorString());

    TAnswer answer;
    answer.Body = reply->readAll();
    if (answer.Body.isEmpty())
        return failed(QStringLiteral("o servidor respondeu sem conteúdo"));
    answer.Ok = true;
    return answer;
}
