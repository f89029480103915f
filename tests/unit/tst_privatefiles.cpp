/*
 * Gives files in a temporary folder chosen permission bits, then checks that the scan returns the
 * readable private ones and that the warning text names them, or stays empty for an empty list.
 */
#include "dialogue/privatefiles.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(PrivateFilesTest, FilesOthersCanReadAreNamedInTheWarning)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    ASSERT_TRUE(folder.mkpath(QStringLiteral("log")));
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const struct
    {
        // Relative to the temporary folder; the two "log/" rows need the subfolder made above.
        const char *name;
        QFileDevice::Permissions permissions;
        // Either the group or the other read bit makes a row exposed, but only for a file the scan
        // regards as private.
        bool exposed;
    } rows[] = {
        {"Pontuaro.ini", ownerOnly | QFileDevice::ReadGroup, true},
        {"LOJA.CFG", ownerOnly | QFileDevice::ReadOther, true},
        {"OUTRA.CFG", ownerOnly, false},
        {"Atendimentos20261214.log", ownerOnly | QFileDevice::ReadOther, true},
        {"log/ConsoleMessage261214_10.log", ownerOnly | QFileDevice::ReadGroup, true},
        {"log/ConsoleMessage261214_11.log", ownerOnly, false},
        // Not a file that holds secrets.
        {"ConfTParlo.ini", ownerOnly | QFileDevice::ReadOther, false},
    };
    QStringList expected;
    for (const auto &row : rows) {
        const QString path = folder.filePath(QString::fromLatin1(row.name));
        writeWholeFile(path, "x");
        ASSERT_TRUE(QFile::setPermissions(path, row.permissions));
        if (row.exposed)
            expected << QDir::toNativeSeparators(path);
    }

    QStringList exposed = ExposedPrivateFiles(dir.path(), folder.filePath(QStringLiteral("log")));
    // Both lists are sorted before the comparison, so the scan may return its paths in whatever
    // order it finds them.
    exposed.sort();
    expected.sort();
    EXPECT_EQ(exposed, expected);
    const QString warning = ExposedPrivateFilesWarning(exposed);
    EXPECT_TRUE(warning.startsWith(QStringLiteral("ATENÇÃO: outros usuários")))
        << warning.toStdString();
    EXPECT_TRUE(warning.contains(folder.filePath(QStringLiteral("LOJA.CFG"))));
    EXPECT_TRUE(ExposedPrivateFilesWarning({}).isEmpty());
}

} // namespace
