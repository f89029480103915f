#include "erp/workerconnection.h"

#include "common/failure.h"
#include "erp/clusternodestate.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

#include <optional>

WorkerConnection::WorkerConnection(std::vector<ServerProfile> servers, QString connectOptions,
                                   const QString &purpose)
    : m_servers(std::move(servers))
    , m_connectOptions(std::move(connectOptions))
    , m_name(purpose + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces))
{}

WorkerConnection::~WorkerConnection()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase WorkerConnection::open()
{
    if (!QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
        db.setConnectOptions(m_connectOptions);
    }
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen()) {
        // A node that fell out of step since the last reading is left for one in step.
        if (m_servers.size() < 2 || ClusterNodeState::ofServer(db).serves())
            return db;
        readingFailed();
    }
    QString failures;
    std::optional<std::size_t> outOfStep;
    for (std::size_t tried = 0; tried < m_servers.size(); ++tried) {
        m_servers[m_current].applyTo(db);
        if (db.open()) {
            // A cluster node out of step with the others reads from data that stopped; it
            // serves only when no other does.
            const bool last = tried + 1 == m_servers.size();
            if (last && !outOfStep)
                return db;
            const ClusterNodeState state = ClusterNodeState::ofServer(db);
            if (state.serves())
                return db;
            if (state.outOfStep() && !outOfStep)
                outOfStep = m_current;
            failures += QStringLiteral("%1:%2 %3; ")
                            .arg(m_servers[m_current].host)
                            .arg(m_servers[m_current].port)
                            .arg(state.reason());
        } else {
            failures += QStringLiteral("%1:%2: %3; ")
                            .arg(m_servers[m_current].host)
                            .arg(m_servers[m_current].port)
                            .arg(db.lastError().text().trimmed());
        }
        db.close();
        m_current = (m_current + 1) % m_servers.size();
    }
    if (outOfStep) {
        m_current = *outOfStep;
        m_servers[m_current].applyTo(db);
        if (db.open())
            return db;
    }
    failures.chop(2);
    throw Failure(failures);
}

void WorkerConnection::readingFailed()
{
    QSqlDatabase::database(m_name, false).close();
    m_current = (m_current + 1) % m_servers.size();
}
