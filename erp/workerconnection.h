#pragma once

#include "erp/serverconfigfile.h"

#include <QString>

#include <vector>

class QSqlDatabase;

// A connection of its own to the ERP's servers for readings that run on a worker thread while
// the dialogue goes on with the program's connection. It is opened at the first use and kept for
// the next ones: a login per reading would put the ERP's login on the wire every period. The
// servers are tried in order, a cluster node that does not serve or is out of step with the
// others (ClusterNodeState) only when no other serves; after a failed reading the next one
// starts on the next server.
// Use it, and destroy it, on one thread.
class WorkerConnection
{
public:
    // `connectOptions` as the program's own connection uses them (time-outs, TLS); `purpose`
    // names the connection.
    WorkerConnection(std::vector<ServerProfile> servers, QString connectOptions,
                     const QString &purpose);
    ~WorkerConnection();
    WorkerConnection(const WorkerConnection &) = delete;
    WorkerConnection &operator=(const WorkerConnection &) = delete;

    // The open connection, opened when it is not; throws Failure when no server lets it in.
    QSqlDatabase open();
    // Whatever failed, the next reading starts on a fresh login, on the next server.
    void readingFailed();

private:
    std::vector<ServerProfile> m_servers;
    std::size_t m_current = 0;
    QString m_connectOptions;
    QString m_name;
};
