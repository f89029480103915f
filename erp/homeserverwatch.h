#pragma once

#include "erp/serverconfigfile.h"

#include <QElapsedTimer>
#include <QString>

#include <future>

// Watches the shop's own server (the server configuration file's, usually the nearest) while the
// program works on another: now and then a probe on a thread of its own logs in and reads whether
// the server serves, and on a cluster node whether it is Synced with the others. The probe never
// holds the caller: a server that does not answer costs the probe's thread its connect time-out.
// Use it, and destroy it, on one thread; destroying it waits for a probe under way.
class HomeServerWatch
{
public:
    // `connectOptions` as the program's own connection uses them; the server counts as back
    // once every probe over `steadySeconds` found it serving.
    HomeServerWatch(ServerProfile home, QString connectOptions, int steadySeconds);
    ~HomeServerWatch();
    HomeServerWatch(const HomeServerWatch &) = delete;
    HomeServerWatch &operator=(const HomeServerWatch &) = delete;

    // Whether the server has served without a break for the steady time; starts the next probe
    // when it is due.
    bool servesSteadily();

    // One probe: whether the server lets the login in and serves (a cluster node: ready and
    // Synced).
    static bool serves(const ServerProfile &server, const QString &connectOptions);

private:
    ServerProfile m_home;
    QString m_connectOptions;
    int m_steadyMs;
    QElapsedTimer m_lastProbe;
    // Since when every probe found the server serving; invalid after a probe that did not.
    QElapsedTimer m_servingSince;
    std::future<bool> m_probe;
};
