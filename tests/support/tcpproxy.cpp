/*
 * Relays TCP connections between clients and a target server, and can cut or hold the traffic on
 * request. ProxyWorker owns the listening server and the sockets and runs on the proxy's thread;
 * TcpProxy hands it each command with a blocking queued call, so the change is complete when the
 * call returns. Its sockets and flags are therefore touched on one thread only and need no lock.
 */
#include "tests/support/tcpproxy.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>
#include <utility>
#include <vector>

class ProxyWorker : public QObject
{
    Q_OBJECT

public:
    ProxyWorker(QString targetHost, int targetPort)
        : m_targetHost(std::move(targetHost))
        , m_targetPort(targetPort)
    {}

    int start(int port)
    {
        // Created here and not in the constructor, which runs on the test's thread: a child must
        // belong to the same thread as its parent.
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &ProxyWorker::accept);
        if (!m_server->listen(QHostAddress::LocalHost, static_cast<quint16>(port)))
            return -1;
        return m_server->serverPort();
    }

    void setDown(bool down)
    {
        if (down) {
            // The port is read before close(), after which the server reports 0; coming up again
            // needs the same number.
            m_port = m_server->serverPort();
            m_server->close();
            // Both ends of each relayed connection are children of the worker, so this finds
            // clients and upstream sockets alike.
            const auto sockets = findChildren<QTcpSocket *>();
            for (QTcpSocket *socket : sockets)
                socket->abort();
        } else if (!m_server->isListening()) {
            m_server->listen(QHostAddress::LocalHost, m_port);
        }
    }

    void setStalled(bool stalled)
    {
        m_stalled = stalled;
        if (stalled)
            return;
        // Bytes that arrived during the stall have already signalled readyRead, and no new signal
        // is certain to come for them, so they are passed on by hand. Pairs whose sockets were
        // deleted hold null pointers and are skipped.
        for (const auto &[client, upstream] : m_pairs) {
            if (client && upstream) {
                upstream->write(client->readAll());
                client->write(upstream->readAll());
            }
        }
    }

private:
    void accept()
    {
        while (QTcpSocket *client = m_server->nextPendingConnection()) {
            client->setParent(this);
            auto *upstream = new QTcpSocket(this);
            // The opposite socket is the context object, so the connection ends when that socket
            // is deleted and the lambda never writes to a dead one.
            connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream] {
                if (!m_stalled)
                    upstream->write(client->readAll());
            });
            connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] {
                if (!m_stalled)
                    client->write(upstream->readAll());
            });
            m_pairs.emplace_back(client, upstream);
            // When one side closes, the other is closed too, and each deletes itself once it is
            // disconnected.
            connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
            connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            connect(upstream, &QTcpSocket::disconnected, upstream, &QObject::deleteLater);
            upstream->connectToHost(m_targetHost, static_cast<quint16>(m_targetPort));
        }
    }

    QString m_targetHost;
    int m_targetPort;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    bool m_stalled = false;
    std::vector<std::pair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> m_pairs;
};

TcpProxy::TcpProxy(QString targetHost, int targetPort)
    : m_worker(new ProxyWorker(std::move(targetHost), targetPort))
{
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    // Blocks until the worker has tried to listen; its result, the chosen port or -1, is stored in
    // m_port.
    QMetaObject::invokeMethod(
        m_worker, [this] { return m_worker->start(0); }, Qt::BlockingQueuedConnection, &m_port);
    if (m_port <= 0)
        throw std::runtime_error("the proxy cannot listen");
}

TcpProxy::~TcpProxy()
{
    // The worker's deleteLater() is tied to the thread's finished signal, so waiting here lets it
    // be deleted before the thread object goes.
    m_thread.quit();
    m_thread.wait();
}

void TcpProxy::setDown(bool down)
{
    QMetaObject::invokeMethod(
        m_worker, [this, down] { m_worker->setDown(down); }, Qt::BlockingQueuedConnection);
}

void TcpProxy::setStalled(bool stalled)
{
    QMetaObject::invokeMethod(
        m_worker, [this, stalled] { m_worker->setStalled(stalled); }, Qt::BlockingQueuedConnection);
}

#include "tcpproxy.moc"
