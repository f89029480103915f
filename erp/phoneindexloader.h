#pragma once

#include "erp/phoneindex.h"
#include "erp/serverconfigfile.h"

#include <QString>

#include <atomic>
#include <memory>

// Reads a PhoneIndex of the ERP's customers on a connection of its own, so that it can run on
// a worker thread while the dialogue goes on with the program's connection. The table is read
// by ranges of codes: no statement holds the server for long, whatever the table's size.
class PhoneIndexLoader
{
public:
    // `connectOptions` as the program's own connection uses them (time-outs).
    PhoneIndexLoader(ServerProfile server, QString connectOptions);

    // Every customer row's phones, inactive ones too (a row made active again is a candidate
    // at once; each candidate is checked against its row anyway). Throws Failure when the
    // server fails; answers null when `stop` was set meanwhile.
    std::unique_ptr<PhoneIndex> load(const std::atomic<bool> &stop) const;

    static constexpr int kRowsPerRead = 50000;

private:
    ServerProfile m_server;
    QString m_connectOptions;
};
