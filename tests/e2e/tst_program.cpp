// The program as a shop runs it: started headless with --start, paired through the simulated
// phone, serving customers and staff from the demo ERP, and ended by the system.

#include "tests/support/expectedtexts.h"
#include "tests/support/programinstallation.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testdatabase.h"
#include "tests/support/testfiles.h"
#include "tests/support/waiting.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>

using namespace Expected;

namespace {

constexpr int kReplyTimeoutMs = 60000;
// Short enough for the test to sit out, yet longer than the pauses between one customer's
// messages. If it were near the 500 ms that say() lingers, a conversation could lapse between two
// steps and "1" would bring the greeting instead of the points.
constexpr int kInactivityMs = 8000;

class ProgramTest : public ::testing::Test
{
protected:
    // Reads the database's connection data and the simulator's address, so both members must stay
    // declared before `program`. They are then also destroyed after it.
    ProgramTest()
        : program({{database.name(), database.server().host, database.server().user,
                    database.server().password, database.server().port},
                   simulator.url(QStringLiteral("/")).toString(),
                   20,
                   kInactivityMs})
    {}

    // The texts the customer's phone receives for one message.
    QStringList say(const QString &phone, const QString &text, const QString &name, int replies)
    {
        // The outbox length marks where this message's answers begin. It counts texts to everyone;
        // repliesTo() sorts out the phone afterwards.
        const int before = outbox().size();
        EXPECT_EQ(simulator.incoming(phone, text, name).status, 200);
        QStringList received;
        // The result of the wait is not checked: after a timeout the list is simply too short, and
        // the caller's comparison fails showing what did arrive.
        waitUntil(
            [&] {
                received = repliesTo(phone, before);
                return received.size() >= replies;
            },
            kReplyTimeoutMs);
        runEventLoopFor(500); // nothing more may follow
        // Read again after the pause, so a surplus text makes the list longer than expected.
        // `replies` only says when to stop waiting; with 1 expected and 2 sent, both are returned.
        return repliesTo(phone, before);
    }

    QJsonArray outbox() { return simulator.get(QStringLiteral("/api/outbox")).json().array(); }

    QStringList repliesTo(const QString &phone, int from)
    {
        QStringList texts;
        const QJsonArray all = outbox();
        // With `from` at 4, entries 0 to 3 are skipped, even those to the same phone. The order of
        // the outbox is kept, so callers can compare the sequence of texts.
        for (int i = from; i < all.size(); ++i) {
            const QJsonObject entry = all.at(i).toObject();
            // The outbox names a recipient as the number followed by @c.us, while the tests use
            // the bare number.
            if (entry.value(QStringLiteral("to")).toString() == phone + QStringLiteral("@c.us"))
                texts.append(entry.value(QStringLiteral("body")).toString());
        }
        return texts;
    }

