/*
 * Drives the test cluster by running shell functions of scripts/galera.sh, each call in a new
 * bash, with ports, user and password taken from environment variables. Node operations go through
 * helper(), which blocks until the script is done and throws with its output on failure.
 * waitForEveryNode() talks to the nodes by SQL instead, and errorLog() reads a file from disk.
 */
#include "tests/support/galeracluster.h"

#include "tests/support/testfiles.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <stdexcept>

namespace GaleraCluster {
namespace {

// An unset variable and an empty one are treated alike, since qgetenv() returns an empty array for
// both.
QString environment(const char *name)
{
    const QByteArray value = qgetenv(name);
    if (value.isEmpty())
        throw std::runtime_error(std::string(name) +
                                 " is not set: cluster tests need the Galera cluster that "
                                 "./test.sh starts");
    return QString::fromLocal8Bit(value);
}

// Runs one of the script's helpers; a node operation waits for the cluster, up to minutes.
void helper(const QString &call)
{
    // The && keeps the call from running when the script cannot be sourced, and the exit code
    // reports that failure too. The call is shell text, so heal() can pass a whole if statement.
    // The wait ends after five minutes, and merging the channels puts stderr into the exception.
    QProcess bash;
    bash.setProcessChannelMode(QProcess::MergedChannels);
    bash.start(QStringLiteral("bash"),
               {QStringLiteral("-c"),
                QStringLiteral("source \"%1\" && %2")
                    .arg(sourceFilePath(QStringLiteral("scripts/galera.sh")), call)});
    if (!bash.waitForFinished(300000) || bash.exitStatus() != QProcess::NormalExit ||
        bash.exitCode() != 0)
        throw std::runtime_error(call.toStdString() + " failed: " + bash.readAll().toStdString());
}

QString nodeVariable(int n, const char *what)
{
    // For n = 2 and "PORT" the name is PONTUARO_GALERA_NODE2_PORT. The temporary byte array lives
    // until environment() has returned, so the pointer stays valid.
    return environment(QStringLiteral("PONTUARO_GALERA_NODE%1_%2")
                           .arg(n)
                           .arg(QLatin1String(what))
                           .toLatin1()
                           .constData());
}

} // namespace

TestServer node(int n)
{
    return {QStringLiteral("127.0.0.1"), nodeVariable(n, "PORT").toInt(),
            environment("PONTUARO_GALERA_USER"), environment("PONTUARO_GALERA_PASSWORD")};
}

QString address(int n)
{
    return QStringLiteral("127.0.0.1:") + nodeVariable(n, "PORT");
}

void kill(int n)
{
    helper(QStringLiteral("galera_node_kill %1").arg(n));
}

void start(int n)
{
    helper(QStringLiteral("galera_node_start %1").arg(n));
}

void isolate(int n)
{
    helper(QStringLiteral("galera_node_isolate %1").arg(n));
}

void rejoin(int n)
{
    helper(QStringLiteral("galera_node_rejoin %1").arg(n));
}

void freeze(int n, Freeze how)
{
    helper(QStringLiteral("galera_node_freeze %1 %2")
               .arg(n)
               .arg(how == Freeze::ReadLock ? QStringLiteral("lock") : QStringLiteral("desync")));
}

void thaw(int n)
{
    helper(QStringLiteral("galera_node_thaw %1").arg(n));
}

QStringList errorLog(int n)
{
    QFile log(
        QStringLiteral("%1/node%2/server.log").arg(environment("PONTUARO_GALERA_BASE")).arg(n));
    if (!log.open(QIODevice::ReadOnly))
        throw std::runtime_error("node " + std::to_string(n) +
                                 "'s error log: " + log.errorString().toStdString());
    // Empty lines are dropped, so an index in the list is not a line number of the file.
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void heal()
{
    for (int n = 1; n <= kNodes; ++n) {
        // The order of the checks matters: a node without a process has to be started before its
        // status means anything, and a desynced one also fails the "Synced Primary" test, so it
        // would be rejoined instead of thawed if that came first. For a healthy node no branch
        // runs and the if statement exits with 0, which helper() takes as success.
        helper(QStringLiteral("if [ -z \"$(galera_node_pids %1)\" ]; then galera_node_start %1; "
                              "elif galera_node_status %1 | grep -q '^Donor/Desynced'; then "
                              "galera_node_thaw %1; "
                              "elif ! galera_node_status %1 | grep -q '^Synced Primary'; then "
                              "galera_node_rejoin %1; fi")
                   .arg(n));
    }
}

void waitForEveryNode()
{
    for (int n = 1; n <= kNodes; ++n) {
        // A fresh name keeps addDatabase() from replacing a connection that a test already holds.
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            const TestServer server = node(n);
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            db.setHostName(server.host);
            db.setPort(server.port);
            db.setUserName(server.user);
            db.setPassword(server.password);
            QSqlQuery query(db);
            // A read with the wait for the cluster returns once the node applied everything
            // committed before it.
            if (!db.open() || !query.exec(QStringLiteral("set session wsrep_sync_wait = 1")) ||
                !query.exec(QStringLiteral("select count(*) from information_schema.schemata")))
                throw std::runtime_error(
                    "node " + std::to_string(n) + " did not catch up: " +
                    (db.isOpen() ? query.lastError() : db.lastError()).text().toStdString());
        }
        // Runs after the inner block, because db and query must be gone before their connection is
        // removed.
        QSqlDatabase::removeDatabase(name);
    }
}

} // namespace GaleraCluster
