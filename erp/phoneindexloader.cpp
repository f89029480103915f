/*
 * Fills a PhoneIndex from the customer table, page by page, on the loader's own connection. load()
 * opens it and readAll() adds both phone fields of each row, then finishes the index after the
 * last page. A failed statement becomes a Failure, which load() reports to the connection before
 * passing it on.
 */
#include "erp/phoneindexloader.h"

#include "common/failure.h"
#include "erp/erpsql.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

PhoneIndexLoader::PhoneIndexLoader(std::vector<ServerProfile> servers, QString connectOptions)
    : m_connection(std::move(servers), std::move(connectOptions), QStringLiteral("erp-index"))
{}

std::unique_ptr<PhoneIndex> PhoneIndexLoader::load(const std::atomic<bool> &stop)
{
    const QSqlDatabase db = m_connection.open();
    try {
        return readAll(db, stop);
    } catch (const Failure &) {
        m_connection.readingFailed();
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
    // Each page starts after the last code of the one before, so the rows must come in ascending
    // order of code. With 120000 customers the reads give 50000, 50000 and 20000 rows, and the
    // short one ends the loop.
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
