// The settings store: what it accepts and refuses, and that saving changes only the lines of
// the changed values, leaves the files owner-only and writes a server file the data module's
// reader understands.

#include "common/ansicodepage.h"
#include "common/failure.h"
#include "common/ownerfile.h"
#include "erp/installationsettings.h"
#include "erp/serverconfigfile.h"
#include "settings/settingscommand.h"
#include "settings/settingsstore.h"
#include "tests/support/testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The same key as ChaveCFG=167 in kPontuaroIni (0xA7 is 167). The fixture scrambles LOJA.CFG with
// this one and the store reads it with the other, so the two must change together.
constexpr quint8 kKey = 0xA7;
// What LOJA.CFG holds before each test of the fixture; the tests compare loaded and rewritten
// server values with these fields.
const ServerProfile kServer{QStringLiteral("erp_loja"), QStringLiteral("192.168.0.10"),
                            QStringLiteral("bot"), QStringLiteral("s3gr3d0"), 3307};

// A shop's files as the ERP and the owner left them: comments, other sections, CR LF.
const QByteArray kPontuaroIni = "; ajustado pelo suporte\r\n"
                                "[Servico]\r\n"
                                "Simultaneos=20\r\n"
                                "TempoInatividade=300000\r\n"
                                "SenhaADM=ab12cd\r\n"
                                "; fim do servico\r\n"
                                "\r\n"
                                "[ERP]\r\n"
                                "Usuario=bot\r\n"
                                "ChaveCFG=167\r\n";
// SERVIDOR LOGADO names the profile, and the profile names the server file: LOJA leads to
// LOJA.CFG. The other section and the comment are there to be kept when the profile changes.
const QByteArray kErpIni = "[SERVIDOR]\r\n"
                           "SERVIDOR LOGADO=LOJA\r\n"
                           "; linha do ERP\r\n"
                           "[ATUALIZADOR]\r\n"
                           "CNPJ=00.000.000/0000-00\r\n";
// Unlike the other two this file has plain LF line ends and UTF-8 letters in its key names, so a
// save that forced one line end or encoding on every file would show here.
const QByteArray kChatIni = "[Path Defines]\n"
                            "GPU=1\n"
                            "[Tparlo Comp]\n"
                            "Endere\xC3\xA7o Cliente Web=https://web.example/\n"
                            "Ultima intera\xC3\xA7\xC3\xA3o=03/05/24 14:05:09\n";

// Gives each test its own folder with the four files of a working installation. Tests open a
// SettingsStore on it, change values, save, and then compare the bytes on disk or load them again
// with InstallationSettings, as the program does at its start.
class SettingsStoreTest : public ::testing::Test
{
protected:
    SettingsStoreTest()
    {
        writeWholeFile(path(QStringLiteral("Pontuaro.ini")), kPontuaroIni);
        writeWholeFile(path(QStringLiteral("ERP.INI")), kErpIni);
        writeWholeFile(path(QStringLiteral("ConfTParlo.ini")), kChatIni);
        // The composed lines get a heading of the ERP's own at index 1 and one more line at the
        // end, at index 7. Neither is a server value, so a rewrite has to carry both over.
        QStringList lines = ServerConfigFile::compose(kServer, kKey);
        lines[1] = QStringLiteral("GERADOR     ERP da loja");
        lines << QStringLiteral("EXTRA       mantida");
        writeWholeFile(path(QStringLiteral("LOJA.CFG")),
                       AnsiCodePage::fromUnicode(lines.join(QStringLiteral("\r\n"))) + "\r\n");
    }

    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    // Every file of the folder with its bytes.
    std::map<QString, QByteArray> files() const
    {
        // Comparing two of these maps finds changed bytes and also files added or removed, such as
        // a temporary file left behind by a refused save. Hidden files and subfolders are not
        // listed by this filter.
        std::map<QString, QByteArray> all;
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
            all[name] = readWholeFile(path(name));
        return all;
    }

    QStringList serverLines(const QString &name = QStringLiteral("LOJA.CFG")) const
    {
        return ServerConfigFile::lines(readWholeFile(path(name)));
    }

    // Removed with its content when the test ends, so no test sees what another one saved.
    QTemporaryDir dir;
};

TEST_F(SettingsStoreTest, LoadsWhatTheFilesHoldInTheOwnersUnits)
{
    const SettingsStore store(dir.path());
    EXPECT_TRUE(store.problems().isEmpty())
        << store.problems().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(store.value(QStringLiteral("Servico/Simultaneos")), QStringLiteral("20"));
    // The file counts this time in milliseconds and the owner in minutes: 300000 / 60000 is 5.
    EXPECT_EQ(store.value(QStringLiteral("Servico/TempoInatividadeMinutos")), QStringLiteral("5"));
    EXPECT_EQ(store.value(QStringLiteral("Servico/SegundosMonitor")), QStringLiteral("3"))
        << "a missing key shows the program's default";
    // The part before the slash groups the settings for the owner and need not be the section in
    // the file: SenhaADM stands under [Servico] in Pontuaro.ini.
    EXPECT_EQ(store.value(QStringLiteral("Administrador/SenhaADM")), QStringLiteral("ab12cd"));
    // The ERP group comes from three files: the profile from ERP.INI, the server, port, database,
    // user and password from LOJA.CFG, and the key from Pontuaro.ini.
    EXPECT_EQ(store.value(QStringLiteral("ERP/Perfil")), QStringLiteral("LOJA"));
    EXPECT_EQ(store.value(QStringLiteral("ERP/Servidor")), kServer.host);
    EXPECT_EQ(store.value(QStringLiteral("ERP/Porta")), QStringLiteral("3307"));
    EXPECT_EQ(store.value(QStringLiteral("ERP/Banco")), kServer.database);
    EXPECT_EQ(store.value(QStringLiteral("ERP/Usuario")), kServer.user);
    EXPECT_EQ(store.value(QStringLiteral("ERP/Senha")), kServer.password);
    EXPECT_EQ(store.value(QStringLiteral("ERP/ChaveCFG")), QStringLiteral("167"));
    EXPECT_EQ(store.value(QStringLiteral("Chat/EnderecoClienteWeb")),
              QStringLiteral("https://web.example/"));
    // Converting units and filling in defaults while loading must not count as a change, or a
    // first save would write lines the owner never touched.
    EXPECT_TRUE(store.changedKeys().isEmpty());
}

