// The Debian package as a shop installs it: built by CPack from this build, unpacked into a
// throw-away root, it holds the program, its helper, the page script, the icon, the menu entry
// and the manual, declares the packages it loads at run time, and the unpacked program serves
// a customer with its files in the user's data folder.

#include "tests/support/programinstallation.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testdatabase.h"
#include "tests/support/waiting.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Passed both to startOnline() and to the wait for Maria's answer, so each of the two has up to 90
// seconds of its own.
constexpr int kTimeoutMs = 90000;
const QString kMaria = QStringLiteral("5511987654321");

// Runs a command to its end; its output, or a failure with everything it printed.
QString run(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Ten minutes is the limit for one command. When it runs out, `ended` is false and the
    // QProcess destructor kills the child as the function returns.
    const bool ended = process.waitForFinished(600000);
    const QString output = QString::fromUtf8(process.readAll());
    // exitCode() means something only after a normal exit, so that is checked first. ADD_FAILURE
    // records the failure and carries on, because a fatal assertion cannot be used in a function
    // that returns a value; the caller still gets whatever was printed and has to check what it
    // needs.
    if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString()
                      << " failed:\n"
                      << output.toStdString();
    return output;
}

TEST(PackageTest, TheUnpackedPackageServesACustomer)
{
    // Declared first, so destroyed last: the program below runs from a root inside this folder and
    // has to be gone before the folder is deleted.
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // -B sends the result to the temporary folder, so the listing below cannot pick up a package
    // left in the build folder by an earlier run.
    run(QStringLiteral("cpack"),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
         QStringLiteral(PONTUARO_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
         work.path()},
        work.path());
    const QStringList packages =
        QDir(work.path()).entryList({QStringLiteral("pontuaro_*.deb")}, QDir::Files);
    // A cpack failure, which run() only records, stops the test here, before first() is called on
    // an empty list.
    ASSERT_EQ(packages.size(), 1) << QDir(work.path()).entryList().join(' ').toStdString();
    const QString package = QDir(work.path()).filePath(packages.first());

    const QString depends =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), package, QStringLiteral("Depends")},
            work.path());
    for (const QString &needed :
         {QStringLiteral("libqt6webenginewidgets6"), QStringLiteral("libqt6sql6-mysql"),
          QStringLiteral("libqt6charts6"), QStringLiteral("qt6-translations-l10n")})
        EXPECT_TRUE(depends.contains(needed))
            << needed.toStdString() << " in " << depends.toStdString();

    const QString root = QDir(work.path()).filePath(QStringLiteral("root"));
    // dpkg -x only unpacks the files: no package script runs and no dependency is checked, which
    // is why Depends was read separately above.
    run(QStringLiteral("dpkg"), {QStringLiteral("-x"), package, root}, work.path());
    for (const QString &file :
         {QStringLiteral("usr/bin/pontuaro"), QStringLiteral("usr/bin/pontuaro-cfg"),
          QStringLiteral("usr/share/pontuaro/js.abr"),
          QStringLiteral("usr/share/applications/pontuaro.desktop"),
          QStringLiteral("usr/share/icons/hicolor/64x64/apps/pontuaro.png"),
          QStringLiteral("usr/share/man/man1/pontuaro.1.gz"),
          QStringLiteral("usr/share/doc/pontuaro/manual.md")})
        EXPECT_TRUE(QFileInfo::exists(QDir(root).filePath(file))) << file.toStdString();

    TestDatabase database;
    SimulatorProcess simulator;
    // The fields are positional, so the ones in between are spelled out to reach the last, the
    // unpacked program's path. Database and simulator are declared earlier because their name,
    // port and address are needed here, and they outlive the program.
    ProgramInstallation program({{database.name(), database.server().host, database.server().user,
                                  database.server().password, database.server().port},
                                 simulator.url(QStringLiteral("/")).toString(),
                                 20,
                                 300000,
                                 QStringLiteral("s3nh4x"),
                                 3,
                                 {},
                                 QDir(root).filePath(QStringLiteral("usr/bin/pontuaro"))});
    ASSERT_TRUE(program.startOnline(simulator, kTimeoutMs)) << program.output().toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(program.folder()).filePath(QStringLiteral("js.abr"))))
        << "the package's page script copied into the user's folder";
    ASSERT_EQ(simulator.incoming(kMaria, QStringLiteral("oi"), QStringLiteral("Maria")).status,
              200);
    // One text of any wording is enough here; it shows that the page script and the ERP connection
    // work from the unpacked files.
    EXPECT_TRUE(waitUntil([&] { return !simulator.textsTo(kMaria).isEmpty(); }, kTimeoutMs))
        << program.output().toStdString();
    EXPECT_FALSE(program.attendanceLog().isEmpty()) << "the log in the user's folder";
    EXPECT_EQ(program.terminate(), 0) << program.output().toStdString();
}

} // namespace
