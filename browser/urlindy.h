#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

// The HTTP fetch of the page script's download: GET over HTTPS only, HTTP/1.1, redirects
// followed but never to a less safe scheme, the server's certificate always verified against
// the system's authorities plus any added ones. All fetches of one object share one time
// limit, counted from its creation. While a fetch runs, a local event loop keeps the user
// interface going, so whatever it runs may re-enter the caller.
class TUrlIndy
{
public:
    struct TAnswer
    {
        bool Ok = false;
        QByteArray Body;
        // Why the fetch failed, for people.
        QString Error;
    };

    TUrlIndy(int timeOutSeconds, QList<QSslCertificate> extraCaCertificates);

    // Succeeds only with a non-empty body of at most `maxBytes`; a larger one is cut off as
    // soon as it is announced or received, so a hostile server cannot fill the memory.
    TAnswer Get(const QUrl &url, qint64 maxBytes);

private:
    int FTimeOutSeconds;
    QDeadlineTimer FDeadline;
    QList<QSslCertificate> FExtraCaCertificates;
};
