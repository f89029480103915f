// The real program's settings commands: "--set" writes through the settings store and its
// checks, "--show-settings" lists everything without secrets; neither opens a window or
// starts the browser runtime, which would rewrite its settings file. At its first start, without
// ERP.INI, the program asks for the settings instead of failing to reach the ERP.

#include "erp/installationsettings.h"
#include "tests/support/programinstallation.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>

namespace {

// Both secrets go into the installation and are later searched for in the output, so they must be
// texts that would not turn up there by chance.
const QString kDatabasePassword = QStringLiteral("s3gr3d0-do-erp");
const QString kPassPhrase = QStringLiteral("s3nh4x");

class SettingsCommandTest : public ::testing::Test
{
protected:
    // No database or simulator is started for these tests; the connection data only has to be
    // stored and listed. The 300000 ms given here appear in the listing as 5 minutes.
    SettingsCommandTest()
        : program({{QStringLiteral("erp_loja"), QStringLiteral("192.168.0.10"),
                    QStringLiteral("pontuaro"), kDatabasePassword, 3307},
                   QStringLiteral("http://127.0.0.1:9/"),
                   20,
                   300000,
                   kPassPhrase,
                   3})
    {}

    // Runs the program to its end, with `input` on its standard input; its exit code.
    int run(const QStringList &arguments, const QByteArray &input = {})
    {
        // Input can be written only once the process has started, and the exit code exists only
        // after it has ended. A program that stays open, as with the settings dialog, must be
        // started directly instead.
        program.start(arguments);
        program.writeInput(input);
        return program.waitForExit();
    }

    std::map<QString, QByteArray> files() const
    {
        // Name and content of each file in the folder itself, not in subfolders. Comparing two
        // such maps reveals a file that was added, removed or changed.
        std::map<QString, QByteArray> all;
        const QDir dir(program.folder());
        for (const QString &name : dir.entryList(QDir::Files))
            all[name] = readWholeFile(dir.filePath(name));
        return all;
    }

    void expectNoSecret(const QString &output, const QStringList &secrets)
    {
        for (const QString &secret : secrets)
            EXPECT_FALSE(output.contains(secret)) << output.toStdString();
    }

