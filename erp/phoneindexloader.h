#pragma once

#include "erp/phoneindex.h"
#include "erp/serverconfigfile.h"

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QSqlDatabase;

// Reads a PhoneIndex of the ERP's customers on a connection of its own, so that it can run on
// a worker thread while the dialogue goes on with the program's connection. The table is read
// by ranges of codes: no statement holds the server for long, whatever the table's size. The
// connection is opened at the first reading and kept for the next ones: a login per reading
// would put the ERP's login on the wire every period. Use it, and destroy it, on one thread.
class PhoneIndexLoader
{
public:
    // `connectOptions` as the program's own connection uses them (time-outs, TLS). The servers
    // are tried in order; a reading that fails starts the next one on the next server.
    PhoneIndexLoader(std::vector<ServerProfile> servers, QString connectOptions);
    ~PhoneIndexLoader();
    PhoneIndexLoader(const PhoneIndexLoader &) = delete;
    PhoneIndexLoader &operator=(const PhoneIndexLoader &) = delete;

    // Every customer row's phones, inactive ones too (a row made active again is a candidate
    // at once; each candidate is checked against its row anyway). Throws Failure when the
    // server fails, and then connects afresh at the next reading; answers null when `stop` was
    // set meanwhile.
    std::unique_ptr<PhoneIndex> load(const std::atomic<bool> &stop);

    static constexpr int kRowsPerRead = 50000;

private:
    // The open connection, opened when it is not.
    QSqlDatabase connection();
    std::unique_ptr<PhoneIndex> readAll(const QSqlDatabase &db, const std::atomic<bool> &stop);

    std::vector<ServerProfile> m_servers;
    std::size_t m_current = 0;
    QString m_connectOptions;
    QString m_name;
};
