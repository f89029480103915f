// "Iniciar com a sessão": the entry in the user's autostart folder starts the program serving,
// and again after a crash, whatever its path holds, and goes again when switched off.

#include "dialogue/sessionautostart.h"

#include "tests/support/testfiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char *executable;
    const char *exec;
};

TEST(SessionAutostartTest, TheEntryStartsTheProgramItNames)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    EXPECT_FALSE(SessionAutostart::enabled()) << "off unless chosen";
    EXPECT_TRUE(SessionAutostart::entryPath().startsWith(config.path()));

    const Case cases[] = {
        {"/usr/bin/pontuaro", "Exec=/usr/bin/pontuaro --start --restart-on-crash\n"},
        {"/home/loja/Meus Programas/pontuaro",
         "Exec=\"/home/loja/Meus Programas/pontuaro\" --start --restart-on-crash\n"},
        {"/opt/loja$1/pontuaro", "Exec=\"/opt/loja\\\\$1/pontuaro\" --start --restart-on-crash\n"},
    };
    for (const Case &row : cases) {
        ASSERT_EQ(SessionAutostart::setEnabled(true, QString::fromUtf8(row.executable)), QString());
        EXPECT_TRUE(SessionAutostart::enabled());
        const QByteArray entry = readWholeFile(SessionAutostart::entryPath());
        EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
        EXPECT_TRUE(entry.contains(row.exec)) << entry.toStdString();
    }
    EXPECT_EQ(SessionAutostart::setEnabled(false, {}), QString());
    EXPECT_FALSE(SessionAutostart::enabled());
    EXPECT_EQ(SessionAutostart::setEnabled(false, {}), QString()) << "already off";
}

} // namespace