// One row of the table below: a setting, the text typed for it and whether a save takes it. Both
// texts are read as UTF-8, which the rows with accents and Greek letters need.
struct ValueCase
{
    const char *key;
    const char *value;
    bool accepted;
};

// Lets googletest show a failing row as key="value" instead of raw bytes. It finds this function
// through the type of its argument, so it has to stay in the same namespace as ValueCase.
void PrintTo(const ValueCase &row, std::ostream *out)
{
    *out << row.key << "=\"" << row.value << '"';
}

// Joins the shop's files with a table row. Each row runs as a test of its own in a fresh folder,
// so a value saved by one row cannot influence the next.
class SettingsValueTest : public SettingsStoreTest, public ::testing::WithParamInterface<ValueCase>
{
};

// A refused value names its field, and nothing at all is written; an accepted one is saved.
TEST_P(SettingsValueTest, IsRefusedByNameOrSaved)
{
    const ValueCase &row = GetParam();
    const QString key = QString::fromUtf8(row.key);
    const auto before = files();
    SettingsStore store(dir.path());
    // A bad value is not refused here but at the save, so this call stands outside the try block:
    // an exception from it would fail the row.
    store.setValue(key, QString::fromUtf8(row.value));
    if (row.accepted) {
        EXPECT_NO_THROW(store.save());
        // A second store reads the value from the disk, not from memory. It must come back as
        // typed apart from blanks at its ends: the key 0x5C stays 0x5C and does not turn into 92.
        EXPECT_EQ(SettingsStore(dir.path()).value(key), QString::fromUtf8(row.value).trimmed());
        return;
    }
    try {
        store.save();
        // Reached only if the save did not throw. The comparison of the files below still runs and
        // shows whether something was written too.
        ADD_FAILURE() << "accepted";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.text().contains(key)) << failure.text().toStdString();
        EXPECT_TRUE(failure.text().contains(QStringLiteral("Nada foi gravado")));
    }
    EXPECT_EQ(files(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingsValueTest,
    ::testing::Values(
        ValueCase{"Servico/Simultaneos", "10", true}, ValueCase{"Servico/Simultaneos", "0", false},
        ValueCase{"Servico/Simultaneos", "1", true},
        ValueCase{"Servico/Simultaneos", "1001", false},
        ValueCase{"Servico/Simultaneos", "dez", false},
        ValueCase{"Servico/Simultaneos", "-1", false},
        ValueCase{"Servico/TempoInatividadeMinutos", "1440", true},
        ValueCase{"Servico/TempoInatividadeMinutos", "2,5", false},
        ValueCase{"Servico/SegundosMonitor", "0", false},
        ValueCase{"Servico/SegundosMonitor", "60", true}, ValueCase{"Servico/DDD", "17", true},
        ValueCase{"Servico/DDD", "", true}, ValueCase{"Servico/DDD", "11", true},
        ValueCase{"Servico/DDD", "99", true}, ValueCase{"Servico/DDD", "017", false},
        ValueCase{"Servico/DDD", "10", false}, ValueCase{"Servico/DDD", "1", false},
        ValueCase{"Servico/DDD", "20", false}, ValueCase{"Servico/DDD", "56", false},
        ValueCase{"Servico/DiasLogs", "3651", false},
        ValueCase{"Administrador/SenhaADM", "n0va", true},
        ValueCase{"Administrador/SenhaADM", " n0va", false},
        ValueCase{"Administrador/SenhaADM", "a\nb", false}, ValueCase{"ERP/Porta", "1", true},
        ValueCase{"ERP/Porta", "65535", true}, ValueCase{"ERP/Porta", "0", false},
        ValueCase{"ERP/Porta", "65536", false}, ValueCase{"ERP/Porta", "33o6", false},
        ValueCase{"ERP/ChaveCFG", "0", true}, ValueCase{"ERP/ChaveCFG", "255", true},
        ValueCase{"ERP/ChaveCFG", "0x5C", true}, ValueCase{"ERP/ChaveCFG", "256", false},
        ValueCase{"ERP/ChaveCFG", "", false}, ValueCase{"ERP/Perfil", "FILIAL_2", true},
        ValueCase{"ERP/Perfil", "../LOJA", false}, ValueCase{"ERP/Perfil", "", false},
        ValueCase{"ERP/Perfil", "LOJA 01", true},
        ValueCase{"ERP/Perfil", "Filial São José (centro)", true},
        ValueCase{"ERP/Perfil", "LOJA.01", true}, ValueCase{"ERP/Perfil", "a\\b", false},
        ValueCase{"ERP/Perfil", "LOJA..01", false}, ValueCase{"ERP/Perfil", "CON", false},
        ValueCase{"ERP/Perfil", "nul.txt", false}, ValueCase{"ERP/Perfil", "com1", false},
        ValueCase{"ERP/Perfil", "LPT9", false}, ValueCase{"ERP/Servidor", "", false},
        ValueCase{"ERP/Servidor", "erp loja", false}, ValueCase{"ERP/Banco", "", false},
        ValueCase{"ERP/Usuario", "", false}, ValueCase{"ERP/Senha", "Ωmega", false},
        ValueCase{"ERP/Senha", "012345678901234567890123456789012345678901234567891", false},
        ValueCase{"ERP/TempoLimiteConsulta", "0", false},
        ValueCase{"ERP/SegundosAtualizacaoClientes", "30", true},
        ValueCase{"ERP/SegundosAtualizacaoClientes", "0", false},
        ValueCase{"Chat/EnderecoClienteWeb", "https://web.example/", true},
        ValueCase{"Chat/EnderecoClienteWeb", "http://127.0.0.1:8080/", true},
        ValueCase{"Chat/EnderecoClienteWeb", "http://web.example/", false},
        ValueCase{"Chat/EnderecoClienteWeb", "ftp://web.example/", false},
        ValueCase{"Chat/EnderecoScript", "https://scripts.example/js.abr", true},
        ValueCase{"Chat/EnderecoScript", "http://scripts.example/js.abr", false},
        ValueCase{"Chat/EnderecoScript", "file:///etc/passwd", false},
        ValueCase{"Chat/EnderecoScript", "scripts.example/js.abr", false},
        ValueCase{"Chat/ChavePublica", "a2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2s=", true},
        ValueCase{"Chat/ChavePublica", "", true},
        ValueCase{"Chat/ChavePublica", "bm90IGEga2V5", false},
        ValueCase{"ERP/TLS", "preferir", true}, ValueCase{"ERP/TLS", "Desligado", true},
        ValueCase{"ERP/TLS", "sim", false}, ValueCase{"ERP/CA", "", true},
        ValueCase{"ERP/CA", "/nao/existe/ca.pem", false},
        ValueCase{"Programa/LimiteLancamento", "1.200,50", true},
        ValueCase{"Programa/LimiteLancamento", "R$ 45,90", true},
        ValueCase{"Programa/LimiteLancamento", "0", false},
        ValueCase{"Programa/LimiteLancamento", "-5", false},
        ValueCase{"Programa/LimiteLancamento", "1,200.00", false},
        ValueCase{"Programa/LimiteLancamento", "12,345", false},
        ValueCase{"Programa/LimiteDiaLojista", "2000", true},
        ValueCase{"Programa/LimiteDiaLojista", "", false},
        ValueCase{"Programa/SenhaLancamentos", "c41x4", true},
        ValueCase{"Programa/SenhaLancamentos", "c41x4 ", false},
        ValueCase{"Programa/LancamentosPeloWhatsApp", "sim", false},
        // Switched on, they would be asked of nobody: there is no pass phrase yet.
        ValueCase{"Programa/LancamentosPeloWhatsApp", "1", false},
        // Without the authority's certificate no connection could be made.
        ValueCase{"ERP/TLS", "exigir", false}));

// TLS=exigir with the authority's certificate is saved and read back at the next start.
TEST_F(SettingsStoreTest, RequiredTlsIsSavedWithItsAuthority)
{
    // The authority's file has to exist before the save, since a path that leads nowhere is
    // refused. Its first line is enough for the store here.
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    writeWholeFile(ca, "-----BEGIN CERTIFICATE-----\n");
    SettingsStore store(dir.path());
    store.setValue(QStringLiteral("ERP/TLS"), QStringLiteral("exigir"));
    // Both settings go into one save: the table above shows that exigir without a certificate is
    // refused.
    store.setValue(QStringLiteral("ERP/CA"), ca);
    store.save();
    const InstallationSettings settings = InstallationSettings::load(dir.path());
    EXPECT_EQ(settings.TLS, ErpConnectionSecurity::Mode::Require);
    EXPECT_EQ(settings.CA, ca);
    // The store that saved must also answer with the new mode, without being loaded again.
    EXPECT_EQ(store.connectionSecurity().mode, ErpConnectionSecurity::Mode::Require);
}

// A control character garbles a settings file (a NUL makes it unreadable): refused by name in
// every setting, in a value that is accepted without it, and nothing is written.
TEST_F(SettingsStoreTest, AControlCharacterIsRefusedInEverySetting)
{
    // Needs one acceptable value for each name in SettingsStore::keys(): a setting added there
    // without a row here stops the test. The switch for the money operations stands at 0 because 1
    // would be refused without a pass phrase, and the certificate is the test program itself, a
    // file sure to exist.
    const std::map<QString, QString> accepted = {
        {QStringLiteral("Servico/Simultaneos"), QStringLiteral("10")},
        {QStringLiteral("Servico/TempoInatividadeMinutos"), QStringLiteral("10")},
        {QStringLiteral("Servico/SegundosMonitor"), QStringLiteral("10")},
        {QStringLiteral("Servico/DDD"), QStringLiteral("17")},
        {QStringLiteral("Servico/DiasLogs"), QStringLiteral("10")},
        {QStringLiteral("Administrador/SenhaADM"), QStringLiteral("n0va")},
        {QStringLiteral("ERP/Perfil"), QStringLiteral("FILIAL")},
        {QStringLiteral("ERP/Servidor"), QStringLiteral("erp.loja")},
        {QStringLiteral("ERP/Porta"), QStringLiteral("3308")},
        {QStringLiteral("ERP/Banco"), QStringLiteral("erp")},
        {QStringLiteral("ERP/Usuario"), QStringLiteral("bot")},
        {QStringLiteral("ERP/Senha"), QStringLiteral("n0v4")},
        {QStringLiteral("ERP/ChaveCFG"), QStringLiteral("92")},
        {QStringLiteral("ERP/TempoLimiteConsulta"), QStringLiteral("15")},
        {QStringLiteral("ERP/SegundosAtualizacaoClientes"), QStringLiteral("30")},
        {QStringLiteral("ERP/TLS"), QStringLiteral("desligado")},
        {QStringLiteral("ERP/CA"), QCoreApplication::applicationFilePath()},
        {QStringLiteral("ERP/Empresa"), QStringLiteral("12")},
        {QStringLiteral("ERP/SaldoPorLoja"), QStringLiteral("1")},
        {QStringLiteral("ERP/Servidores"), QStringLiteral("erp2.loja:3307,erp3.loja")},
        {QStringLiteral("Programa/LancamentosPeloWhatsApp"), QStringLiteral("0")},
        {QStringLiteral("Programa/SenhaLancamentos"), QStringLiteral("c41x4")},
        {QStringLiteral("Programa/LimiteLancamento"), QStringLiteral("300")},
        {QStringLiteral("Programa/LimiteDiaLojista"), QStringLiteral("1.500,00")},
        {QStringLiteral("Programa/AtendimentoHumano"), QStringLiteral("seg. a sex., 8h às 18h")},
        {QStringLiteral("Programa/PausaAtendimentoMin"), QStringLiteral("45")},
        {QStringLiteral("Programa/PontosIndicacao"), QStringLiteral("50")},
        {QStringLiteral("Chat/EnderecoClienteWeb"), QStringLiteral("https://web.example/")},
        {QStringLiteral("Chat/EnderecoScript"), QStringLiteral("https://scripts.example/js.abr")},
        {QStringLiteral("Chat/ChavePublica"),
         QStringLiteral("a2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2s=")},
    };
    // Beyond the usual ones below the blank, DEL (0x7F) and two from the range 0x80 to 0x9F are
    // tried, which a check for codes under 0x20 alone would let through.
    const QChar controls[] = {u'\0', u'\t', u'\n', u'\r', u'\x1b', u'\x7f', u'\x85', u'\x9f'};
    const auto before = files();
    for (const QString &key : SettingsStore::keys()) {
        SCOPED_TRACE(key.toStdString());
        ASSERT_TRUE(accepted.count(key));
        const QString value = accepted.at(key);
        // A new store for each setting, so that the bad value left by the one before cannot be the
        // reason for a refusal.
        SettingsStore store(dir.path());
        store.setValue(key, value);
        // Shows that the value passes as it is, so the refusals that follow can only come from the
        // character put into it. Only checks are made here and nothing is written, which the last
        // comparison of the files relies on.
        ASSERT_NO_THROW(store.validate());
        for (const QChar control : controls) {
            SCOPED_TRACE(int(control.unicode()));
            // Inside the value: blanks at its ends are trimmed away.
            const QString inside =
                value.size() > 1 ? value.left(1) + control + value.mid(1) : value + control + value;
            // Replaces the bad value of the round before; a refused save leaves the store usable
            // for the next try.
            store.setValue(key, inside);
            try {
                store.save();
                ADD_FAILURE() << "accepted";
            } catch (const Failure &failure) {
                EXPECT_TRUE(failure.text().contains(key)) << failure.text().toStdString();
                // The reason is checked as well as the name, because a number with a tab in it
                // would be refused as no number anyway.
                EXPECT_TRUE(failure.text().contains(QStringLiteral("caracteres de controle")))
                    << failure.text().toStdString();
            }
        }
    }
    EXPECT_EQ(files(), before);
}

// --set saves through the store and its checks, a secret read from standard input too.
TEST_F(SettingsStoreTest, SetRefusesAControlCharacter)
{
    // Each row is one run of the command: the assignment as given on the command line and what
    // standard input holds. A value of a single hyphen means that it is read from the input.
    const struct
    {
        QString assignment;
        QString input;
    } rows[] = {
        {QStringLiteral("ERP/Usuario=bo\tt"), QString()},
        {QStringLiteral("Chat/EnderecoClienteWeb=https://web.example/\x1b[2J"), QString()},
        {QStringLiteral("ERP/Senha=-"),
         QStringLiteral("s3") + QChar(u'\0') + QStringLiteral("nha\n")},
    };
    const auto before = files();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.assignment.toStdString());
        // The stream wants a string it may change, and the row is const, so it reads from a copy.
        QString input = row.input;
        QString output;
        QString errors;
        QTextStream in(&input, QIODevice::ReadOnly);
        QTextStream out(&output);
        QTextStream err(&errors);
        EXPECT_EQ(SettingsCommand::set(dir.path(), {row.assignment}, in, out, err),
                  SettingsCommand::kRefused);
        EXPECT_TRUE(errors.contains(QStringLiteral("caracteres de controle")))
            << errors.toStdString();
    }
    EXPECT_EQ(files(), before);
}

