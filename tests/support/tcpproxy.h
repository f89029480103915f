#pragma once

#include <QString>
#include <QThread>

#include <memory>

class ProxyWorker;

// A TCP relay on 127.0.0.1 in front of a real server, on a thread of its own (the database
// client blocks the test's thread while it waits for answers). Taking it down drops every
// relayed connection and refuses new ones, as a server that stopped would; bringing it up
// again accepts on the same port.
class TcpProxy
{
public:
    TcpProxy(QString targetHost, int targetPort);
    ~TcpProxy();
    TcpProxy(const TcpProxy &) = delete;
    TcpProxy &operator=(const TcpProxy &) = delete;

    int port() const { return m_port; }
    void setDown(bool down);
    // A stalled relay keeps its connections but forwards nothing, as a server that stops
    // answering in the middle of a statement; what was held back flows on when it resumes.
    void setStalled(bool stalled);

private:
    QThread m_thread;
    ProxyWorker *m_worker; // lives on m_thread, deleted when it finishes
    int m_port = 0;
};
