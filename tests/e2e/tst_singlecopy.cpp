// One running program per installation folder: a second start in the folder of a running
// program brings that program's window to the front and ends, so that no customer is answered
// twice; a program that crashed does not keep later starts out.

#include "tests/support/programinstallation.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testdatabase.h"
#include "tests/support/waiting.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int kTimeoutMs = 90000;
const QString kMaria = QStringLiteral("5511987654321");
const QString kAlreadyOpen = QStringLiteral("O Pontuaro já está aberto nesta pasta");
const QString kBroughtToFront = QStringLiteral("Outra cópia do Pontuaro foi aberta nesta pasta");

class SingleCopyTest : public ::testing::Test
{
protected:
    SingleCopyTest()
        : program({{database.name(), database.server().host, database.server().user,
                    database.server().password, database.server().port},
                   simulator.url(QStringLiteral("/")).toString()})
    {}

    TestDatabase database;
    SimulatorProcess simulator;
    ProgramInstallation program;
};

TEST_F(SingleCopyTest, ASecondStartRaisesTheRunningCopyAndEnds)
{
    ASSERT_TRUE(program.startOnline(simulator, kTimeoutMs)) << program.output().toStdString();

    const auto [status, printed] = program.runAnotherCopy({QStringLiteral("--start")});
    EXPECT_EQ(status, 0) << printed.toStdString();
    EXPECT_TRUE(printed.contains(kAlreadyOpen)) << printed.toStdString();
    EXPECT_TRUE(
        waitUntil([&] { return program.attendanceLog().contains(kBroughtToFront); }, kTimeoutMs))
        << program.attendanceLog().toStdString();
    ASSERT_TRUE(program.running()) << program.output().toStdString();

    ASSERT_EQ(simulator.incoming(kMaria, QStringLiteral("oi"), QStringLiteral("Maria")).status,
              200);
    ASSERT_TRUE(waitUntil([&] { return !simulator.textsTo(kMaria).isEmpty(); }, kTimeoutMs))
        << program.attendanceLog().toStdString();
    runEventLoopFor(3000); // a second copy would answer now
    EXPECT_EQ(simulator.textsTo(kMaria).size(), 1) << "greeted once";
    EXPECT_EQ(program.terminate(), 0) << program.output().toStdString();
}

TEST_F(SingleCopyTest, AFolderLeftByACrashedCopyServesAgain)
{
    program.start({});
    ASSERT_TRUE(program.waitUntilRunning(kTimeoutMs)) << program.output().toStdString();
    ::kill(static_cast<pid_t>(program.pid()), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return !program.running(); }, kTimeoutMs));

    // The lock file and the socket of the dead copy are still there.
    program.start({});
    ASSERT_TRUE(program.waitUntilRunning(kTimeoutMs)) << program.output().toStdString();
    const auto [status, printed] = program.runAnotherCopy({});
    EXPECT_EQ(status, 0) << printed.toStdString();
    EXPECT_TRUE(printed.contains(kAlreadyOpen)) << printed.toStdString();
    EXPECT_EQ(program.terminate(), 0) << program.output().toStdString();
}

} // namespace