// The money operations' settings as the program reads them at its start: off by default with the
// default limits, on only together with their pass phrase, which cannot then be taken away.
TEST_F(SettingsStoreTest, StaffOperationsAreSwitchedOnOnlyWithTheirPassPhrase)
{
    const QString on = QStringLiteral("Programa/LancamentosPeloWhatsApp");
    const QString passPhrase = QStringLiteral("Programa/SenhaLancamentos");
    SettingsStore store(dir.path());
    // Pontuaro.ini has no [Programa] section here, so these four values are the program's own
    // defaults.
    EXPECT_EQ(store.value(on), QStringLiteral("0"));
    EXPECT_EQ(store.value(passPhrase), QString());
    EXPECT_EQ(store.value(QStringLiteral("Programa/LimiteLancamento")),
              QStringLiteral("R$ 500,00"));
    EXPECT_EQ(store.value(QStringLiteral("Programa/LimiteDiaLojista")),
              QStringLiteral("R$ 2.000,00"));

    // The switch is set before its pass phrase on purpose: the two are checked together at the
    // save, so the order of the calls does not matter.
    store.setValue(on, QStringLiteral("1"));
    store.setValue(passPhrase, QStringLiteral("c41x4 d0 d14"));
    store.setValue(QStringLiteral("Programa/LimiteLancamento"), QStringLiteral("1.200,50"));
    store.save();
    const InstallationSettings settings = InstallationSettings::load(dir.path());
    EXPECT_TRUE(settings.lancamentosLigados());
    EXPECT_EQ(settings.SenhaLancamentos, QStringLiteral("c41x4 d0 d14"));
    // Amounts are loaded as whole cents: 1.200,50 becomes 120050, and the untouched default of R$
    // 2.000,00 becomes 200000.
    EXPECT_EQ(settings.LimiteLancamento, 120050);
    EXPECT_EQ(settings.LimiteDiaLojista, 200000);
    // A section that was missing is created, with the CR LF line ends of the rest of the file.
    EXPECT_TRUE(readWholeFile(path(QStringLiteral("Pontuaro.ini")))
                    .contains("[Programa]\r\nLancamentosPeloWhatsApp=1\r\n"));

    const auto before = files();
    SettingsStore saved(dir.path());
    saved.setValue(passPhrase, QString());
    try {
        saved.save();
        ADD_FAILURE() << "the pass phrase was taken away while switched on";
    } catch (const Failure &failure) {
        // The message names the switch, although the pass phrase is what was changed, and must not
        // repeat the phrase that is still in the file.
        EXPECT_TRUE(failure.text().contains(on)) << failure.text().toStdString();
        EXPECT_TRUE(failure.text().contains(QStringLiteral("senha de lançamentos")));
        EXPECT_FALSE(failure.text().contains(QStringLiteral("c41x4")));
    }
    EXPECT_EQ(files(), before);
    // The store still holds the empty pass phrase from the refused save, so turning the switch off
    // is the only change left to make.
    saved.setValue(on, QStringLiteral("0"));
    EXPECT_NO_THROW(saved.save()) << "switched off, the pass phrase may go";
    EXPECT_FALSE(InstallationSettings::load(dir.path()).lancamentosLigados());
}

