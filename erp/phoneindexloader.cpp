#include "erp/phoneindexloader.h"

#include "common/failure.h"
#include "erp/erpsql.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

PhoneIndexLoader::PhoneIndexLoader(std::vector<ServerProfile> servers, QString connectOptions)
    : m_servers(std::move(servers))
    , m_connectOptions(std::move(connectOptions))
    , m_name(QStringLiteral("erp-index-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{}

PhoneIndexLoader::~PhoneIndexLoader()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase PhoneIndexLoader::connection()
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

std::unique_ptr<PhoneIndex> PhoneIndexLoader::load(const std::atomic<bool> &stop)
{
    const QSqlDatabase db = connection();
    try {
        return readAll(db, stop);
    } catch (const Failure &) {
        // Whatever failed, the next reading starts on a fresh login, on the next server.
        QSqlDatabase::database(m_name, false).close();
        m_current = (m_current + 1) % m_servers.size();
        throw;
    }
}

std::unique_ptr<PhoneIndex> PhoneIndexLoader::readAll(const QSqlDatabase &db,
                                                      const std::atomic<bool> &stop)
{
    auto index = std::make_unique<PhoneIndex>();
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    if (!rows.prepare(ErpSql::customersAfterLimited(kRowsPerRead)))
        throw Failure(rows.lastError().text().trimmed());
    int after = 0;
    for (;;) {
        if (stop)
            return nullptr;
        rows.bindValue(QStringLiteral(":depois"), after);
        if (!rows.exec())
            throw Failure(rows.lastError().text().trimmed());
        int read = 0;
        while (rows.next()) {
            after = rows.value(0).toInt();
            index->add(after, rows.value(1).toString());
            index->add(after, rows.value(2).toString());
            ++read;
        }
        if (read < kRowsPerRead)
            break;
    }
    index->finish();
    return index;
}
