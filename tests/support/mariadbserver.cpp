/*
 * Runs a private MariaDB server for a test: it creates the data files, starts mariadbd and sets up
 * the accounts, all from the constructor. The two temporary folders and m_server.port are fixed at
 * construction and shared by every later step, which is why stop() followed by start() comes back
 * with the same data at the same address. Administration goes through the Unix socket as root,
 * while tests connect over TCP with the account in m_server. Failures surface as exceptions,
 * except in the destructor.
 */
#include "tests/support/mariadbserver.h"

#include "tests/support/waiting.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTcpServer>

#include <stdexcept>

#include <pwd.h>
#include <unistd.h>

namespace {

// kStartTimeoutMs also limits each SQL client run, not only the server's start.
constexpr int kInstallTimeoutMs = 120000;
constexpr int kStartTimeoutMs = 60000;
constexpr int kStopTimeoutMs = 60000;

// Both mariadb-install-db and mariadbd get this name as --user, so the files one creates belong to
// the account the other runs under.
QString userName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    if (!entry)
        throw std::runtime_error("cannot tell the user this test runs as");
    return QString::fromLocal8Bit(entry->pw_name);
}

// Listening on port 0 lets the system choose. The probe closes on return, which frees the number
// for mariadbd to bind.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free port on 127.0.0.1");
    return probe.serverPort();
}

// Runs a client program to its end; its output when it succeeds, an exception otherwise.
QByteArray runTool(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    // waitForFinished is also false when the program could not be started, so a missing tool ends
    // here too, with empty output in the message.
    if (!tool.waitForFinished(timeoutMs) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        throw std::runtime_error(program.toStdString() +
                                 " failed: " + tool.readAll().toStdString());
    return tool.readAll();
}

} // namespace

// If a step throws, the destructor does not run, but the members are still destroyed: QProcess
// kills a server already started, then the folders are removed.
MariaDbServer::MariaDbServer(QStringList serverOptions)
    : m_socketDir(QStringLiteral("/tmp/pontuaro-db-XXXXXX"))
    , m_serverOptions(std::move(serverOptions))
{
    if (!m_dataDir.isValid() || !m_socketDir.isValid())
        throw std::runtime_error("cannot make the server's folders");
    m_server.host = QStringLiteral("127.0.0.1");
    m_server.port = freePort();
    m_server.user = QStringLiteral("pontuaro");
    // Base 36 gives only digits and lower-case letters, at most 13 for 64 bits, so the password
    // fits between the SQL quotes below without escaping.
    m_server.password =
        QString::number(QRandomGenerator::system()->generate64(), 36) + QStringLiteral("Db");
    // Temporary files of its own: installations that share /tmp at the same moment fail.
    QDir(m_dataDir.path()).mkpath(QStringLiteral("tmp"));
    install();
    // Must exist before start() passes it as --secure-file-priv, the folder the server confines
    // file import and export to.
    QDir(m_dataDir.path()).mkpath(QStringLiteral("files"));
    // The SQL below needs a server that answers. There, @drops is NULL when no account matches,
    // and 'DO 0' then stands in for the DROP. In the grant, `\_` is a literal underscore and `%` a
    // wildcard: pontuaro_a is covered, pontuaroa is not.
    start();
    // As scripts/mariadb.sh does: root on the socket only, nobody anonymous, the tests' user on
    // the tests' databases only.
    runAsAdministrator(
        QStringLiteral(
            "SET @drops = (SELECT GROUP_CONCAT(CONCAT(\"'\", user, \"'@'\", host, \"'\")) "
            "FROM mysql.user WHERE (user = 'root' AND host <> 'localhost') OR user = ''); "
            "SET @sql = IF(@drops IS NULL, 'DO 0', CONCAT('DROP USER ', @drops)); "
            "PREPARE dropOthers FROM @sql; EXECUTE dropOthers; "
            "CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY '%2'; "
            "GRANT ALL PRIVILEGES ON `pontuaro\\_%`.* TO '%1'@'127.0.0.1'; "
            "FLUSH PRIVILEGES;")
            .arg(m_server.user, m_server.password));
}

// Does not use stop(), which may throw. The process has to be gone before the members' destruction
// removes the folders it writes to.
MariaDbServer::~MariaDbServer()
{
    if (!running())
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(kStopTimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopTimeoutMs);
    }
}

