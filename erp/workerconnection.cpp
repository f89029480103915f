#include "erp/workerconnection.h"

#include "common/failure.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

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
    if (db.isOpen())
        return db;
    QString failures;
    for (std::size_t tried = 0; tried < m_servers.size(); ++tried) {
        m_servers[m_current].applyTo(db);
        if (db.open())
            return db;
        failures += QStringLiteral("%1:%2: %3; ")
                        .arg(m_servers[m_current].host)
                        .arg(m_servers[m_current].port)
                        .arg(db.lastError().text().trimmed());
        db.close();
        m_current = (m_current + 1) % m_servers.size();
    }
    failures.chop(2);
    throw Failure(failures);
}

void WorkerConnection::readingFailed()
{
    QSqlDatabase::database(m_name, false).close();
    m_current = (m_current + 1) % m_servers.size();
}
