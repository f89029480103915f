#include "erp/shopbalancereader.h"

#include "common/failure.h"
#include "erp/erpsql.h"
#include "erp/ledger.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantMap>

#include <cmath>

namespace {

QSqlQuery &exec(QSqlQuery &query, const QString &sql, const QVariantMap &values)
{
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw Failure(query.lastError().text().trimmed());
    for (auto value = values.cbegin(); value != values.cend(); ++value)
        query.bindValue(value.key(), value.value());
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
    const QVariantMap company{{QStringLiteral(":empresa"), m_empresa}};
    ShopBalance balance;
    QSqlQuery customers(db);
    if (exec(customers, ErpSql::kCompanyCustomersAndPoints, company).next()) {
        balance.customers = customers.value(0).toInt();
        balance.customersWithPoints = customers.value(1).toInt();
        balance.points = customers.value(2).toDouble();
    }
    QSqlQuery rules(db);
    if (exec(rules, ErpSql::kCompanyRules, company).next())
        balance.coefficient = rules.value(0).toDouble();
    // Without the program's ledger table (a login without the rights to add it) no operation
    // can have been made through the chat.
    QSqlQuery ledger(db);
    exec(ledger, ErpSql::kTableExists, {{QStringLiteral(":tabela"), Ledger::kTable}});
    if (!ledger.next() || ledger.value(0).toInt() == 0)
        return balance;
    QSqlQuery today(db);
    exec(today, ErpSql::kCompanyOperationsToday, company);
    while (today.next()) {
        const int count = today.value(1).toInt();
        const qint64 cents = std::llround(today.value(2).toDouble() * 100);
        if (today.value(0).toString() == QLatin1String("C")) {
            balance.credits = count;
            balance.creditCents = cents;
        } else if (today.value(0).toString() == QLatin1String("R")) {
            // Referral points are neither: no purchase, nothing redeemed.
            balance.redemptions = count;
            balance.redemptionCents = cents;
        }
    }
    return balance;
}
