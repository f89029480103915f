#pragma once

#include "tests/support/testdatabase.h"

#include <QString>
#include <QStringList>

// The tests' three-node Galera cluster that ./test.sh starts (scripts/galera.sh), from the
// environment it exports (PONTUARO_GALERA_*). Throws when it is not there, so that a cluster
// test fails with the reason instead of being skipped. The node operations run the script's
// own helpers and wait for them: a killed node is gone, a started or rejoined one Synced.
namespace GaleraCluster {

constexpr int kNodes = 3;

// Node 1 to 3 as a server the tests connect to.
TestServer node(int n);
// "127.0.0.1:port" of node n, as [ERP] Servidores names it.
QString address(int n);

void kill(int n);
void start(int n);
// Cut off from the others: the node answers 1047 to statements on tables.
void isolate(int n);
void rejoin(int n);
// Out of step with the others while it stays in the cluster (Donor/Desynced), as a donor of the
// data is: under a backup's FLUSH TABLES WITH READ LOCK (it applies nothing meanwhile), or with
// wsrep_desync. Thawed, it is Synced again.
enum class Freeze {
    ReadLock,
    Desync,
};
void freeze(int n, Freeze how);
void thaw(int n);
// The lines of node n's error log.
QStringList errorLog(int n);
// Every node running and Synced again, whatever a test did to them.
void heal();
// Every node holds what the cluster committed so far: a test's database, made through one
// node, is there on the others before programs connect to them.
void waitForEveryNode();

} // namespace GaleraCluster
