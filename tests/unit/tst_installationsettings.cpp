#include "erp/installationsettings.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class InstallationSettingsTest : public ::testing::Test
{
protected:
    // load() is given only the folder, so this has to be the file name it looks for there.
    QString iniPath() const { return QDir(dir.path()).filePath(QStringLiteral("Pontuaro.ini")); }

    QTemporaryDir dir;
    QStringList problems;
};

TEST_F(InstallationSettingsTest, FirstStartGeneratesAndKeepsAPassPhrase)
{
    const InstallationSettings first = InstallationSettings::load(dir.path(), &problems);
    EXPECT_EQ(first.SenhaADM.size(), 6);
    EXPECT_EQ(first.Simultaneos, 20);
    EXPECT_EQ(first.TempoInatividade, 300000);
    EXPECT_EQ(first.SegundosMonitor, 3);
    EXPECT_FALSE(first.cfgScrambleKey.has_value());
    EXPECT_FALSE(first.lancamentosLigados()) << "staff move no money until the shop says so";
    EXPECT_TRUE(first.SenhaLancamentos.isEmpty());
    EXPECT_EQ(first.LimiteLancamento, 50000);
    EXPECT_EQ(first.LimiteDiaLojista, 200000);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QFile::permissions(iniPath()) & (QFile::ReadOther | QFile::ReadGroup), 0)
        << "the file with the secrets is readable by its owner only";

    const InstallationSettings second = InstallationSettings::load(dir.path(), &problems);
    EXPECT_EQ(second.SenhaADM, first.SenhaADM);
}

