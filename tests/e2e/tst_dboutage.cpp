// The ERP's database server stops while the real program serves, and comes back: the program
// keeps running, tells the shop of every failure, answers nobody while the server is gone,
// answers again once it is back, and nobody loses a place in the waiting queue. The server is
// this test's own, so that stopping it disturbs no other test.

#include "tests/support/expectedtexts.h"
#include "tests/support/mariadbserver.h"
#include "tests/support/programinstallation.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testdatabase.h"
#include "tests/support/waiting.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Expected;

namespace {

constexpr int kTimeoutMs = 90000;
constexpr int kInactivityMs = 8000;

const QString kMaria = QStringLiteral("5511987654321");
const QString kNewcomer = QStringLiteral("5511955550001");
// Partners who wait for a place: two before the outage, two who arrive during it.
const QStringList kWaiting = {QStringLiteral("5511955550002"), QStringLiteral("5511955550003"),
                              QStringLiteral("5511955550004"), QStringLiteral("5511955550005")};

class DatabaseOutageTest : public ::testing::Test
{
protected:
    DatabaseOutageTest()
        : database(server.server(), true)
        , program({{database.name(), server.server().host, server.server().user,
                    server.server().password, server.server().port},
                   simulator.url(QStringLiteral("/")).toString(),
                   2,
                   kInactivityMs,
                   QStringLiteral("s3nh4x"),
                   1})
    {}

    void write(const QString &from, const QString &body)
    {
        ASSERT_EQ(simulator.incoming(from, body, from).status, 200);
    }

    // The phones the bot wrote to, in delivery order, one entry per text.
    QStringList recipients()
    {
        QStringList phones;
        for (const QJsonValue &entry : simulator.get(QStringLiteral("/api/outbox")).json().array())
            phones.append(entry.toObject()
                              .value(QStringLiteral("to"))
                              .toString()
                              .section(QLatin1Char('@'), 0, 0));
        return phones;
    }

    int errorLines() { return program.attendanceLog().count(QStringLiteral("ERRO: ")); }

    MariaDbServer server;
    TestDatabase database;
    SimulatorProcess simulator;
    ProgramInstallation program;
};

TEST_F(DatabaseOutageTest, ServiceSurvivesTheOutageAndTheQueueLosesNobody)
{
    ASSERT_TRUE(program.startOnline(simulator, kTimeoutMs)) << program.output().toStdString();

    write(kMaria, QStringLiteral("oi"));
    write(kNewcomer, QStringLiteral("oi"));
    ASSERT_TRUE(waitUntil([&] { return recipients().size() == 2; }, kTimeoutMs));
    write(kWaiting[0], QStringLiteral("oi"));
    write(kWaiting[1], QStringLiteral("oi"));
    ASSERT_TRUE(
        waitUntil([&] { return program.attendanceLog().count(QStringLiteral("saEmEspera")) == 2; },
                  kTimeoutMs));
    ASSERT_EQ(errorLines(), 0) << program.attendanceLog().toStdString();

    server.stop();
    // Ten messages while the server is gone: Maria asks for her points, the newcomer gives a
    // name (both restart their countdowns), waiting partners write again, new partners arrive.
    const std::vector<std::pair<QString, QString>> duringOutage = {
        {kMaria, QStringLiteral("1")},
        {kNewcomer, QStringLiteral("Ana Paula")},
        {kWaiting[0], QStringLiteral("ainda esperando")},
        {kWaiting[1], QStringLiteral("alô")},
        {kWaiting[2], QStringLiteral("oi")},
        {kWaiting[3], QStringLiteral("oi")},
        {kWaiting[2], QStringLiteral("tem alguém?")},
        {kWaiting[3], QStringLiteral("oi?")},
        {kWaiting[0], QStringLiteral("oi!")},
        {kWaiting[1], QStringLiteral("e aí")},
    };
    for (const auto &[from, body] : duringOutage) {
        const int before = errorLines();
        write(from, body);
        ASSERT_TRUE(waitUntil([&] { return errorLines() > before; }, kTimeoutMs))
            << "no failure line for " << body.toStdString() << "\n"
            << program.attendanceLog().toStdString();
    }
    EXPECT_GE(errorLines(), 10);
    EXPECT_EQ(recipients().size(), 2) << "nobody is answered while the server is gone";

    // The two served conversations end in silence during the outage: their final handling
    // fails (only Maria, known already, gets her log entry before it), and so does the
    // greeting of the partner whose turn it is; the places cannot be given yet.
    ASSERT_TRUE(waitUntil(
        [&] {
            return program.attendanceLog().contains(QStringLiteral("saInativa")) &&
                   errorLines() >= 12;
        },
        kTimeoutMs))
        << program.attendanceLog().toStdString();
    EXPECT_TRUE(program.running()) << program.output().toStdString();
    EXPECT_EQ(recipients().size(), 2);

    server.start();
    // The two freed places go to the two who waited longest, then one by one as conversations
    // end; Maria, who writes again now, queues behind those who waited.
    write(kMaria, QStringLiteral("oi"));
    ASSERT_TRUE(waitUntil([&] { return recipients().size() >= 4; }, kTimeoutMs))
        << program.attendanceLog().toStdString();
    write(kWaiting[0], QStringLiteral("Bia Lima"));
    ASSERT_TRUE(waitUntil([&] { return simulator.textsTo(kWaiting[0]).size() == 3; }, kTimeoutMs))
        << "the next message is answered: registered and greeted";
    EXPECT_EQ(simulator.textsTo(kWaiting[0]),
              (QStringList{delivered(kNewcomerGreeting), delivered(kRegistered),
                           delivered(greeting(QStringLiteral("BIA LIMA"), kCustomerMenu))}));
    database.reconnect();
    EXPECT_EQ(
        database.scalar(QStringLiteral("select razao from cliente where fone1 = '95555-0002'")),
        QStringLiteral(" BIA LIMA"));

    ASSERT_TRUE(waitUntil([&] { return simulator.textsTo(kMaria).size() == 2; }, kTimeoutMs))
        << program.attendanceLog().toStdString();
    QStringList firstGreetings;
    for (const QString &phone : recipients()) {
        if (!firstGreetings.contains(phone))
            firstGreetings.append(phone);
    }
    EXPECT_EQ(firstGreetings,
              (QStringList{kMaria, kNewcomer, kWaiting[0], kWaiting[1], kWaiting[2], kWaiting[3]}))
        << "greeted in the order they arrived; Maria's second greeting comes last";
    EXPECT_EQ(recipients().last(), kMaria);
    for (const QString &phone : kWaiting.mid(1))
        EXPECT_EQ(simulator.textsTo(phone), QStringList{delivered(kNewcomerGreeting)})
            << phone.toStdString();
    EXPECT_EQ(program.terminate(), 0) << program.output().toStdString();
}

} // namespace
