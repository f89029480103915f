// The settings dialog over a folder of a shop: what it saves is what the program reads at its
// next start, a refused value is told and writes nothing, and the secrets stay hidden until the
// owner asks. With PONTUARO_SCREENSHOT_DIR set, a picture of the dialog is saved there.

#include "browser/cefconfig.h"
#include "dialogue/settingsdialog.h"
#include "erp/installationsettings.h"
#include "erp/serverconfigfile.h"
#include "settings/settingsstore.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/testfiles.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include <map>

namespace {

// The name under which the dialog's button() hands out its save button.
const QString kSave = QStringLiteral("save");

// gtest builds a new fixture for each test, so a test starts from its own temporary folder and an
// empty list of told messages, and nothing saved by one test reaches another.
class SettingsDialogTest : public ::testing::Test
{
protected:
    // The load is called for what it leaves in the folder, so its result is dropped. It runs
    // before the test body, so the snapshots taken with files() already hold whatever it wrote.
    SettingsDialogTest()
    {
        // As the program's start leaves a new folder: a pass phrase, no ERP yet.
        InstallationSettings::load(dir.path());
    }

    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    // Fills the fields in the order of the map's keys, not in the order a test lists them.
    // setText() emits textChanged but not textEdited. The assertion needs a function returning
    // void and ends only this helper: with an unknown key the test is marked as failed but runs
    // on.
    void type(SettingsDialog &dialog, const std::map<QString, QString> &values)
    {
        for (const auto &[key, value] : values) {
            QLineEdit *edit = dialog.field(key);
            ASSERT_NE(edit, nullptr) << key.toStdString();
            edit->setText(value);
        }
    }

    // A snapshot of the folder's top level, name to bytes. Two equal snapshots mean that no file
    // was added, removed or changed; subfolders and hidden files are not looked at.
    std::map<QString, QByteArray> files() const
    {
        std::map<QString, QByteArray> all;
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
            all[name] = readWholeFile(path(name));
        return all;
    }

    // Removed with its contents when the fixture goes, after the stores and dialogs that are local
    // to the test bodies.
    QTemporaryDir dir;
    // The messages pile up during a test, so whoever counts them in several rounds has to clear
    // them first.
    RecordingDialogs dialogs;
};

TEST_F(SettingsDialogTest, WhatItSavesIsWhatTheProgramReadsAtItsStart)
{
    SettingsStore store(dir.path());
    // The last argument says whether the program is already running: false here, as at the first
    // start, and true where a restart would be needed.
    SettingsDialog dialog(store, dialogs, false);
    // The ERP values depend on one another: the profile gives the .CFG file its name, and the key
    // is the one needed to read the values inside it.
    type(dialog,
         {{QStringLiteral("Servico/Simultaneos"), QStringLiteral("12")},
          {QStringLiteral("Servico/TempoInatividadeMinutos"), QStringLiteral("3")},
          {QStringLiteral("Servico/DDD"), QStringLiteral("17")},
          {QStringLiteral("Administrador/SenhaADM"), QStringLiteral("p4ss0")},
          {QStringLiteral("ERP/Perfil"), QStringLiteral("LOJA")},
          {QStringLiteral("ERP/Servidor"), QStringLiteral("127.0.0.1")},
          {QStringLiteral("ERP/Porta"), QStringLiteral("3307")},
          {QStringLiteral("ERP/Banco"), QStringLiteral("erp")},
          {QStringLiteral("ERP/Usuario"), QStringLiteral("bot")},
          {QStringLiteral("ERP/Senha"), QStringLiteral("s3gr3d0")},
          {QStringLiteral("ERP/ChaveCFG"), QStringLiteral("99")},
          {QStringLiteral("Chat/EnderecoClienteWeb"), QStringLiteral("https://web.test/")}});
    // click() runs the connected slots before it returns, so the result and the files can be
    // checked right away without an event loop.
    dialog.button(kSave)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialogs.messages.empty()) << "at the first start the values apply right away";

    EXPECT_FALSE(SettingsStore::needsFirstSetup(dir.path()));
    const InstallationSettings settings = InstallationSettings::load(dir.path());
    EXPECT_EQ(settings.Simultaneos, 12);
    // Typed in minutes, kept in milliseconds: 3 x 60 x 1000 = 180000.
    EXPECT_EQ(settings.TempoInatividade, 180000);
    EXPECT_EQ(settings.DDD, QStringLiteral("17"));
    EXPECT_EQ(settings.SenhaADM, QStringLiteral("p4ss0"));
    // Comparing with a filled optional also fails when no key was read at all. The test stops here
    // in that case, since the lines below are read with the same 99.
    ASSERT_EQ(settings.cfgScrambleKey, std::optional<quint8>(99));
    // Profile LOJA, hence the file LOJA.CFG.
    const QStringList lines =
        ServerConfigFile::lines(readWholeFile(path(QStringLiteral("LOJA.CFG"))));
    EXPECT_EQ(ServerConfigFile::value(lines, ServerConfigFile::HostLine, 99, QString()),
              QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ServerConfigFile::value(lines, ServerConfigFile::PasswordLine, 99, QString()),
              QStringLiteral("s3gr3d0"));
    EXPECT_EQ(ServerConfigFile::port(lines, 99, QString()), 3307);
    // The web client's address is checked through the browser's configuration, a reader other than
    // InstallationSettings, started over the same folder.
    TCEFConfig runtime(dir.path());
    ASSERT_TRUE(runtime.StartMainProcess({path(QStringLiteral("pontuaro"))}));
    EXPECT_EQ(runtime.WebClientUrl(), QStringLiteral("https://web.test/"));
}