// Switched on by hand without a pass phrase, the program keeps them off and says so at its
// start; the owner may still change other settings.
TEST_F(SettingsStoreTest, StaffOperationsOnWithoutPassPhraseInTheFileDoNotBlockOthers)
{
    // The file is written again before the store is opened, since the store reads it when it is
    // built. The text can simply be joined on because kPontuaroIni ends with a line end.
    writeWholeFile(path(QStringLiteral("Pontuaro.ini")),
                   kPontuaroIni + "[Programa]\r\nLancamentosPeloWhatsApp=1\r\n");
    SettingsStore store(dir.path());
    store.setValue(QStringLiteral("Servico/Simultaneos"), QStringLiteral("9"));
    EXPECT_NO_THROW(store.save());
    // This setting is in the same section as the switch, yet it saves too: the rule that ties
    // switch and pass phrase is left alone as long as neither of them is changed.
    store.setValue(QStringLiteral("Programa/LimiteDiaLojista"), QStringLiteral("900"));
    EXPECT_NO_THROW(store.save());
    EXPECT_FALSE(InstallationSettings::load(dir.path()).lancamentosLigados());
}

// The staff's pass phrase goes like the administrator's: from standard input, never from the
// command line, and never printed.
TEST_F(SettingsStoreTest, SetAndShowKeepTheStaffPassPhraseSecret)
{
    const QString secret = QStringLiteral("c41x4-d0-d14");
    // Runs the command once and adds both its normal output and its errors to printed. The string
    // is not cleared between the calls, so the last check for the secret covers the refused runs
    // as well.
    const auto run = [&](const QStringList &assignments, QString input, QString &printed) {
        QString errors;
        QTextStream in(&input, QIODevice::ReadOnly);
        QTextStream out(&printed);
        QTextStream err(&errors);
        const int status = SettingsCommand::set(dir.path(), assignments, in, out, err);
        printed += errors;
        return status;
    };
    const auto before = files();
    QString printed;
    // The phrase itself would be acceptable; it is refused for coming in the assignment, where
    // other users of the machine could read it in the process list.
    EXPECT_EQ(run({QStringLiteral("Programa/SenhaLancamentos=") + secret}, QString(), printed),
              SettingsCommand::kRefused);
    EXPECT_EQ(run({QStringLiteral("Programa/LancamentosPeloWhatsApp=1")}, QString(), printed),
              SettingsCommand::kRefused);
    EXPECT_EQ(files(), before);

    // The hyphen takes the phrase from standard input, without its line end. All assignments of
    // one call are saved together, which is why the switch is accepted here and was refused alone.
    EXPECT_EQ(run({QStringLiteral("Programa/SenhaLancamentos=-"),
                   QStringLiteral("Programa/LancamentosPeloWhatsApp=1"),
                   QStringLiteral("Programa/LimiteDiaLojista=3.000")},
                  secret + QLatin1Char('\n'), printed),
              0)
        << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Alterado: Programa/SenhaLancamentos=***\n")))
        << printed.toStdString();
    // A setting that is no secret is repeated as it was typed, 3.000, and not in the form of the
    // default amounts.
    EXPECT_TRUE(printed.contains(QStringLiteral("Alterado: Programa/LimiteDiaLojista=3.000\n")));
    QString listed;
    QString errors;
    QTextStream out(&listed);
    QTextStream err(&errors);
    EXPECT_EQ(SettingsCommand::show(dir.path(), out, err), 0);
    EXPECT_TRUE(listed.contains(QStringLiteral("Programa/SenhaLancamentos=***\n")))
        << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("Programa/LancamentosPeloWhatsApp=1\n")));
    EXPECT_FALSE((printed + listed + errors).contains(secret));
    EXPECT_EQ(InstallationSettings::load(dir.path()).SenhaLancamentos, secret);
}