    ProgramInstallation program;
};

TEST_F(SettingsCommandTest, ShowSettingsListsEverySettingWithoutSecrets)
{
    // Taken after the fixture has written the installation and before the program runs, so that
    // any difference comes from the command.
    const auto before = files();
    ASSERT_EQ(run({QStringLiteral("--show-settings")}), 0) << program.output().toStdString();
    const QString output = program.output();
    // The line break is part of each match, which pins the end of the value: Simultaneos=200 would
    // not pass for 20. A secret that is set shows as ***, one that is not set as (vazio).
    for (const char *line :
         {"Servico/Simultaneos=20", "Servico/TempoInatividadeMinutos=5",
          "Administrador/SenhaADM=***", "ERP/Perfil=LOJA", "ERP/Servidor=192.168.0.10",
          "ERP/Porta=3307", "ERP/Banco=erp_loja", "ERP/Senha=***", "ERP/ChaveCFG=***",
          "Chat/EnderecoClienteWeb=http://127.0.0.1:9/", "Chat/ChavePublica=",
          "Programa/LancamentosPeloWhatsApp=0", "Programa/SenhaLancamentos=(vazio)",
          "Programa/LimiteLancamento=R$ 500,00", "Programa/LimiteDiaLojista=R$ 2.000,00"})
        EXPECT_TRUE(output.contains(QString::fromUtf8(line) + QLatin1Char('\n')))
            << line << "\n"
            << output.toStdString();
    // The masked lines alone would not prove this, as a secret could still be printed somewhere
    // else in the output.
    expectNoSecret(output, {kDatabasePassword, kPassPhrase});
    EXPECT_EQ(files(), before) << "listing writes nothing, not even the browser's settings";
}

TEST_F(SettingsCommandTest, SetSavesAndSaysWhatChanged)
{
    // Covers both spellings, "--set" followed by its value and "--set=" in one argument, and a
    // name in lower case, which is reported as Servico/DDD. The value "-" takes the secret from
    // standard input, and its line break is not part of the password.
    ASSERT_EQ(run({QStringLiteral("--set"), QStringLiteral("Servico/Simultaneos=10"),
                   QStringLiteral("--set=ERP/Senha=-"), QStringLiteral("--set"),
                   QStringLiteral("servico/ddd=17")},
                  "n0v4-s3nh4\n"),
              0)
        << program.output().toStdString();
    const QString output = program.output();
    EXPECT_TRUE(output.contains(QStringLiteral("Alterado: Servico/Simultaneos=10\n")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Alterado: ERP/Senha=***\n")));
    EXPECT_TRUE(output.contains(QStringLiteral("Alterado: Servico/DDD=17\n")));
    expectNoSecret(output, {QStringLiteral("n0v4-s3nh4"), kDatabasePassword, kPassPhrase});

    // What was printed is not proof of saving, so the values are read back from the files after
    // the program has ended.
    const InstallationSettings settings = InstallationSettings::load(program.folder());
    EXPECT_EQ(settings.Simultaneos, 10);
    EXPECT_EQ(settings.DDD, QStringLiteral("17"));
    const QStringList lines = ServerConfigFile::lines(
        readWholeFile(QDir(program.folder()).filePath(QStringLiteral("LOJA.CFG"))));
    // The password is kept scrambled in LOJA.CFG, so it is read with the key the installation was
    // made with. A plain search for the text in the file would not do.
    EXPECT_EQ(ServerConfigFile::value(lines, ServerConfigFile::PasswordLine,
                                      ProgramInstallation::kScrambleKey, QString()),
              QStringLiteral("n0v4-s3nh4"));
}

TEST_F(SettingsCommandTest, ARefusedValueEndsWithStatusTwoAndWritesNothing)
{
    const auto before = files();
    // The first setting is valid and the second is not, since ports end at 65535. Neither may be
    // saved: all values of one call are accepted together or not at all.
    EXPECT_EQ(run({QStringLiteral("--set"), QStringLiteral("Servico/Simultaneos=10"),
                   QStringLiteral("--set"), QStringLiteral("ERP/Porta=70000")}),
              2);
    const QString output = program.output();
    EXPECT_TRUE(output.contains(QStringLiteral("ERP/Porta"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Nada foi gravado")));
    EXPECT_EQ(files(), before);

    // A secret on the command line is in every user's process list.
    for (const char *secret : {"--set=ERP/Senha=n0v4-s3nh4", "--set=administrador/senhaadm=abc123",
                               "--set=Programa/SenhaLancamentos=abc123"})
        EXPECT_EQ(run({QString::fromLatin1(secret)}), 2) << secret;
    // The refusal also tells the user the accepted form, "=-" with the secret typed on standard
    // input.
    EXPECT_TRUE(program.output().contains(QStringLiteral("=- e escreva")))
        << program.output().toStdString();
    // An unknown name and a setting without "=" are refused with the same status as a bad value.
    EXPECT_EQ(run({QStringLiteral("--set"), QStringLiteral("Servico/Nenhuma=1")}), 2);
    EXPECT_EQ(run({QStringLiteral("--set"), QStringLiteral("Servico/Simultaneos")}), 2);
    // Compared with the state before the first call, so this covers all six refused calls of the
    // test.
    EXPECT_EQ(files(), before);
}

TEST_F(SettingsCommandTest, HelpNamesTheAcceptedSettings)
{
    ASSERT_EQ(run({QStringLiteral("--help")}), 0);
    const QString output = program.output();
    for (const char *key :
         {"--set", "--show-settings", "Servico/Simultaneos", "Servico/TempoInatividadeMinutos",
          "ERP/ChaveCFG", "Chat/ChavePublica", "Programa/LancamentosPeloWhatsApp",
          "Programa/SenhaLancamentos", "Programa/LimiteLancamento", "Programa/LimiteDiaLojista"})
        EXPECT_TRUE(output.contains(QString::fromUtf8(key))) << key;
}

TEST_F(SettingsCommandTest, WithoutErpIniTheFirstStartAsksForTheSettings)
{
    // Fatal if it fails: with ERP.INI still there the program would start normally and the rest
    // would test something else.
    ASSERT_TRUE(QFile::remove(QDir(program.folder()).filePath(QStringLiteral("ERP.INI"))));
    // Not run(), which would wait for an exit that does not come while the dialog is open.
    program.start({});
    // Waiting for this message first gives the two checks below a defined moment; right after
    // start() they could pass before the program had done anything.
    EXPECT_TRUE(program.waitForOutput(QStringLiteral("abrindo as configurações")))
        << program.output().toStdString();
    EXPECT_TRUE(program.running()) << "the dialog waits for the owner";
    EXPECT_FALSE(program.output().contains(QStringLiteral("Instale o MYSQL SERVER")))
        << "the ERP is not tried before the owner has set it up";
}

} // namespace