    TestDatabase database;
    SimulatorProcess simulator;
    ProgramInstallation program;
};

const QString kMaria = QStringLiteral("5511987654321");
const QString kNewcomer = QStringLiteral("5511955554444");
const QString kStaff = QStringLiteral("551133335555");

TEST_F(ProgramTest, ServesCustomersAndStaffAndEndsCleanly)
{
    ASSERT_TRUE(program.startOnline(simulator, 90000)) << program.output().toStdString();

    EXPECT_EQ(say(kMaria, QStringLiteral("oi"), QStringLiteral("Maria"), 1),
              delivered(QStringList{greeting(QStringLiteral("MARIA DA SILVA"), kCustomerMenu)}));
    EXPECT_EQ(
        say(kMaria, QStringLiteral("1"), QStringLiteral("Maria"), 1),
        delivered(QStringList{points(QStringLiteral("MARIA DA SILVA"), QStringLiteral("60"))}));
    EXPECT_EQ(say(kMaria, QStringLiteral("2"), QStringLiteral("Maria"), 1),
              delivered(QStringList{howItWorks(kCustomerMenu)}));

    EXPECT_EQ(say(kNewcomer, QStringLiteral("olá"), QStringLiteral("Ana"), 1),
              delivered(QStringList{kNewcomerGreeting}));
    // One message brings three texts, so the wait has to be for 3; the name she typed comes back
    // in capitals in the greeting.
    EXPECT_EQ(
        say(kNewcomer, QStringLiteral("Ana Paula"), QStringLiteral("Ana"), 3),
        delivered(QStringList{kRegistered, greeting(QStringLiteral("ANA PAULA"), kCustomerMenu),
                              kOffersQuestion}));
    // The ERP holds the phone without country and area code and with a hyphen: 5511955554444 loses
    // 55 and 11 and becomes 95555-4444. The stored name is expected with a leading space that the
    // greeting does not show.
    EXPECT_EQ(
        database.scalar(QStringLiteral("select razao from cliente where fone1 = '95555-4444'")),
        QStringLiteral(" ANA PAULA"));

    EXPECT_EQ(say(kStaff, QStringLiteral("oi"), QStringLiteral("Filial"), 1),
              delivered(QStringList{greeting(QStringLiteral("Filial Centro"), kStaffMenu)}));
    EXPECT_EQ(say(kStaff, QStringLiteral("1"), QStringLiteral("Filial"), 1),
              delivered(QStringList{kAskPhone}));
    // Staff may type the old eight-digit form: 8765-4321 finds Maria, whose number 5511987654321
    // has a 9 before those digits. The points are the same 60 she was told herself.
    EXPECT_EQ(say(kStaff, QStringLiteral("8765-4321"), QStringLiteral("Filial"), 1),
              delivered(QStringList{
                  staffPoints(QStringLiteral("MARIA DA SILVA"), QStringLiteral("60"))}));

    // Two messages within a second, the greeting still on its way: the greeting, then the
    // points.
    const QString ana = QStringLiteral("5511999991234");
    // say() is no use here, since it waits for the answer before returning and the second message
    // would no longer overtake the greeting. The mark is taken once, before both messages.
    const int before = outbox().size();
    ASSERT_EQ(simulator.incoming(ana, QStringLiteral("oi"), QStringLiteral("Ana")).status, 200);
    ASSERT_EQ(simulator.incoming(ana, QStringLiteral("1"), QStringLiteral("Ana")).status, 200);
    EXPECT_TRUE(waitUntil([&] { return repliesTo(ana, before).size() >= 2; }, kReplyTimeoutMs));
    runEventLoopFor(500);
    EXPECT_EQ(repliesTo(ana, before),
              delivered(QStringList{greeting(QStringLiteral("ANA SOUZA"), kCustomerMenu),
                                    points(QStringLiteral("ANA SOUZA"), QStringLiteral("59"))}));

    // Silence ends a conversation: the next message starts over with the greeting.
    runEventLoopFor(kInactivityMs + 2000);
    // In a live conversation "1" would bring the points, as it did above; the greeting shows that
    // the 10 seconds of silence, 8 of inactivity plus 2 of margin, closed the old one.
    EXPECT_EQ(say(kMaria, QStringLiteral("1"), QStringLiteral("Maria"), 1),
              delivered(QStringList{greeting(QStringLiteral("MARIA DA SILVA"), kCustomerMenu)}));
    // entryList() sorts by name by default, so last() below is the log whose name sorts highest.
    const QStringList logs =
        QDir(program.folder()).entryList({QStringLiteral("Atendimentos*.log")});
    ASSERT_FALSE(logs.isEmpty());
    const QString attendance =
        QString::fromUtf8(readWholeFile(QDir(program.folder()).filePath(logs.last())));
    // The match is exact, including the space before the line break: name, number, then the reason
    // the conversation ended on the next line.
    EXPECT_TRUE(attendance.contains(QStringLiteral(" - MARIA DA SILVA(5511987654321) \nsaInativa")))
        << attendance.toStdString();

    // Collected while the program still runs, so that the same process ids can be looked up after
    // it has ended. An empty list would let the final wait succeed without checking anything,
    // hence the expectation that follows.
    const QList<qint64> helpers = program.browserProcesses();
    EXPECT_FALSE(helpers.isEmpty()) << "the browser runs in helper processes";
    EXPECT_EQ(program.terminate(), 0) << program.output().toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const qint64 helper : helpers) {
                // Signal 0 delivers nothing and only tests whether the process exists. One
                // surviving helper is enough to keep waiting, up to 30 seconds.
                if (::kill(static_cast<pid_t>(helper), 0) == 0)
                    return false;
            }
            return true;
        },
        30000))
        << "no browser process is left behind";
}

} // namespace
