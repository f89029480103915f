#include "tests/support/httpsserver.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

#include <stdexcept>

namespace {

// The answer for paths that setAnswer was not called for.
HttpsServer::Answer notFound()
{
    HttpsServer::Answer answer;
    answer.status = 404;
    answer.body = "not found";
    return answer;
}

void runOpenssl(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished is also false when openssl could not be started or ran past 60 seconds. The
    // message therefore carries errorString as well as what openssl printed.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(QLatin1Char(' ')).toStdString() +
                                 " failed: " + process.readAllStandardError().toStdString() +
                                 process.errorString().toStdString());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// "-nodes" leaves the key unencrypted, so openssl asks for no passphrase and QSslKey can load the
// file without one.
const QStringList kNewEcKey = {
    QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    // Other codes get a placeholder phrase, so 500 goes out as "500 Status"; clients act on the
    // number.
    default:
        return "Status";
    }
}

} // namespace

TestCertificateAuthority::TestCertificateAuthority(QString folder, QString name)
    : m_folder(std::move(folder))
    , m_name(std::move(name))
{
    // Makes a key and a self-signed certificate valid for two days. The file names start with
    // m_name, so two authorities in one folder need different names. The extensions mark the
    // certificate as one that may sign others.
    runOpenssl(
        m_folder,
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kNewEcKey +
            QStringList{
                QStringLiteral("-keyout"), m_name + QStringLiteral("-ca.key"),
                QStringLiteral("-out"), m_name + QStringLiteral("-ca.crt"), QStringLiteral("-days"),
                QStringLiteral("2"), QStringLiteral("-subj"),
                QStringLiteral("/CN=%1 test authority").arg(m_name), QStringLiteral("-addext"),
                QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    m_certificate = QSslCertificate(readFile(QDir(m_folder).filePath(m_name + "-ca.crt")));
    if (m_certificate.isNull())
        throw std::runtime_error("the test authority's certificate cannot be read");
}

QString TestCertificateAuthority::certificateFile() const
{
    return QDir(m_folder).filePath(m_name + QStringLiteral("-ca.crt"));
}

// Writes the extensions, creates a key with a signing request, has the authority sign it and loads
// the results. Files are named after the argument, so a repeated name overwrites the earlier
// identity's files.
TestCertificateAuthority::ServerIdentity
TestCertificateAuthority::issueServerIdentity(const QString &name) const
{
    const QDir folder(m_folder);
    const QString key = name + QStringLiteral(".key");
    const QString request = name + QStringLiteral(".csr");
    const QString certificate = name + QStringLiteral(".crt");
    const QString extensions = name + QStringLiteral(".ext");
    QFile extensionFile(folder.filePath(extensions));
    // Clients compare the host in the URL with subjectAltName, so the address here must be the one
    // url() uses.
    if (!extensionFile.open(QIODevice::WriteOnly) ||
        extensionFile.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                            "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n") <
            0)
        throw std::runtime_error("cannot write the certificate extensions");
    // Closing flushes the text to disk before openssl, a separate process, reads it.
    extensionFile.close();

    runOpenssl(m_folder,
               QStringList{QStringLiteral("req")} + kNewEcKey +
                   QStringList{QStringLiteral("-keyout"), key, QStringLiteral("-out"), request,
                               QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
    // The extensions are passed in by file because signing does not take them from the request by
    // default. "-CAcreateserial" creates the authority's serial number file when there is none.
    runOpenssl(m_folder,
               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                QStringLiteral("-CA"), m_name + QStringLiteral("-ca.crt"), QStringLiteral("-CAkey"),
                m_name + QStringLiteral("-ca.key"), QStringLiteral("-CAcreateserial"),
                QStringLiteral("-out"), certificate, QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-extfile"), extensions});

    // The algorithm must match kNewEcKey; reading this key as RSA would give a null key.
    ServerIdentity identity{QSslCertificate(readFile(folder.filePath(certificate))),
                            QSslKey(readFile(folder.filePath(key)), QSsl::Ec)};
    if (identity.certificate.isNull() || identity.key.isNull())
        throw std::runtime_error("the server certificate or key cannot be read");
    return identity;
}

// Shared by the test's thread and the worker's; hold the mutex for every access. It must outlive
// the worker, which keeps a reference to it.
struct HttpsServerState
{
    mutable QMutex mutex;
    QMap<QString, HttpsServer::Answer> answers;
    QList<HttpsServer::Request> requests;
};

class HttpsWorker : public QObject
{
    Q_OBJECT

public:
    HttpsWorker(HttpsServerState &state, TestCertificateAuthority::ServerIdentity identity)
        : m_state(state)
        , m_identity(std::move(identity))
    {}

    // Has to run on the worker's thread, so that the server and its sockets belong to that
    // thread's event loop. Returns the port, or -1 when listening fails.
    int start()
    {
        m_server = new QSslServer(this);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(m_identity.certificate);
        tls.setPrivateKey(m_identity.key);
        // Clients are not asked for a certificate of their own.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server->setSslConfiguration(tls);
        connect(m_server, &QSslServer::pendingConnectionAvailable, this, &HttpsWorker::accept);
        // Port 0 lets the system choose a free one, so servers can run side by side.
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return -1;
        return m_server->serverPort();
    }

private:
    void accept()
    {
        // Loops because several connections may be waiting by the time the signal is handled.
        while (auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection())) {
            socket->setParent(this);
            connect(socket, &QSslSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QSslSocket::disconnected, this, [this, socket] {
                // The entry goes before the socket is deleted, so no buffer is left under a
                // pointer that a later socket might reuse.
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    }

    // A request may arrive in pieces: after "GET /a HT" there is no blank line yet, so the bytes
    // wait in the socket's buffer for the next readyRead.
    void read(QSslSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const HttpsServer::Request request = parse(buffer.left(end));
        // Whatever followed the head is dropped too; request bodies are not recorded.
        buffer.clear();
        HttpsServer::Answer answer;
        {
            // The request is recorded before the answer is sent, so a client that has its answer
            // will find its request in requests(). The lock ends before the socket is written to.
            QMutexLocker lock(&m_state.mutex);
            m_state.requests.append(request);
            // The whole request target is the key, query included: "/a?x=1" does not find an
            // answer set for "/a".
            answer = m_state.answers.value(QString::fromUtf8(request.path), notFound());
        }
        // A stalled answer sends nothing and leaves the connection open, which lets a test see a
        // client wait; the request still counts.
        if (!answer.stall)
            respond(socket, answer);
    }

    static HttpsServer::Request parse(const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        HttpsServer::Request request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        request.version = requestLine.value(2);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon > 0)
                request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                       lines.at(i).mid(colon + 1).trimmed());
        }
        return request;
    }

    static void respond(QSslSocket *socket, const HttpsServer::Answer &answer)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                          reasonPhrase(answer.status) + "\r\n";
        head += "Content-Type: " + answer.contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        if (!answer.location.isEmpty())
            head += "Location: " + answer.location + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head + answer.body);
        // Closes only after the pending bytes are written, so the answer is not cut short.
        socket->disconnectFromHost();
    }

    HttpsServerState &m_state;
    TestCertificateAuthority::ServerIdentity m_identity;
    QSslServer *m_server = nullptr;
    QHash<QSslSocket *, QByteArray> m_buffers;
};

// The worker has no parent because an object with one cannot be moved to another thread; the
// thread's finished signal deletes it instead. The state must exist before the worker takes its
// reference.
HttpsServer::HttpsServer(const TestCertificateAuthority::ServerIdentity &identity)
    : m_state(std::make_unique<HttpsServerState>())
    , m_worker(new HttpsWorker(*m_state, identity))
{
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    // Blocks until start() has returned, so m_port is set before the next line. The event loop
    // must already be running, or the call would wait forever.
    QMetaObject::invokeMethod(
        m_worker, [this] { return m_worker->start(); }, Qt::BlockingQueuedConnection, &m_port);
    if (m_port <= 0)
        throw std::runtime_error("the HTTPS test server cannot listen");
}

// Waiting lets the worker and its sockets be deleted before the state they refer to goes away.
HttpsServer::~HttpsServer()
{
    m_thread.quit();
    m_thread.wait();
}

QUrl HttpsServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path));
}

// Replaces an earlier answer for the same path and may be called while the server runs; it counts
// from the next request on.
void HttpsServer::setAnswer(const QString &path, Answer answer)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->answers.insert(path, std::move(answer));
}

// Returns a copy, so the caller can go through it while new requests arrive.
QList<HttpsServer::Request> HttpsServer::requests() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->requests;
}

// Counts exact matches of path and query in a snapshot; requests that arrive during the loop are
// left out.
int HttpsServer::requestCount(const QString &path) const
{
    int count = 0;
    for (const Request &request : requests()) {
        if (request.path == path.toUtf8())
            ++count;
    }
    return count;
}

#include "httpsserver.moc"
