/*
 * Answers whether a server has served long enough to go back to. Calls to servesSteadily() drive
 * it: each collects a finished probe, starts another when due and answers from the timers alone,
 * so nothing advances between calls. The probe's thread shares no members with the caller, only
 * the future.
 */
#include "erp/homeserverwatch.h"

#include "erp/clusternodestate.h"

#include <QSqlDatabase>
#include <QUuid>

#include <algorithm>
#include <chrono>

HomeServerWatch::HomeServerWatch(ServerProfile home, QString connectOptions, int steadySeconds)
    : m_home(std::move(home))
    , m_connectOptions(std::move(connectOptions))
    , m_steadyMs(std::max(1, steadySeconds) * 1000)
{}

HomeServerWatch::~HomeServerWatch()
{
    if (m_probe.valid())
        m_probe.wait();
}

bool HomeServerWatch::servesSteadily()
{
    // get() empties the future, which lets the next probe start below; a running one is left
    // alone, so two never overlap.
    if (m_probe.valid() && m_probe.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        if (!m_probe.get())
            m_servingSince.invalidate();
        else if (!m_servingSince.isValid())
            m_servingSince.start();
    }
    // A few probes over the steady time: a server that fails in between is not taken back.
    const qint64 period = std::max<qint64>(500, m_steadyMs / 3);
    if (!m_probe.valid() && (!m_lastProbe.isValid() || m_lastProbe.elapsed() >= period)) {
        m_lastProbe.start();
        m_probe =
            std::async(std::launch::async, &HomeServerWatch::serves, m_home, m_connectOptions);
    }
    return m_servingSince.isValid() && m_servingSince.elapsed() >= m_steadyMs;
}

bool HomeServerWatch::serves(const ServerProfile &server, const QString &connectOptions)
{
    const QString name =
        QStringLiteral("erp-home-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool serving = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setConnectOptions(connectOptions);
        server.applyTo(db);
        serving = db.open() && ClusterNodeState::ofServer(db).serves();
        db.close();
    }
    // Only after the block has destroyed `db`: Qt wants no QSqlDatabase object left on a
    // connection being removed.
    QSqlDatabase::removeDatabase(name);
    return serving;
}
