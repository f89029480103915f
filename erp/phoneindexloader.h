#pragma once

#include "erp/phoneindex.h"
#include "erp/serverconfigfile.h"
#include "erp/workerconnection.h"

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QSqlDatabase;

// Reads a PhoneIndex of the ERP's customers on a connection of its own, so that it can run on
// a worker thread while the dialogue goes on with the program's connection. The table is read
// by ranges of codes: no statement holds the server for long, whatever the table's size. Use it,
// and destroy it, on one thread.
class PhoneIndexLoader
{
public:
    // `connectOptions` as the program's own connection uses them (time-outs, TLS). The servers
    // are tried in order; a reading that fails starts the next one on the next server.
    PhoneIndexLoader(std::vector<ServerProfile> servers, QString connectOptions);

    // Every customer row's phones, inactive ones too (a row made active again is a candidate
    // at once; each candidate is checked against its row anyway). Throws Failure when the
    // server fails, and then connects afresh at the next reading; answers null when `stop` was
    // set meanwhile.
    std::unique_ptr<PhoneIndex> load(const std::atomic<bool> &stop);

    static constexpr int kRowsPerRead = 50000;

private:
    std::unique_ptr<PhoneIndex> readAll(const QSqlDatabase &db, const std::atomic<bool> &stop);

    WorkerConnection m_connection;
};