// A wrong name fails at once in setValue, unlike a wrong value, which waits for the save.
TEST_F(SettingsStoreTest, AnUnknownNameIsRefused)
{
    SettingsStore store(dir.path());
    EXPECT_THROW(store.setValue(QStringLiteral("Servico/Inexistente"), QStringLiteral("1")),
                 Failure);
}

// Only the lines of the changed values change; comments, other sections, other keys, the
// encoding and the line ends stay byte for byte.
TEST_F(SettingsStoreTest, SavingChangesOnlyTheChangedLines)
{
    SettingsStore store(dir.path());
    store.setValue(QStringLiteral("Servico/Simultaneos"), QStringLiteral("7"));
    store.setValue(QStringLiteral("Servico/TempoInatividadeMinutos"), QStringLiteral("10"));
    store.setValue(QStringLiteral("Chat/EnderecoClienteWeb"), QStringLiteral("https://novo/"));
    // The save returns the names of the settings it changed, and the comparison includes their
    // order.
    EXPECT_EQ(store.save(), QStringList({QStringLiteral("Servico/Simultaneos"),
                                         QStringLiteral("Servico/TempoInatividadeMinutos"),
                                         QStringLiteral("Chat/EnderecoClienteWeb")}));

    // The expected bytes are the starting file with just the values replaced, so a lost comment, a
    // moved line or another line end fails the test. Ten minutes are written as 10 x 60000 =
    // 600000.
    QByteArray pontuaro = kPontuaroIni;
    pontuaro.replace("Simultaneos=20", "Simultaneos=7");
    pontuaro.replace("TempoInatividade=300000", "TempoInatividade=600000");
    EXPECT_EQ(readWholeFile(path(QStringLiteral("Pontuaro.ini"))), pontuaro);
    QByteArray chat = kChatIni;
    chat.replace("https://web.example/", "https://novo/");
    EXPECT_EQ(readWholeFile(path(QStringLiteral("ConfTParlo.ini"))), chat);
    EXPECT_EQ(readWholeFile(path(QStringLiteral("ERP.INI"))), kErpIni) << "the ERP is unchanged";
    // After a save the saved values are the new starting point; otherwise the next save would
    // report and write them again.
    EXPECT_TRUE(store.changedKeys().isEmpty());

    const InstallationSettings loaded = InstallationSettings::load(dir.path());
    EXPECT_EQ(loaded.Simultaneos, 7);
    EXPECT_EQ(loaded.TempoInatividade, 600000);
}

