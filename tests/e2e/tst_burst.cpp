// A thousand new customers write to the real program within one minute. At most 20 are served
// at a time; the others are admitted strictly in the order they wrote, each as a conversation
// ends; each gets exactly one greeting, and no message is answered twice. The attendance log
// gives the order of admissions and endings, the simulator's outbox the replies.

#include "tests/support/expectedtexts.h"
#include "tests/support/programinstallation.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testdatabase.h"
#include "tests/support/waiting.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Expected;

namespace {

constexpr int kCustomers = 1000;
constexpr int kPlaces = 20;
constexpr int kInactivityMs = 1000;
constexpr int kArrivalBatches = 10;
// The thousand arrive over about twenty seconds, while the first are already being served.
constexpr int kPauseBetweenBatchesMs = 2000;
constexpr int kTimeoutMs = 240000;

QString customer(int i)
{
    return QStringLiteral("55119700%1").arg(i, 5, 10, QLatin1Char('0'));
}

class BurstTest : public ::testing::Test
{
protected:
    BurstTest()
        : program({{database.name(), database.server().host, database.server().user,
                    database.server().password, database.server().port},
                   simulator.url(QStringLiteral("/")).toString(),
                   kPlaces,
                   kInactivityMs,
                   QStringLiteral("s3nh4x"),
                   1})
    {}

    void write(const QString &from)
    {
        ASSERT_EQ(simulator.incoming(from, QStringLiteral("oi")).status, 200);
    }

    QJsonArray outbox() { return simulator.get(QStringLiteral("/api/outbox")).json().array(); }

    TestDatabase database;
    SimulatorProcess simulator;
    ProgramInstallation program;
};

TEST_F(BurstTest, ThousandCustomersAreServedTwentyAtATimeInArrivalOrder)
{
    ASSERT_TRUE(program.startOnline(simulator, kTimeoutMs)) << program.output().toStdString();

    QStringList arrival;
    for (int batch = 0; batch < kArrivalBatches; ++batch) {
        for (int i = 0; i < kCustomers / kArrivalBatches; ++i) {
            arrival.append(customer(arrival.size()));
            write(arrival.last());
        }
        if (batch + 1 < kArrivalBatches)
            runEventLoopFor(kPauseBetweenBatchesMs);
    }

    ASSERT_TRUE(waitUntil([&] { return outbox().size() >= kCustomers; }, kTimeoutMs))
        << outbox().size() << " greetings";
    runEventLoopFor(2000); // nothing more may follow

    // The replies: one greeting per customer, in the order they wrote.
    const QJsonArray replies = outbox();
    ASSERT_EQ(replies.size(), kCustomers);
    QStringList greeted;
    for (const QJsonValue &reply : replies) {
        greeted.append(reply.toObject()
                           .value(QStringLiteral("to"))
                           .toString()
                           .section(QLatin1Char('@'), 0, 0));
        EXPECT_EQ(reply.toObject().value(QStringLiteral("body")).toString(),
                  delivered(kNewcomerGreeting));
    }
    EXPECT_EQ(greeted, arrival);

    // The attendance log: admissions (saNova) in arrival order, never more than 20 served.
    static const QRegularExpression entry(QStringLiteral("\\((\\d+)\\) \\n(sa\\w+)"));
    QStringList admitted;
    QHash<QString, int> admissions;
    int served = 0;
    int mostServed = 0;
    for (const QRegularExpressionMatch &match : entry.globalMatch(program.attendanceLog())) {
        if (match.captured(2) == QLatin1String("saNova")) {
            admitted.append(match.captured(1));
            ++admissions[match.captured(1)];
            mostServed = std::max(mostServed, ++served);
        } else if (match.captured(2) == QLatin1String("saInativa")) {
            --served;
        }
    }
    EXPECT_EQ(admitted, arrival);
    EXPECT_EQ(mostServed, kPlaces);
    for (auto it = admissions.cbegin(); it != admissions.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString() << " was admitted more than once";
    EXPECT_FALSE(program.attendanceLog().contains(QStringLiteral("ERRO")))
        << program.attendanceLog().toStdString();
    EXPECT_EQ(program.terminate(), 0) << program.output().toStdString();
}

} // namespace
