/*
 * Sets up a temporary folder with the two configuration files of a shop, pointing at a test
 * database, and hands that folder to new DAOs. Both constructors write the files in their body,
 * because profile() needs the database member to exist already.
 */
#include "tests/support/erpfixture.h"

#include "common/ansicodepage.h"
#include "erp/botdao.h"
#include "tests/support/testfiles.h"

#include <QDir>

ErpFixture::ErpFixture(bool withDemoData)
    : database(withDemoData)
{
    writeConfiguration(profile());
}

ErpFixture::ErpFixture(TestServer server, bool withDemoData)
    : database(std::move(server), withDemoData)
{
    writeConfiguration(profile());
}

ErpFixture::~ErpFixture() = default;

InstallationSettings ErpFixture::settings() const
{
    InstallationSettings settings;
    settings.SenhaADM = QStringLiteral("s3nh4x");
    // writeConfiguration() scrambles LOJA.CFG with this same key; a different one here would give
    // the DAO a key that does not fit the file.
    settings.cfgScrambleKey = kScrambleKey;
    return settings;
}

ServerProfile ErpFixture::profile() const
{
    const TestServer &server = database.server();
    return {database.name(), server.host, server.user, server.password, server.port};
}

void ErpFixture::writeConfiguration(const ServerProfile &profile)
{
    ServerConfigFile::write(QDir(folder()).filePath(QStringLiteral("LOJA.CFG")), profile,
                            kScrambleKey);
    // The value LOJA is the base name of the file written above, so the two must change together.
    writeWholeFile(
        QDir(folder()).filePath(QStringLiteral("ERP.INI")),
        "[SERVIDOR]\r\nSERVIDOR LOGADO=LOJA\r\n[ATUALIZADOR]\r\nCNPJ=00.000.000/0000-00\r\n");
}

void ErpFixture::writeConfigurationLines(const QStringList &lines)
{
    writeWholeFile(QDir(folder()).filePath(QStringLiteral("LOJA.CFG")),
                   AnsiCodePage::fromUnicode(lines.join(QStringLiteral("\r\n"))));
}

std::unique_ptr<TBotDAO> ErpFixture::createDao()
{
    return std::make_unique<TBotDAO>(folder(), settings(), dialogs);
}