// The new line is expected at the very end, under [ERP], the last section of kPontuaroIni,
// although the setting is called Servico/DDD. As with SenhaADM, the group in the name does not
// tell the section in the file, and InstallationSettings reads the value from where it was put.
TEST_F(SettingsStoreTest, AMissingKeyIsAddedToItsSection)
{
    SettingsStore store(dir.path());
    store.setValue(QStringLiteral("Servico/DDD"), QStringLiteral("17"));
    store.save();
    QByteArray expected = kPontuaroIni;
    expected.append("DDD=17\r\n");
    EXPECT_EQ(readWholeFile(path(QStringLiteral("Pontuaro.ini"))), expected);
    EXPECT_EQ(InstallationSettings::load(dir.path()).DDD, QStringLiteral("17"));
}

// A value the owner does not touch is not checked: a setting the program already refuses at
// its start does not block the others.
TEST_F(SettingsStoreTest, AnUntouchedBadValueDoesNotBlockOthers)
{
    // The number is spelled out in the file before the store opens it. A save that checked every
    // setting would refuse it and keep the owner from changing the monitor's seconds.
    QByteArray bad = kPontuaroIni;
    bad.replace("Simultaneos=20", "Simultaneos=vinte");
    writeWholeFile(path(QStringLiteral("Pontuaro.ini")), bad);
    SettingsStore store(dir.path());
    store.setValue(QStringLiteral("Servico/SegundosMonitor"), QStringLiteral("5"));
    EXPECT_NO_THROW(store.save());
}

