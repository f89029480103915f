// A crash leaves a trace: the program writes a short report beside its logs (the signal, the
// time, the version, a stack trace), tells the shop of it at the next start, and, when started
// to restart after a crash, is back serving without anyone at the machine.

#include "tests/support/programinstallation.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testdatabase.h"
#include "tests/support/testfiles.h"
#include "tests/support/waiting.h"

#include <QDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Runs the real program, ends it with a segmentation fault sent from outside, and reads what it
// leaves in its folder: the report file, the lock file and the attendance log. One test kills the
// process it started itself and then starts the program twice more by hand. The other starts it
// under a supervisor, kills the serving process behind it, and waits for a new one to answer a
// customer. In both, the report is checked before the notice to the shop.
constexpr int kTimeoutMs = 90000;
const QString kMaria = QStringLiteral("5511987654321");
const QString kToldOfCrash = QStringLiteral("AVISO: O Pontuaro parou por uma falha em ");

class CrashReportTest : public ::testing::Test
{
protected:
    CrashReportTest()
        : program({{database.name(), database.server().host, database.server().user,
                    database.server().password, database.server().port},
                   simulator.url(QStringLiteral("/")).toString()})
    {}

    // The folder is listed afresh on each call, so waitUntil can poll this. Before any crash the
    // list is simply empty, even if the folder does not exist yet.
    QStringList reports() const
    {
        const QDir dir(QDir(program.folder()).filePath(QStringLiteral("Falhas")));
        QStringList paths;
        for (const QString &name : dir.entryList({QStringLiteral("falha-*.txt")}, QDir::Files))
            paths.append(dir.filePath(name));
        return paths;
    }

    // The process that serves holds the folder's lock file, whoever started it.
    qint64 servingPid() const
    {
        // The first line holds the process id. Text that is no number gives 0, which the caller
        // must rule out before using it with kill.
        return readWholeFile(QDir(program.folder()).filePath(QStringLiteral(".pontuaro.lock")))
            .split('\n')
            .value(0)
            .toLongLong();
    }

    void expectReportOfSegmentationFault()
    {
        // Exactly one report must appear; a second would let the wait run out. Failing here also
        // leaves the helper before first() is called on an empty list.
        ASSERT_TRUE(waitUntil([&] { return reports().size() == 1; }, kTimeoutMs));
        const QString report = QString::fromUtf8(readWholeFile(reports().first()));
        for (const QString &part : {QStringLiteral("Pontuaro 1.0.0 parou por uma falha"),
                                    QStringLiteral("Sinal: 11 SIGSEGV"), QStringLiteral("Hora: 20"),
                                    QStringLiteral("Pilha:\n"), QStringLiteral("pontuaro")})
            EXPECT_TRUE(report.contains(part)) << part.toStdString() << " in:\n"
                                               << report.toStdString();
    }

    // The order matters: program is built from the database's and the simulator's values, and
    // being last it is destroyed first.
    TestDatabase database;
    SimulatorProcess simulator;
    ProgramInstallation program;
};

TEST_F(CrashReportTest, ACrashIsReportedAndToldAtTheNextStartOnce)
{
    program.start({});
    ASSERT_TRUE(program.waitUntilRunning(kTimeoutMs)) << program.output().toStdString();
    ::kill(static_cast<pid_t>(program.pid()), SIGSEGV);
    EXPECT_EQ(program.waitForExit(kTimeoutMs), -1) << "it ended as crashed";
    expectReportOfSegmentationFault();
    EXPECT_FALSE(program.attendanceLog().contains(kToldOfCrash));

    // Both rounds expect a total of 1: the first start adds the notice, the second must not add
    // another.
    for (const int told : {1, 1}) {
        program.start({});
        ASSERT_TRUE(program.waitUntilRunning(kTimeoutMs)) << program.output().toStdString();
        EXPECT_TRUE(waitUntil([&] { return program.attendanceLog().count(kToldOfCrash) == told; },
                              kTimeoutMs))
            << "told once\n"
            << program.attendanceLog().toStdString();
        EXPECT_EQ(program.terminate(), 0) << program.output().toStdString();
    }
}

TEST_F(CrashReportTest, StartedToRestartItServesAgainAfterACrash)
{
    program.start({QStringLiteral("--start"), QStringLiteral("--restart-on-crash")});
    ASSERT_EQ(simulator.post(QStringLiteral("/api/pair")).status, 200);
    ASSERT_TRUE(program.waitForOutput(QStringLiteral("Status: ONLINE"), kTimeoutMs))
        << program.output().toStdString();
    const qint64 first = servingPid();
    ASSERT_GT(first, 0);
    // The signal must hit the serving process. Were it the one the test started, nothing would be
    // left to start it again.
    ASSERT_NE(first, program.pid()) << "a supervisor started it";
    ::kill(static_cast<pid_t>(first), SIGSEGV);
    expectReportOfSegmentationFault();

    // The notice shows that the new process is up. Read earlier, the lock file could still name
    // the killed one.
    ASSERT_TRUE(
        waitUntil([&] { return program.attendanceLog().contains(kToldOfCrash); }, kTimeoutMs))
        << program.output().toStdString();
    EXPECT_NE(servingPid(), first);
    // The phone is not paired a second time: the restarted program has to serve without it.
    ASSERT_EQ(simulator.incoming(kMaria, QStringLiteral("oi"), QStringLiteral("Maria")).status,
              200);
    EXPECT_TRUE(waitUntil([&] { return !simulator.textsTo(kMaria).isEmpty(); }, kTimeoutMs))
        << program.output().toStdString();
    EXPECT_EQ(program.terminate(), 0) << program.output().toStdString();
}

} // namespace
