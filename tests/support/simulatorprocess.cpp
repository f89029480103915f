/*
 * Runs a Node.js server as a child process for a test and talks to it over HTTP with blocking
 * calls. The constructor returns only after the server has printed its address, which becomes the
 * base of the later requests; a failed start throws. Requests pass through get() or post() into
 * wait(), which runs the event loop until the reply is finished, so timers and signals of the test
 * go on firing meanwhile. The destructor ends the process.
 */
#include "tests/support/simulatorprocess.h"

#include "tests/support/testfiles.h"
#include "tests/support/waiting.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>
#include <stdexcept>

namespace {

constexpr int kStartTimeoutMs = 15000;
constexpr int kStopTimeoutMs = 5000;
constexpr int kRequestTimeoutMs = 10000;

QString nodeExecutable()
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        throw std::runtime_error("Node.js (node) is not installed; scripts/deps.sh installs it");
    return node;
}

QString simulatorFolder()
{
    const QString folder = sourceFilePath(QStringLiteral("sim"));
    if (!QDir(folder).exists(QStringLiteral("node_modules")))
        throw std::runtime_error("the simulator's npm packages are missing: run "
                                 "'source scripts/sim.sh && sim_install' or ./test.sh");
    return folder;
}

} // namespace

SimulatorProcess::SimulatorProcess(const QStringList &extraArguments)
{
    // Loopback requests go straight to the server even where the machine is set up to use a proxy.
    m_network.setProxy(QNetworkProxy::NoProxy);
    const QString folder = simulatorFolder();
    m_process.setWorkingDirectory(folder);
    // Port 0 lets the system pick a free port, so the real address is known only from what the
    // server prints.
    m_process.start(nodeExecutable(),
                    QStringList{QDir(folder).filePath(QStringLiteral("server.js")),
                                QStringLiteral("--port"), QStringLiteral("0")} +
                        extraArguments);

    static const QRegularExpression ready(
        QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
    // Output is gathered across reads because the address line may arrive in pieces; the match
    // runs on the whole text so far.
    QByteArray output;
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        // A wait that ends without data is no failure: the short step lets the loop look again at
        // the deadline and at whether the process has exited.
        m_process.waitForReadyRead(100);
        output += m_process.readAllStandardOutput();
        const QRegularExpressionMatch match = ready.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_base = QUrl(match.captured(1));
            return;
        }
    }
    const QByteArray errors = m_process.readAllStandardError();
    // A constructor that throws gets no destructor call, so the process has to be ended here.
    m_process.kill();
    m_process.waitForFinished(kStopTimeoutMs);
    throw std::runtime_error("the simulator did not start: " + output.toStdString() +
                             errors.toStdString());
}

SimulatorProcess::~SimulatorProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // A process that has not ended five seconds after the polite request is killed.
    if (!m_process.waitForFinished(kStopTimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopTimeoutMs);
    }
}

QUrl SimulatorProcess::url(const QString &path) const
{
    return m_base.resolved(QUrl(path));
}

QString SimulatorProcess::hostAndPort() const
{
    return QStringLiteral("%1:%2").arg(m_base.host()).arg(m_base.port());
}

HttpAnswer SimulatorProcess::get(const QString &path)
{
    return wait(m_network.get(QNetworkRequest(url(path))));
}

HttpAnswer SimulatorProcess::post(const QString &path, const QByteArray &json)
{
    QNetworkRequest request(url(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return wait(m_network.post(request, json));
}

HttpAnswer SimulatorProcess::incoming(const QString &from, const QString &body, const QString &name,
                                      const QString &phone)
{
    QJsonObject message{{QStringLiteral("from"), from}, {QStringLiteral("body"), body}};
    if (!name.isEmpty())
        message.insert(QStringLiteral("pushname"), name);
    if (!phone.isEmpty())
        message.insert(QStringLiteral("phone"), phone);
    return post(QStringLiteral("/api/incoming"),
                QJsonDocument(message).toJson(QJsonDocument::Compact));
}

QStringList SimulatorProcess::textsTo(const QString &phone)
{
    QStringList texts;
    const QJsonArray outbox = get(QStringLiteral("/api/outbox?to=") + phone).json().array();
    for (const QJsonValue &entry : outbox)
        texts.append(entry.toObject().value(QStringLiteral("body")).toString());
    return texts;
}

int SimulatorProcess::unreadCount(const QString &phone)
{
    const QJsonArray chats =
        get(QStringLiteral("/api/state")).json().object().value(QStringLiteral("chats")).toArray();
    for (const QJsonValue &chat : chats) {
        if (chat.toObject().value(QStringLiteral("id")).toString() ==
            phone + QStringLiteral("@c.us"))
            return chat.toObject().value(QStringLiteral("unreadCount")).toInt();
    }
    return 0;
}

HttpAnswer SimulatorProcess::wait(QNetworkReply *reply)
{
    const std::unique_ptr<QNetworkReply> owned(reply);
    // The reply makes progress only while events are processed. On a time-out the throw still
    // deletes it, through the owning pointer.
    if (!waitUntil([reply] { return reply->isFinished(); }, kRequestTimeoutMs))
        throw std::runtime_error("the simulator did not answer " +
                                 reply->url().toString().toStdString());
    // Without an HTTP response the attribute is an invalid QVariant, so a refused connection shows
    // up as status 0 and not as an exception.
    return HttpAnswer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      reply->readAll()};
}
