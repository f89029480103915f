/*
 * Asks a database server for its Galera status rows and condenses them into one state that tells
 * whether the server may be used. ofServer first finds out whether clustering is on and hands over
 * to read only then; reason puts an unfit state into words.
 */
#include "erp/clusternodestate.h"

#include "erp/erpsql.h"

#include <QSqlDatabase>
#include <QSqlQuery>

ClusterNodeState ClusterNodeState::read(const QSqlDatabase &db)
{
    // The defaults count as not serving, so an answer without the wsrep_ready or the
    // wsrep_local_state row leaves the node unfit.
    ClusterNodeState state;
    QSqlQuery rows(db);
    if (!rows.exec(ErpSql::kWsrepState))
        return state;
    state.answered = true;
    while (rows.next()) {
        const QString variable = rows.value(0).toString().toLower();
        const QString value = rows.value(1).toString();
        if (variable == QLatin1String("wsrep_ready"))
            state.ready = value == QLatin1String("ON");
        else if (variable == QLatin1String("wsrep_local_state"))
            state.localState = value.toInt();
        else if (variable == QLatin1String("wsrep_local_state_comment"))
            state.comment = value;
        else if (variable == QLatin1String("wsrep_cluster_status"))
            state.clusterStatus = value;
    }
    return state;
}

ClusterNodeState ClusterNodeState::ofServer(const QSqlDatabase &db)
{
    QSqlQuery wsrep(db);
    const bool clusterNode =
        wsrep.exec(ErpSql::kWsrepOn) && wsrep.next() && wsrep.value(0).toInt() == 1;
    if (clusterNode)
        return read(db);
    // No status rows are read on this path, so the fields serves() tests are filled in here.
    ClusterNodeState serving;
    serving.answered = serving.ready = true;
    serving.localState = kSynced;
    return serving;
}

QString ClusterNodeState::reason() const
{
    // Tested first because an unanswered query also leaves ready false. The last text is reached
    // by elimination, so ask only when serves() is false.
    if (!answered)
        return QStringLiteral("não respondeu");
    if (!ready)
        return QStringLiteral("está fora do cluster, sem contato com a maioria dos nós "
                              "(estado %1, %2)")
            .arg(comment, clusterStatus);
    return QStringLiteral("não está em dia com o cluster (estado %1: uma cópia dos dados para "
                          "outro nó ou um backup o congela, e seus saldos param no tempo)")
        .arg(comment);
}
