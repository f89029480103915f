#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStringList>
#include <QUrl>

// One answer of the simulator's HTTP interface.
struct HttpAnswer
{
    int status = 0;
    QByteArray body;

    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};

// The chat service simulator (sim/server.js) on a free loopback port, for one test. Starting
// throws when Node.js or the simulator's npm packages are missing (scripts/sim.sh installs
// them), so such a test fails with the reason instead of being skipped. The process gets
// SIGTERM when the object goes.
class SimulatorProcess
{
public:
    explicit SimulatorProcess(const QStringList &extraArguments = {});
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess &) = delete;
    SimulatorProcess &operator=(const SimulatorProcess &) = delete;

    // The page or API address of the running simulator, e.g. url("/api/state").
    QUrl url(const QString &path) const;
    // "127.0.0.1:PORT", as the browser shows the address of a page without a title.
    QString hostAndPort() const;

    HttpAnswer get(const QString &path);
    HttpAnswer post(const QString &path, const QByteArray &json = QByteArrayLiteral("{}"));

    // A customer's phone sends `body`; `name` is the name it shows, none when empty. `from` is
    // the number's digits or a hidden identifier ("…@lid"); for the latter `phone` is the
    // number the web client knows for it, none when empty.
    HttpAnswer incoming(const QString &from, const QString &body, const QString &name = {},
                        const QString &phone = {});
    // Every text delivered to the phone `phone` (digits, or a whole chat identifier), in
    // delivery order.
    QStringList textsTo(const QString &phone);
    // The unread messages of the phone's chat (digits), 0 when it has none or no chat.
    int unreadCount(const QString &phone);

private:
    HttpAnswer wait(class QNetworkReply *reply);

    QProcess m_process;
    QNetworkAccessManager m_network;
    QUrl m_base;
};