TEST_F(SettingsDialogTest, ABadValueIsToldAndNothingIsWritten)
{
    struct Case
    {
        QString key;
        QString value;
        // What the message must contain: the field by the name the owner knows, not by its key.
        QString named;
    };
    // A bad shop code, and no customer served at all.
    const std::vector<Case> cases = {
        {QStringLiteral("Servico/DDD"), QStringLiteral("017"), QStringLiteral("DDD da loja")},
        {QStringLiteral("Servico/Simultaneos"), QStringLiteral("0"),
         QStringLiteral("Atendimentos simultâneos")},
    };
    for (const Case &row : cases) {
        // The recorder is shared by both rounds; without this the second one would count two
        // messages.
        dialogs.messages.clear();
        // Taken before the store is opened, so a write on opening would show as well.
        const auto before = files();
        SettingsStore store(dir.path());
        SettingsDialog dialog(store, dialogs, false);
        // A good value goes along with the bad one: the comparison below shows that it is not
        // written either, so a refusal holds for the whole dialog.
        type(dialog, {{QStringLiteral("Servico/SegundosMonitor"), QStringLiteral("5")},
                      {row.key, row.value}});
        dialog.button(kSave)->click();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << "the dialog stays open for the correction";
        ASSERT_EQ(dialogs.messages.size(), 1u) << row.key.toStdString();
        EXPECT_TRUE(dialogs.messages[0].text.contains(row.named))
            << dialogs.messages[0].text.toStdString();
        EXPECT_EQ(files(), before) << row.key.toStdString();
    }
}

TEST_F(SettingsDialogTest, WhileTheProgramRunsSavingSaysARestartIsNeeded)
{
    SettingsStore store(dir.path());
    SettingsDialog dialog(store, dialogs, true);
    type(dialog, {{QStringLiteral("Servico/SegundosMonitor"), QStringLiteral("5")}});
    dialog.button(kSave)->click();
    // The same kind of save tells nothing when the dialog is opened with false; here the one
    // message has to carry the restart note.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(SettingsStore::restartNote()));
}

TEST_F(SettingsDialogTest, SecretsStayHiddenUntilShown)
{
    SettingsStore store(dir.path());
    SettingsDialog dialog(store, dialogs, true);
    QLineEdit *passPhrase = dialog.field(QStringLiteral("Administrador/SenhaADM"));
    EXPECT_EQ(passPhrase->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.field(QStringLiteral("ERP/Senha"))->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.field(QStringLiteral("ERP/ChaveCFG"))->echoMode(), QLineEdit::Password)
        << "whoever reads the key over a shoulder can read the ERP's password from the .CFG";
    // The box that shows a secret is found by the field's key followed by "/mostrar".
    dialog.findChild<QCheckBox *>(QStringLiteral("Administrador/SenhaADM/mostrar"))->click();
    EXPECT_EQ(passPhrase->echoMode(), QLineEdit::Normal);

    // Read from the field after it was shown; the generated pass phrase must replace it there, and
    // nothing is saved in this test.
    const QString old = passPhrase->text();
    dialog.button(QStringLiteral("generatePassPhrase"))->click();
    EXPECT_NE(passPhrase->text(), old);
    EXPECT_EQ(passPhrase->text().size(), 6);
}

// Switched on without their pass phrase, the operations would be asked of nobody: the group
// says so as the owner types, saving is refused, and the pass phrase stays hidden.
TEST_F(SettingsDialogTest, StaffOperationsAreSwitchedOnOnlyWithTheirPassPhrase)
{
    const QString on = QStringLiteral("Programa/LancamentosPeloWhatsApp");
    const QString passPhrase = QStringLiteral("Programa/SenhaLancamentos");
    const auto before = files();
    SettingsStore store(dir.path());
    SettingsDialog dialog(store, dialogs, false);
    EXPECT_EQ(dialog.field(passPhrase)->echoMode(), QLineEdit::Password);
    // The note before anything is typed, kept to compare with: it must change while the pass
    // phrase is missing and come back once it is given.
    const QString usual = dialog.staffOperationsNote();

    type(dialog, {{on, QStringLiteral("1")}});
    EXPECT_NE(dialog.staffOperationsNote(), usual);
    EXPECT_TRUE(dialog.staffOperationsNote().contains(QStringLiteral("não podem ser ligados")))
        << dialog.staffOperationsNote().toStdString();
    dialog.button(kSave)->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("senha de lançamentos")))
        << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(files(), before);

    // Still the same dialog: the refused save left it usable and the switch is still on, so only
    // the pass phrase and the limit are added.
    type(dialog, {{passPhrase, QStringLiteral("c41x4")},
                  {QStringLiteral("Programa/LimiteLancamento"), QStringLiteral("250")}});
    EXPECT_EQ(dialog.staffOperationsNote(), usual);
    dialog.button(kSave)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const InstallationSettings settings = InstallationSettings::load(dir.path());
    EXPECT_TRUE(settings.lancamentosLigados());
    EXPECT_EQ(settings.SenhaLancamentos, QStringLiteral("c41x4"));
    // Typed in whole units, kept in hundredths: 250 x 100 = 25000.
    EXPECT_EQ(settings.LimiteLancamento, 25000);
}

