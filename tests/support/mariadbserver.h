#pragma once

#include "tests/support/testdatabase.h"

#include <QProcess>
#include <QTemporaryDir>

// A MariaDB server of one test's own, as scripts/mariadb.sh starts the shared one: a fresh data
// folder (mariadb-install-db), mariadbd on a free loopback port, a user with a random password.
// Unlike the shared server it may be stopped and started again, as a shop's server restarts;
// it keeps its port and its data. Throws std::runtime_error when it cannot be set up.
class MariaDbServer
{
public:
    // `serverOptions` go to mariadbd as they are, e.g. a TLS certificate and key.
    explicit MariaDbServer(QStringList serverOptions = {});
    ~MariaDbServer();
    MariaDbServer(const MariaDbServer &) = delete;
    MariaDbServer &operator=(const MariaDbServer &) = delete;

    // Where to connect, for TestDatabase and the program's server configuration.
    const TestServer &server() const { return m_server; }

    // Ends the server as an administrator stopping it would, and waits for its end.
    void stop();
    // Starts it again on the same port and data, and waits until it answers.
    void start();
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // Runs statements as the server's administrator (accounts, rights) and answers what the
    // client printed, tab-separated, without column names.
    QByteArray administer(const QString &sql) const;

private:
    void install();
    bool answers() const;
    void runAsAdministrator(const QString &sql) const;

    QTemporaryDir m_dataDir;
    QTemporaryDir m_socketDir; // under /tmp: socket paths are limited to about 100 characters
    QProcess m_process;
    TestServer m_server;
    QStringList m_serverOptions;
};