// The server file is rewritten with the new values scrambled by the new key; the data
// module's reader gets them back, and the ERP's heading and other lines stay.
TEST_F(SettingsStoreTest, TheServerFileReadsBackWithTheNewKey)
{
    SettingsStore store(dir.path());
    store.setValue(QStringLiteral("ERP/Servidor"), QStringLiteral("erp.loja.local"));
    store.setValue(QStringLiteral("ERP/Porta"), QStringLiteral("3308"));
    store.setValue(QStringLiteral("ERP/Senha"), QStringLiteral("n0v4 s3nh4"));
    // One key serves all the values of the server file, so changing it alone would already require
    // the whole file to be scrambled again.
    store.setValue(QStringLiteral("ERP/ChaveCFG"), QStringLiteral("92"));
    store.save();

    const QStringList lines = serverLines();
    // Seven composed lines and the extra one: the count shows that the rewrite neither dropped nor
    // doubled a line.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[1], QStringLiteral("GERADOR     ERP da loja"));
    EXPECT_EQ(lines[7], QStringLiteral("EXTRA       mantida"));
    const QString name = QStringLiteral("LOJA.CFG");
    using ServerConfigFile::value;
    EXPECT_EQ(value(lines, ServerConfigFile::HostLine, 92, name), QStringLiteral("erp.loja.local"));
    // Database and user were not changed, but they must read back with key 92 too; left scrambled
    // with 167 they would come out garbled.
    EXPECT_EQ(value(lines, ServerConfigFile::DatabaseLine, 92, name), kServer.database);
    EXPECT_EQ(value(lines, ServerConfigFile::UserLine, 92, name), kServer.user);
    EXPECT_EQ(value(lines, ServerConfigFile::PasswordLine, 92, name), QStringLiteral("n0v4 s3nh4"));
    EXPECT_EQ(ServerConfigFile::port(lines, 92, name), 3308);
    EXPECT_FALSE(readWholeFile(path(name)).contains("n0v4")) << "stored scrambled";
    // The key is kept in Pontuaro.ini, apart from the file it opens. One save has to write both,
    // or the next start would read the server file with the wrong key.
    EXPECT_EQ(InstallationSettings::load(dir.path()).cfgScrambleKey, std::optional<quint8>(92));
}

// A new profile gets its own server file and ERP.INI names it; the old profile's file is the
// ERP's and stays.
TEST_F(SettingsStoreTest, ANewProfileGetsItsFileAndItsLine)
{
    // Taken before the save, to show at the end that the old profile's file kept its bytes.
    const QByteArray oldFile = readWholeFile(path(QStringLiteral("LOJA.CFG")));
    SettingsStore store(dir.path());
    store.setValue(QStringLiteral("ERP/Perfil"), QStringLiteral("FILIAL"));
    store.save();
    // Only the profile's name was changed, so the new file takes over the server values loaded
    // from LOJA.CFG, scrambled with the same key.
    EXPECT_EQ(ServerConfigFile::value(serverLines(QStringLiteral("FILIAL.CFG")),
                                      ServerConfigFile::HostLine, kKey, QString()),
              kServer.host);
    QByteArray erpIni = kErpIni;
    erpIni.replace("LOGADO=LOJA", "LOGADO=FILIAL");
    EXPECT_EQ(readWholeFile(path(QStringLiteral("ERP.INI"))), erpIni);
    EXPECT_EQ(readWholeFile(path(QStringLiteral("LOJA.CFG"))), oldFile);
}

// Permission bits of owner, group and others.
QFileDevice::Permissions modeOf(const QString &path)
{
    // Qt also reports what the current user may do, in bits 0x0700. The mask leaves them out, as
    // they would make the comparison with a plain owner, group and others mode fail.
    return QFile::permissions(path) & QFileDevice::Permissions(0x7077);
}

// 0644 in octal, which is also what an ordinary new file gets under a mask of 022.
const QFileDevice::Permissions kReadableByAll =
    OwnerFile::kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// Pontuaro.ini and the server file hold the shop's secrets: owner-only, also over a file that
// others could read. ERP.INI and ConfTParlo.ini are the ERP's and the browser runtime's, read
// by other programs of the shop: they keep their mode.
TEST_F(SettingsStoreTest, SecretsAreOwnerOnlyAndTheOtherFilesKeepTheirMode)
{
    // The modes differ on purpose: ConfTParlo.ini can also be written by its group, so a save that
    // gave every file the same ordinary mode would be noticed.
    const std::map<QString, QFileDevice::Permissions> kept = {
        {QStringLiteral("ERP.INI"), kReadableByAll},
        {QStringLiteral("ConfTParlo.ini"), kReadableByAll | QFileDevice::WriteGroup},
    };
    // First every file is opened to all readers, the secret ones included, and then the two kept
    // modes are set over that; the other way round the group's write bit would be lost.
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::setPermissions(path(name), kReadableByAll));
    for (const auto &[name, mode] : kept)
        ASSERT_TRUE(QFile::setPermissions(path(name), mode));
    SettingsStore store(dir.path());
    // These three changes touch all the files in question: the first goes to Pontuaro.ini, the
    // profile to ERP.INI and a new NOVO.CFG, and the key to ConfTParlo.ini.
    store.setValue(QStringLiteral("Servico/Simultaneos"), QStringLiteral("8"));
    store.setValue(QStringLiteral("ERP/Perfil"), QStringLiteral("NOVO"));
    store.setValue(QStringLiteral("Chat/ChavePublica"),
                   QStringLiteral("a2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2s="));
    store.save();
    for (const char *name : {"Pontuaro.ini", "NOVO.CFG"})
        EXPECT_EQ(modeOf(path(QString::fromLatin1(name))), OwnerFile::kOwnerOnly) << name;
    for (const auto &[name, mode] : kept)
        EXPECT_EQ(modeOf(path(name)), mode) << name.toStdString();
    // Without this the kept mode would prove nothing, since a file that was never written keeps
    // its mode anyway.
    EXPECT_NE(readWholeFile(path(QStringLiteral("ERP.INI"))), kErpIni) << "ERP.INI was saved";
}

