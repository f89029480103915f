// Two installations of one user, each with its own chat account: each keeps its browser
// profile in its own folder, so that both serve at once, and the session a former version kept
// in the user's shared folder goes to one installation only.

#include "tests/support/programinstallation.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testdatabase.h"
#include "tests/support/testfiles.h"
#include "tests/support/waiting.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

constexpr int kTimeoutMs = 90000;
const QString kMaria = QStringLiteral("5511987654321");
const QString kOwnProfile = QStringLiteral("Navegador/Perfil");

class InstallationsTest : public ::testing::Test
{
protected:
    InstallationsTest()
        : first(settings(firstSimulator))
        , second(settings(secondSimulator))
    {
        second.shareUserWith(first);
    }

    ProgramInstallation::Settings settings(SimulatorProcess &simulator)
    {
        return {{database.name(), database.server().host, database.server().user,
                 database.server().password, database.server().port},
                simulator.url(QStringLiteral("/")).toString()};
    }

    // Where a former version kept every installation's session: the user's data folder.
    QString sharedProfile() const
    {
        return QDir(first.userDataHome()).filePath(QStringLiteral("Pontuaro/QtWebEngine/Pontuaro"));
    }

    TestDatabase database;
    SimulatorProcess firstSimulator;
    SimulatorProcess secondSimulator;
    ProgramInstallation first;
    ProgramInstallation second;
};

TEST_F(InstallationsTest, TwoInstallationsOfOneUserServeTwoAccounts)
{
    // A session left by a former version, carried over to the installation that starts first.
    QDir().mkpath(sharedProfile());
    writeWholeFile(QDir(sharedProfile()).filePath(QStringLiteral("sessao-anterior")), "x");

    ASSERT_TRUE(first.startOnline(firstSimulator, kTimeoutMs)) << first.output().toStdString();
    ASSERT_TRUE(second.startOnline(secondSimulator, kTimeoutMs)) << second.output().toStdString();

    const QString firstProfile = QDir(first.folder()).filePath(kOwnProfile);
    const QString secondProfile = QDir(second.folder()).filePath(kOwnProfile);
    EXPECT_TRUE(QFileInfo::exists(QDir(firstProfile).filePath(QStringLiteral("sessao-anterior"))))
        << first.output().toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(secondProfile).filePath(QStringLiteral("sessao-anterior"))))
        << "carried over once";
    EXPECT_TRUE(first.output().contains(QStringLiteral("Sessão do navegador trazida")))
        << first.output().toStdString();
    EXPECT_TRUE(QFileInfo(secondProfile).isDir()) << second.output().toStdString();

    for (SimulatorProcess *simulator : {&firstSimulator, &secondSimulator})
        ASSERT_EQ(simulator->incoming(kMaria, QStringLiteral("oi"), QStringLiteral("Maria")).status,
                  200);
    EXPECT_TRUE(waitUntil(
        [&] {
            return firstSimulator.textsTo(kMaria).size() == 1 &&
                   secondSimulator.textsTo(kMaria).size() == 1;
        },
        kTimeoutMs))
        << first.attendanceLog().toStdString() << second.attendanceLog().toStdString();

    EXPECT_EQ(first.terminate(), 0) << first.output().toStdString();
    EXPECT_EQ(second.terminate(), 0) << second.output().toStdString();
}

} // namespace
