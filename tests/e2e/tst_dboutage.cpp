// The ERP's database server stops while the real program serves, and comes back: the program
// keeps running, tells the shop of the failures, answers nobody while the server is gone, and
// once it is back answers what was written meanwhile, in order; nobody loses a place in the
// waiting queue and nobody's conversation ends while the bot owes an answer. The server is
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

TEST_F(DatabaseOutageTest, WhatIsWrittenDuringTheOutageIsAnsweredAfterIt)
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
    // name, waiting partners write again, new partners arrive.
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
    for (const auto &[from, body] : duringOutage)
        write(from, body);
    ASSERT_TRUE(waitUntil([&] { return errorLines() >= 1; }, kTimeoutMs))
        << "a failure line\n"
        << program.attendanceLog().toStdString();
    // Longer than the inactivity period: Maria and the newcomer wait for answers and are not
    // taken for silent.
    runEventLoopFor(kInactivityMs + 3000);
    EXPECT_FALSE(program.attendanceLog().contains(QStringLiteral("saInativa")))
        << program.attendanceLog().toStdString();
    EXPECT_EQ(errorLines(), 1) << "one line a minute for the attempts while the server is gone\n"
                               << program.attendanceLog().toStdString();
    EXPECT_EQ(recipients().size(), 2) << "nobody is answered while the server is gone";
    EXPECT_TRUE(program.running()) << program.output().toStdString();

    server.start();
    ASSERT_TRUE(waitUntil([&] { return simulator.textsTo(kMaria).size() == 2; }, kTimeoutMs))
        << program.attendanceLog().toStdString();
    EXPECT_EQ(simulator.textsTo(kMaria).last(),
              delivered(points(QStringLiteral("MARIA DA SILVA"), QStringLiteral("60"))))
        << "her question from the outage is answered";
    ASSERT_TRUE(waitUntil([&] { return simulator.textsTo(kNewcomer).size() == 4; }, kTimeoutMs))
        << simulator.textsTo(kNewcomer).join(QLatin1Char('\n')).toStdString()
        << program.attendanceLog().toStdString();
    EXPECT_EQ(simulator.textsTo(kNewcomer),
              (QStringList{delivered(kNewcomerGreeting), delivered(kRegistered),
                           delivered(greeting(QStringLiteral("ANA PAULA"), kCustomerMenu)),
                           delivered(kOffersQuestion)}));

    // The served conversations end in silence now; the places go to those who waited longest,
    // each greeted once, whatever they wrote while waiting.
    ASSERT_TRUE(waitUntil(
        [&] {
            return simulator.textsTo(kWaiting[2]).size() == 1 &&
                   simulator.textsTo(kWaiting[3]).size() == 1;
        },
        kTimeoutMs))
        << program.attendanceLog().toStdString();
    QStringList firstGreetings;
    for (const QString &phone : recipients()) {
        if (!firstGreetings.contains(phone))
            firstGreetings.append(phone);
    }
    EXPECT_EQ(firstGreetings,
              (QStringList{kMaria, kNewcomer, kWaiting[0], kWaiting[1], kWaiting[2], kWaiting[3]}))
        << "greeted in the order they arrived";
    for (const QString &phone : kWaiting)
        EXPECT_EQ(simulator.textsTo(phone), QStringList{delivered(kNewcomerGreeting)})
            << phone.toStdString();
    EXPECT_EQ(program.terminate(), 0) << program.output().toStdString();
}

// A server that is down when the program starts: the program reports it in its window, keeps
// trying and answers the waiting customer once the server is back, without anyone pressing a
// button.
TEST_F(DatabaseOutageTest, AServerDownAtStartIsReportedAndTheCustomerServedWhenItIsBack)
{
    server.stop();
    ASSERT_TRUE(program.startOnline(simulator, kTimeoutMs)) << program.output().toStdString();
    ASSERT_TRUE(waitUntil([&] { return errorLines() >= 1; }, kTimeoutMs))
        << program.attendanceLog().toStdString();
    EXPECT_TRUE(program.attendanceLog().contains(
        QStringLiteral("ERRO: Instale o MYSQL SERVER ou configure corretamente. ")))
        << program.attendanceLog().toStdString();

    write(kMaria, QStringLiteral("1"));
    runEventLoopFor(3000);
    EXPECT_TRUE(recipients().isEmpty()) << "nobody is answered while the server is gone";

    server.start();
    ASSERT_TRUE(waitUntil([&] { return !simulator.textsTo(kMaria).isEmpty(); }, kTimeoutMs))
        << program.attendanceLog().toStdString();
    EXPECT_TRUE(program.running()) << program.output().toStdString();
    EXPECT_EQ(program.terminate(), 0) << program.output().toStdString();
}

} // namespace
