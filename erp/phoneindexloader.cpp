#include "erp/phoneindexloader.h"

#include "common/failure.h"
#include "erp/erpsql.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

// A connection that exists for one load and is removed with it.
class OwnConnection
{
public:
    OwnConnection(const ServerProfile &server, const QString &options)
        : m_name(QStringLiteral("erp-index-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
        server.applyTo(db);
        db.setConnectOptions(options);
        if (!db.open()) {
            // Every reading while the server is down would otherwise leave a connection behind.
            const QString failure = db.lastError().text().trimmed();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw Failure(failure);
        }
    }
    ~OwnConnection()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    OwnConnection(const OwnConnection &) = delete;
    OwnConnection &operator=(const OwnConnection &) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

} // namespace

PhoneIndexLoader::PhoneIndexLoader(ServerProfile server, QString connectOptions)
    : m_server(std::move(server))
    , m_connectOptions(std::move(connectOptions))
{}

std::unique_ptr<PhoneIndex> PhoneIndexLoader::load(const std::atomic<bool> &stop) const
{
    auto index = std::make_unique<PhoneIndex>();
    const OwnConnection connection(m_server, m_connectOptions);
    {
        QSqlQuery rows(connection.database());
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
    }
    index->finish();
    return index;
}