// The "normal" root method leaves root without a password, which the later -uroot calls rely on.
// --no-defaults has to come first and keeps the machine's own option files out.
void MariaDbServer::install()
{
    runTool(QStringLiteral("mariadb-install-db"),
            {QStringLiteral("--no-defaults"),
             QStringLiteral("--datadir=") + QDir(m_dataDir.path()).filePath(QStringLiteral("data")),
             QStringLiteral("--tmpdir=") + QDir(m_dataDir.path()).filePath(QStringLiteral("tmp")),
             QStringLiteral("--user=") + userName(),
             QStringLiteral("--auth-root-authentication-method=normal"),
             QStringLiteral("--skip-test-db")},
            kInstallTimeoutMs);
}

void MariaDbServer::start()
{
    if (running())
        return;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Append keeps the log of earlier runs across a restart.
    m_process.setStandardOutputFile(QDir(m_dataDir.path()).filePath(QStringLiteral("server.log")),
                                    QIODevice::Append);
    m_process.start(
        QStringLiteral("mariadbd"),
        QStringList{
            QStringLiteral("--no-defaults"),
            QStringLiteral("--datadir=") + QDir(m_dataDir.path()).filePath(QStringLiteral("data")),
            QStringLiteral("--tmpdir=") + QDir(m_dataDir.path()).filePath(QStringLiteral("tmp")),
            QStringLiteral("--socket=") + m_socketDir.filePath(QStringLiteral("mariadb.sock")),
            QStringLiteral("--port=%1").arg(m_server.port),
            QStringLiteral("--bind-address=127.0.0.1"), QStringLiteral("--user=") + userName(),
            QStringLiteral("--pid-file=") + m_socketDir.filePath(QStringLiteral("mariadb.pid")),
            QStringLiteral("--secure-file-priv=") +
                QDir(m_dataDir.path()).filePath(QStringLiteral("files")),
            QStringLiteral("--local-infile=0"), QStringLiteral("--skip-name-resolve"),
            QStringLiteral("--innodb-buffer-pool-size=32M"),
            QStringLiteral("--innodb-flush-log-at-trx-commit=2")} +
            m_serverOptions);
    // The wait also ends when mariadbd exits, so a rejected option fails at once instead of after
    // 60 seconds; the second running() tells the two outcomes apart.
    if (!waitUntil([this] { return answers() || !running(); }, kStartTimeoutMs) || !running())
        throw std::runtime_error("mariadbd did not start; see its log in " +
                                 m_dataDir.path().toStdString());
}

// On a timeout the process is left running and the exception reports it.
void MariaDbServer::stop()
{
    if (!running())
        return;
    m_process.terminate();
    if (!waitUntil([this] { return !running(); }, kStopTimeoutMs))
        throw std::runtime_error("mariadbd did not stop");
}

// mariadb-admin ping succeeds as soon as the server responds, even if it would refuse the login. A
// ping that hangs counts as no answer after 5 seconds.
bool MariaDbServer::answers() const
{
    QProcess ping;
    ping.start(QStringLiteral("mariadb-admin"),
               {QStringLiteral("--no-defaults"),
                QStringLiteral("--socket=") + m_socketDir.filePath(QStringLiteral("mariadb.sock")),
                QStringLiteral("-uroot"), QStringLiteral("ping")});
    return ping.waitForFinished(5000) && ping.exitStatus() == QProcess::NormalExit &&
           ping.exitCode() == 0;
}

// Client warnings would appear in the result too, because runTool merges both output channels.
QByteArray MariaDbServer::administer(const QString &sql) const
{
    return runTool(
        QStringLiteral("mariadb"),
        {QStringLiteral("--no-defaults"),
         QStringLiteral("--socket=") + m_socketDir.filePath(QStringLiteral("mariadb.sock")),
         QStringLiteral("-uroot"), QStringLiteral("--batch"), QStringLiteral("--skip-column-names"),
         QStringLiteral("-e"), sql},
        kStartTimeoutMs);
}

// All statements go to one client and so one session, which the user variables and the prepared
// statement need. The output is dropped, but a failing statement still throws.
void MariaDbServer::runAsAdministrator(const QString &sql) const
{
    runTool(QStringLiteral("mariadb"),
            {QStringLiteral("--no-defaults"),
             QStringLiteral("--socket=") + m_socketDir.filePath(QStringLiteral("mariadb.sock")),
             QStringLiteral("-uroot"), QStringLiteral("-e"), sql},
            kStartTimeoutMs);
}
