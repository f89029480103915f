#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QThread>
#include <QUrl>

#include <memory>

// A certificate authority made for one test with the openssl command, in a folder of the
// test's. It issues server certificates for 127.0.0.1. Throws std::runtime_error when openssl
// is missing or fails.
class TestCertificateAuthority
{
public:
    struct ServerIdentity
    {
        QSslCertificate certificate;
        QSslKey key;
    };

    TestCertificateAuthority(QString folder, QString name);

    const QSslCertificate &certificate() const { return m_certificate; }
    // The authority's certificate as a PEM file.
    QString certificateFile() const;
    // Issues a certificate for 127.0.0.1; its PEM files are `name`.crt and `name`.key in the
    // authority's folder.
    ServerIdentity issueServerIdentity(const QString &name) const;

private:
    QString m_folder;
    QString m_name;
    QSslCertificate m_certificate;
};

class HttpsWorker;
struct HttpsServerState;

// An HTTPS server on 127.0.0.1, on a thread of its own, that answers each path with a fixed
// answer (404 for paths it was not given) and records every request it reads.
class HttpsServer
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain; charset=utf-8";
        // Sent as the Location header when not empty.
        QByteArray location;
        // Accept the request and never answer.
        bool stall = false;
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray version;
        // Header names in lower case.
        QMap<QByteArray, QByteArray> headers;
    };

    explicit HttpsServer(const TestCertificateAuthority::ServerIdentity &identity);
    ~HttpsServer();
    HttpsServer(const HttpsServer &) = delete;
    HttpsServer &operator=(const HttpsServer &) = delete;

    QUrl url(const QString &path) const;
    void setAnswer(const QString &path, Answer answer);
    QList<Request> requests() const;
    int requestCount(const QString &path) const;

private:
    std::unique_ptr<HttpsServerState> m_state;
    QThread m_thread;
    HttpsWorker *m_worker; // lives on m_thread, deleted when it finishes
    int m_port = 0;
};