TEST_F(InstallationSettingsTest, ReadsTheShopsValues)
{
    writeWholeFile(iniPath(),
                   "[Servico]\r\nSimultaneos=5\r\nTempoInatividade=1500\r\nSegundosMonitor=1\r\n"
                   "SenhaADM=ab12cd\r\n[ERP]\r\nUsuario=bot\r\nSenha=segredo\r\nChaveCFG=0xA7\r\n"
                   "DDD= 17 \r\nSegundosAtualizacaoClientes=30\r\nTLS=Exigir\r\n"
                   "CA=C:\\ERP\\ca.pem\r\nEmpresa=7\r\nSaldoPorLoja=1\r\n"
                   "Servidores=10.0.0.2:3307, erp3.loja\r\n[Programa]\r\n"
                   "LancamentosPeloWhatsApp=1\r\nSenhaLancamentos=caixa 7\r\n"
                   "LimiteLancamento=R$ 1.000,50\r\nLimiteDiaLojista=5000\r\n");
    const InstallationSettings settings = InstallationSettings::load(dir.path(), &problems);
    EXPECT_EQ(settings.Simultaneos, 5);
    EXPECT_EQ(settings.TempoInatividade, 1500);
    EXPECT_EQ(settings.SegundosMonitor, 1);
    EXPECT_EQ(settings.SenhaADM, QStringLiteral("ab12cd"));
    EXPECT_EQ(settings.defaultDatabaseUser, QStringLiteral("bot"));
    EXPECT_EQ(settings.defaultDatabasePassword, QStringLiteral("segredo"));
    EXPECT_EQ(settings.cfgScrambleKey, std::optional<quint8>(0xA7));
    EXPECT_EQ(settings.DDD, QStringLiteral("17"));
    EXPECT_EQ(settings.SegundosAtualizacaoClientes, 30);
    EXPECT_EQ(settings.TLS, ErpConnectionSecurity::Mode::Require);
    EXPECT_EQ(settings.CA, QStringLiteral("C:\\ERP\\ca.pem"));
    EXPECT_EQ(settings.Empresa, 7);
    EXPECT_TRUE(settings.SaldoPorLoja);
    EXPECT_EQ(settings.Servidores,
              (std::vector<ServerAddress>{{QStringLiteral("10.0.0.2"), 3307},
                                          {QStringLiteral("erp3.loja"), 3306}}));
    EXPECT_TRUE(settings.lancamentosLigados());
    EXPECT_EQ(settings.SenhaLancamentos, QStringLiteral("caixa 7"));
    EXPECT_EQ(settings.LimiteLancamento, 100050);
    EXPECT_EQ(settings.LimiteDiaLojista, 500000);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

TEST_F(InstallationSettingsTest, FurtherServersAreHostsWithTheirPorts)
{
    struct Case
    {
        const char *text;
        const char *read; // the servers read back, "-" when the text is refused
    };
    for (const Case &row :
         {Case{"", ""}, Case{"a:1", "a:1"}, Case{"a, b:3308", "a:3306,b:3308"},
          Case{" a;b  c ", "a:3306,b:3306,c:3306"}, Case{"a:0", "-"}, Case{"a:70000", "-"},
          Case{"a:x", "-"}, Case{":3306", "-"}, Case{"a:", "-"}}) {
        QString problem;
        const auto servers =
            InstallationSettings::parseServers(QString::fromLatin1(row.text), &problem);
        if (*row.read == '-') {
            EXPECT_FALSE(servers) << row.text;
            EXPECT_FALSE(problem.isEmpty()) << row.text;
        } else {
            ASSERT_TRUE(servers) << row.text;
            EXPECT_EQ(InstallationSettings::serversText(*servers), QString::fromLatin1(row.read));
        }
    }
}

// Switched on without a pass phrase of their own, staff would move money on the staff line alone.
TEST_F(InstallationSettingsTest, OperationsStayOffWithoutTheirPassPhrase)
{
    writeWholeFile(iniPath(), "[Programa]\nLancamentosPeloWhatsApp=1\nSenhaLancamentos=\n");
    const InstallationSettings settings = InstallationSettings::load(dir.path());
    EXPECT_TRUE(settings.LancamentosPeloWhatsApp);
    EXPECT_FALSE(settings.lancamentosLigados());
}

TEST_F(InstallationSettingsTest, EmptyPassPhraseStaysEmpty)
{
    // A key that is present but empty is a choice and is kept; a pass phrase is made only when the
    // key is absent. The unchanged bytes show that this load wrote nothing.
    writeWholeFile(iniPath(), "[Servico]\nSenhaADM=\n");
    EXPECT_TRUE(InstallationSettings::load(dir.path()).SenhaADM.isEmpty());
    EXPECT_EQ(readWholeFile(iniPath()), QByteArray("[Servico]\nSenhaADM=\n"));
}

TEST_F(InstallationSettingsTest, BadValuesKeepTheDefaultsAndAreReported)
{
    writeWholeFile(iniPath(), "[Servico]\nSimultaneos=vinte\nTempoInatividade=-1\nSenhaADM=x\n"
                              "SegundosMonitor=0\n[ERP]\nChaveCFG=300\nDDD=017\n"
                              "SegundosAtualizacaoClientes=0\nTLS=sim\nEmpresa=0\n"
                              "SaldoPorLoja=sim\nServidores=b:porta\n[Programa]\n"
                              "LancamentosPeloWhatsApp=sim\nLimiteLancamento=1,200.00\n"
                              "LimiteDiaLojista=0\n");
    const InstallationSettings settings = InstallationSettings::load(dir.path(), &problems);
    EXPECT_EQ(settings.Simultaneos, 20);
    EXPECT_EQ(settings.TempoInatividade, 300000);
    EXPECT_EQ(settings.SegundosMonitor, 3) << "the page cannot report more often than every second";
    EXPECT_FALSE(settings.cfgScrambleKey.has_value());
    EXPECT_TRUE(settings.DDD.isEmpty()) << "the shop's phone tells the area instead";
    EXPECT_EQ(settings.SegundosAtualizacaoClientes, 60);
    EXPECT_EQ(settings.TLS, ErpConnectionSecurity::Mode::Prefer);
    EXPECT_EQ(settings.Empresa, 1);
    EXPECT_FALSE(settings.SaldoPorLoja);
    EXPECT_TRUE(settings.Servidores.empty());
    EXPECT_FALSE(settings.LancamentosPeloWhatsApp);
    EXPECT_EQ(settings.LimiteLancamento, 50000);
    EXPECT_EQ(settings.LimiteDiaLojista, 200000);
    EXPECT_EQ(problems.size(), 13);
}

TEST_F(InstallationSettingsTest, BinaryFileIsReportedAndLeftAlone)
{
    // The explicit length keeps the bytes from the zero onwards, which a plain C string would
    // lose.
    const QByteArray garbage("\x7f\x45\x4c\x46\x00\x01", 6);
    writeWholeFile(iniPath(), garbage);
    const InstallationSettings settings = InstallationSettings::load(dir.path(), &problems);
    EXPECT_EQ(problems.size(), 1);
    EXPECT_TRUE(settings.SenhaADM.isEmpty()) << "nobody is administrator without the settings";
    EXPECT_EQ(readWholeFile(iniPath()), garbage);
}

// Cut before its pass phrase: the values it still holds count, a pass phrase is made for this
// run, and the file is not rewritten (that would drop its half line).
TEST_F(InstallationSettingsTest, TruncatedFileIsReadAsFarAsItGoesAndLeftAlone)
{
    // The cut falls inside a key on the third line, which is the line the reported problem has to
    // name.
    const QByteArray truncated("[Servico]\r\nSimultaneos=5\r\nTempoInat");
    writeWholeFile(iniPath(), truncated);
    const InstallationSettings settings = InstallationSettings::load(dir.path(), &problems);
    EXPECT_EQ(settings.Simultaneos, 5);
    EXPECT_EQ(settings.SenhaADM.size(), 6);
    // Stops the test here on a wrong count, since first() must not be called on an empty list.
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems.first().contains(QStringLiteral("linha 3")))
        << problems.first().toStdString();
    EXPECT_EQ(readWholeFile(iniPath()), truncated);
}

} // namespace