TEST_F(SettingsDialogTest, RefusedServerValuesAreToldWithoutTrying)
{
    SettingsStore store(dir.path());
    SettingsDialog dialog(store, dialogs, true);
    // Port 0 cannot be connected to, so the test needs no server. The status has to name the key
    // of the refused value.
    type(dialog, {{QStringLiteral("ERP/Servidor"), QStringLiteral("127.0.0.1")},
                  {QStringLiteral("ERP/Porta"), QStringLiteral("0")}});
    dialog.button(QStringLiteral("testConnection"))->click();
    EXPECT_TRUE(dialog.connectionStatus().contains(QStringLiteral("ERP/Porta")))
        << dialog.connectionStatus().toStdString();
}

// What the labels show comes from the settings and from the shop's files (here a profile line
// with markup, which comes back in the problems shown): text as it is, never markup.
TEST_F(SettingsDialogTest, LabelsShowTheirTextAsItIs)
{
    // Both files are written before the store is opened, replacing any the fixture's load left
    // under these names, so that the dialog opens with a problem to show.
    writeWholeFile(path(QStringLiteral("Pontuaro.ini")), "[ERP]\r\nChaveCFG=7\r\n");
    writeWholeFile(path(QStringLiteral("ERP.INI")),
                   "[SERVIDOR]\r\nSERVIDOR LOGADO=<b>LOJA</b>\r\n");
    SettingsStore store(dir.path());
    SettingsDialog dialog(store, dialogs, true);
    // A second way in for markup: a typed server name that comes back in the connection's status.
    type(dialog, {{QStringLiteral("ERP/Servidor"), QStringLiteral("<i>erp loja</i>")}});
    dialog.button(QStringLiteral("testConnection"))->click();

    const auto *problems = dialog.findChild<QLabel *>(QStringLiteral("problems"));
    ASSERT_NE(problems, nullptr);
    EXPECT_TRUE(problems->text().contains(QStringLiteral("<b>LOJA</b>")))
        << problems->text().toStdString();
    EXPECT_TRUE(dialog.connectionStatus().contains(QStringLiteral("<i>erp loja</i>")))
        << dialog.connectionStatus().toStdString();
    const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
    // At least one label for each setting, so the loop below cannot pass by finding hardly any
    // labels.
    ASSERT_GE(labels.size(), SettingsStore::keys().size());
    // A QLabel starts as Qt::AutoText, which would take text such as <b>LOJA</b> for rich text and
    // drop the tags; each label therefore has to be set to plain text.
    for (const QLabel *label : labels)
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

// The picture of the README: a shop's settings, secrets hidden.
TEST_F(SettingsDialogTest, Picture)
{
    // An unset variable and an empty one both skip the test.
    const QByteArray folder = qgetenv("PONTUARO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "PONTUARO_SCREENSHOT_DIR is not set";
    SettingsStore store(dir.path());
    for (const auto &[key, value] : std::map<QString, QString>{
             {QStringLiteral("Servico/DDD"), QStringLiteral("17")},
             {QStringLiteral("ERP/Perfil"), QStringLiteral("LOJA")},
             {QStringLiteral("ERP/Servidor"), QStringLiteral("192.168.0.10")},
             {QStringLiteral("ERP/Banco"), QStringLiteral("erp")},
             {QStringLiteral("ERP/Usuario"), QStringLiteral("pontuaro")},
             {QStringLiteral("ERP/Senha"), QStringLiteral("s3gr3d0")},
             {QStringLiteral("ERP/ChaveCFG"), QStringLiteral("167")}})
        store.setValue(key, value);
    store.save();
    // A second store reads the folder again, so the picture shows what was really saved and not
    // values still held by the first.
    SettingsStore saved(dir.path());
    SettingsDialog dialog(saved, dialogs, true);
    dialog.show();
    // save() gives false when the file cannot be written, for example into a folder that does not
    // exist, and the test then fails.
    ASSERT_TRUE(dialog.grab().save(QDir(QString::fromLocal8Bit(folder))
                                       .filePath(QStringLiteral("pontuaro-configuracoes.png"))));
}

} // namespace
