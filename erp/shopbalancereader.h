#pragma once

#include "erp/serverconfigfile.h"
#include "erp/workerconnection.h"

#include <QString>

#include <vector>

// The shop's balance in the programme: aggregates of its company's credit rows and of today's
// operations in the ledger. Counts only: no customer's name or phone is in it.
struct ShopBalance
{
    // Customers with a credit row of the company, and those whose rows sum to more than nothing.
    int customers = 0;
    int customersWithPoints = 0;
    // The points those customers hold, and the reais a point is worth here.
    double points = 0;
    double coefficient = 0;
    // Today's credits and redemptions made through the chat (the ledger), and their reais.
    int credits = 0;
    qint64 creditCents = 0;
    int redemptions = 0;
    qint64 redemptionCents = 0;

    // The points' value, whole cents, never rounded up.
    qint64 pointsCents() const;
};

// Reads a company's ShopBalance on a connection of its own, so that it can run on a worker
// thread: at a million credit rows the aggregate takes a noticeable fraction of a second, which
// the customers' answers must not wait for. Use it, and destroy it, on one thread.
class ShopBalanceReader
{
public:
    ShopBalanceReader(std::vector<ServerProfile> servers, QString connectOptions, int empresa);

    // Throws Failure when the server fails; the next reading connects afresh.
    ShopBalance read();

private:
    ShopBalance readOn(const QSqlDatabase &db);

    WorkerConnection m_connection;
    int m_empresa;
};
