#pragma once

#include <QString>

class QSqlDatabase;

// What a Galera cluster node says of itself. A node serves only while it is ready (in the
// cluster's majority, the Primary component) and Synced: a node that is Donor/Desynced (the
// donor of a copy of the data to another node, or under a backup's FLUSH TABLES WITH READ LOCK)
// still takes connections and answers reads, from data that stopped at the freeze, and holds
// every write until the freeze ends.
struct ClusterNodeState
{
    bool answered = false;
    bool ready = false;
    // wsrep_local_state: 4 while Synced.
    int localState = 0;
    QString comment;
    QString clusterStatus;

    static constexpr int kSynced = 4;

    // Reads the state on an open connection to a cluster node; `answered` is false when the
    // server did not answer.
    static ClusterNodeState read(const QSqlDatabase &db);
    // The same for any server: one that is no cluster node serves whenever it answers.
    static ClusterNodeState ofServer(const QSqlDatabase &db);

    bool serves() const { return answered && ready && localState == kSynced; }
    // In the majority and answering writes, but not in step with the others.
    bool outOfStep() const { return answered && ready && localState != kSynced; }
    // Why a node that does not serve is left, in the shop's words: what follows "o servidor X".
    QString reason() const;
};