// A file that cannot be written back whole is not touched, and neither is any other.
TEST_F(SettingsStoreTest, ADamagedFileStopsTheWholeSave)
{
    // The second line is no section, no comment and no key with a value, so the store could not
    // write the file back without losing something.
    const QByteArray damaged = "[Tparlo Comp]\nisto n\xC3\xA3o \xC3\xA9 uma linha\n";
    writeWholeFile(path(QStringLiteral("ConfTParlo.ini")), damaged);
    const auto before = files();
    SettingsStore store(dir.path());
    // This change belongs to Pontuaro.ini, which is in order, and the next one to the damaged
    // file. For the first to stay unwritten as well, the damage has to be found before any file is
    // written.
    store.setValue(QStringLiteral("Servico/Simultaneos"), QStringLiteral("8"));
    store.setValue(QStringLiteral("Chat/EnderecoScript"), QStringLiteral("https://novo/js.abr"));
    EXPECT_THROW(store.save(), Failure);
    EXPECT_EQ(files(), before);
}

// An ERP that pads its values with blanks: they show without them, and a save of something
// else leaves its file alone.
TEST_F(SettingsStoreTest, PaddedServerValuesAreNoChange)
{
    ServerProfile padded = kServer;
    padded.host += QStringLiteral("   ");
    ServerConfigFile::write(path(QStringLiteral("LOJA.CFG")), padded, kKey);
    // Read after the padded values are written, because this version, and not the one of the
    // fixture, has to survive.
    const QByteArray serverFile = readWholeFile(path(QStringLiteral("LOJA.CFG")));
    SettingsStore store(dir.path());
    EXPECT_EQ(store.value(QStringLiteral("ERP/Servidor")), kServer.host);
    // Puts back the value just as it was shown, as a form does with a field nobody edited. The
    // text without blanks differs from the padded one in the file and still must not count as a
    // change.
    store.setValue(QStringLiteral("ERP/Servidor"), store.value(QStringLiteral("ERP/Servidor")));
    store.setValue(QStringLiteral("Servico/Simultaneos"), QStringLiteral("9"));
    EXPECT_EQ(store.save(), QStringList{QStringLiteral("Servico/Simultaneos")});
    // Had the host counted as changed, the file would have been written again without its padding.
    EXPECT_EQ(readWholeFile(path(QStringLiteral("LOJA.CFG"))), serverFile);
}

TEST_F(SettingsStoreTest, AnUnreadableServerFileIsReportedAndShownEmpty)
{
    // Only a heading is left, with none of the lines that hold the server's values. Building the
    // store does not throw; it can still be opened so that the owner can type the values again.
    writeWholeFile(path(QStringLiteral("LOJA.CFG")), "CONFIGURACAO ERP\r\n");
    const SettingsStore store(dir.path());
    // One message for the file, not one for each value that could not be read from it.
    ASSERT_EQ(store.problems().size(), 1);
    EXPECT_TRUE(store.problems().front().contains(QStringLiteral("LOJA.CFG")));
    EXPECT_TRUE(store.value(QStringLiteral("ERP/Servidor")).isEmpty());
}

// The first start: nothing but the executable, then settings saved from scratch.
TEST(SettingsFirstSetupTest, AnEmptyFolderIsSetUpFromScratch)
{
    QTemporaryDir dir;
    EXPECT_TRUE(SettingsStore::needsFirstSetup(dir.path()));
    const QString erpIni = QDir(dir.path()).filePath(QStringLiteral("ERP.INI"));
    writeWholeFile(erpIni, "[ATUALIZADOR]\r\nCNPJ=1\r\n");
    EXPECT_TRUE(SettingsStore::needsFirstSetup(dir.path())) << "no profile";
    // The length is given because the first byte is a NUL: without it the array would end there
    // and the file would be empty instead of damaged.
    writeWholeFile(erpIni, QByteArray("\x00\x01", 2));
    EXPECT_FALSE(SettingsStore::needsFirstSetup(dir.path()))
        << "a damaged file is reported by the data module, never replaced";
    // Back to a folder without files, so that the save below has to create each one.
    QFile::remove(erpIni);

    SettingsStore store(dir.path());
    // Together these seven are enough for a first save; the other settings stay at their defaults.
    // Only the first pair names its type, and the braces after it take the same one.
    for (const auto &[key, value] : {std::pair{"ERP/Perfil", "LOJA"},
                                     {"ERP/Servidor", "127.0.0.1"},
                                     {"ERP/Porta", "3306"},
                                     {"ERP/Banco", "erp"},
                                     {"ERP/Usuario", "bot"},
                                     {"ERP/Senha", "x"},
                                     {"ERP/ChaveCFG", "7"}})
        store.setValue(QString::fromLatin1(key), QString::fromLatin1(value));
    // The mode of a new file depends on the process's mask, which differs between machines. With
    // 022 an ordinary file gets 0666 less 022, that is 0644, the value checked below; the old mask
    // is put back right after the save.
    const mode_t previousMask = ::umask(022);
    store.save();
    ::umask(previousMask);
    EXPECT_FALSE(SettingsStore::needsFirstSetup(dir.path()));
    EXPECT_EQ(modeOf(erpIni), kReadableByAll) << "a new ERP.INI has the ordinary mode";
    // The mask would have let others read these two as well, so their mode has to be set by the
    // save itself.
    for (const char *name : {"Pontuaro.ini", "LOJA.CFG"})
        EXPECT_EQ(modeOf(QDir(dir.path()).filePath(QString::fromLatin1(name))),
                  OwnerFile::kOwnerOnly)
            << name;
    // A second store starts from the files alone; no problems means that the profile, its server
    // file and the key fit together.
    const SettingsStore loaded(dir.path());
    EXPECT_TRUE(loaded.problems().isEmpty());
    EXPECT_EQ(loaded.value(QStringLiteral("ERP/Servidor")), QStringLiteral("127.0.0.1"));
    // The program's own loader finds the key too, so the next start can read the new server file.
    EXPECT_EQ(InstallationSettings::load(dir.path()).cfgScrambleKey, std::optional<quint8>(7));
}

} // namespace
