#include "erp/shopbalancereader.h"

#include "common/failure.h"
#include "erp/erpsql.h"
#include "erp/ledger.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace {

QSqlQuery &exec(QSqlQuery &query, const QString &sql, int empresa)
{
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw Failure(query.lastError().text().trimmed());
    query.bindValue(QStringLiteral(":empresa"), empresa);
    if (!query.exec())
        throw Failure(query.lastError().text().trimmed());
    return query;
}

} // namespace

qint64 ShopBalance::pointsCents() const
{
    Ledger::Balance balance;
    balance.points = points;
    balance.coefficient = coefficient;
    return balance.cents();
}

ShopBalanceReader::ShopBalanceReader(std::vector<ServerProfile> servers, QString connectOptions,
                                     int empresa)
    : m_connection(std::move(servers), std::move(connectOptions), QStringLiteral("erp-balance"))
    , m_empresa(empresa)
{}

ShopBalance ShopBalanceReader::read()
{
    const QSqlDatabase db = m_connection.open();
    try {
        return readOn(db);
    } catch (const Failure &) {
        m_connection.readingFailed();
        throw;
    }
}

ShopBalance ShopBalanceReader::readOn(const QSqlDatabase &db)
{
    ShopBalance balance;
    QSqlQuery customers(db);
    if (exec(customers, ErpSql::kCompanyCustomersAndPoints, m_empresa).next()) {
        balance.customers = customers.value(0).toInt();
        balance.customersWithPoints = customers.value(1).toInt();
        balance.points = customers.value(2).toDouble();
    }
    QSqlQuery rules(db);
    if (exec(rules, ErpSql::kCompanyRules, m_empresa).next())
        balance.coefficient = rules.value(0).toDouble();
    QSqlQuery today(db);
    exec(today, ErpSql::kCompanyOperationsToday, m_empresa);
    while (today.next()) {
        const int count = today.value(1).toInt();
        const qint64 cents = std::llround(today.value(2).toDouble() * 100);
        if (today.value(0).toString() == QLatin1String("C")) {
            balance.credits = count;
            balance.creditCents = cents;
        } else {
            balance.redemptions = count;
            balance.redemptionCents = cents;
        }
    }
    return balance;
}
