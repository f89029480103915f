/*
 * Decides through a lock file and a local socket which process serves a folder. claim() comes
 * first and needs no event loop: it takes the lock, or asks the holder over the socket with
 * blocking waits. Only the process that got the lock may call listen(), after which
 * answerConnection() replies from the event loop. Each side sends one line, and its newline tells
 * the other that the message is complete.
 */
#include "app/singleinstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kActivated = QByteArrayLiteral("ok\n");
constexpr int kAnswerMs = 5000;
// A first copy holds the lock a moment before it listens: a later start waits that long.
constexpr int kHolderStartMs = 15000;

QString lockPath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral(".pontuaro.lock"));
}

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_lock(lockPath(folder))
{
    // Only a lock whose process is gone is stale, however old: a shop's program runs for months.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lock.isLocked())
        m_lock.unlock();
}

QString SingleInstance::serverName(const QString &folder)
{
    // The canonical path is empty for a folder that does not exist, and the absolute path then
    // takes its place. The 24 hex digits keep the name at 33 characters however long the path is;
    // socket names have a length limit.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash(
        (canonical.isEmpty() ? QDir(folder).absolutePath() : canonical).toUtf8(),
        QCryptographicHash::Sha256);
    return QStringLiteral("pontuaro-") + QString::fromLatin1(hash.toHex().left(24));
}

SingleInstance::Outcome SingleInstance::claim()
{
    const QDeadlineTimer deadline(kHolderStartMs);
    while (true) {
        if (m_lock.tryLock(0))
            return Outcome::First;
        // These errors are not about another holder, so asking or waiting would not help.
        if (m_lock.error() == QLockFile::PermissionError ||
            m_lock.error() == QLockFile::UnknownError) {
            m_problem = QStringLiteral("Não foi possível criar o arquivo de trava %1 (a pasta "
                                       "permite gravar?)")
                            .arg(QDir::toNativeSeparators(lockPath(m_folder)));
            return Outcome::Unknown;
        }
        QString host;
        QString application;
        m_lock.getLockInfo(&m_holderPid, &host, &application);
        // Asked before the deadline is checked, so the holder gets at least one chance. If it ends
        // meanwhile, the next round can take the lock.
        if (askHolderToActivate())
            return Outcome::AnotherRuns;
        if (deadline.hasExpired()) {
            m_problem = QStringLiteral("Outra cópia do Pontuaro (processo %1) usa esta pasta e "
                                       "não respondeu; feche-a antes de abrir o programa de novo")
                            .arg(m_holderPid);
            return Outcome::Unknown;
        }
        QThread::msleep(200);
    }
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(m_folder);
    // The lock is ours, so a socket of that name is left from a copy that crashed.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        m_problem = QStringLiteral("Não foi possível abrir o canal local %1: %2")
                        .arg(name, m_server->errorString());
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answerConnection);
    return true;
}

bool SingleInstance::askHolderToActivate()
{
    QLocalSocket socket;
    socket.connectToServer(serverName(m_folder));
    if (!socket.waitForConnected(kAnswerMs))
        return false;
    socket.write(kActivate);
    if (!socket.waitForBytesWritten(kAnswerMs))
        return false;
    QByteArray answer;
    const QDeadlineTimer deadline(kAnswerMs);
    // The answer may come in pieces; passing the remaining time keeps the whole wait near 5
    // seconds. On a timeout the text is incomplete and the comparison below fails.
    while (!answer.endsWith('\n') && !deadline.hasExpired() &&
           socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
        answer += socket.readAll();
    return answer == kActivated;
}

void SingleInstance::answerConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // A short request; anything else than the one request is left unanswered.
            if (!socket->canReadLine())
                return;
            if (socket->readLine() != kActivate) {
                socket->disconnectFromServer();
                return;
            }
            // With no callback, before the window is ready or after its loop has ended, the
            // request is still acknowledged and the later start ends.
            if (onActivationRequested)
                onActivationRequested();
            // Sent after the callback, so the later start ends only once the window was called
            // forward. disconnectFromServer() waits for bytes still to be written.
            socket->write(kActivated);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}
