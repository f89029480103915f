// The main window with everything real behind it (Qt WebEngine on the simulator, the demo ERP
// on MariaDB); only the person at the machine is replaced by answers prepared in the test.

#include "browser/frmconsole.h"
#include "browser/webenginebrowser.h"
#include "chat/parlo.h"
#include "dialogue/frmprincipal.h"
#include "erp/botdao.h"
#include "tests/support/erpfixture.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testfiles.h"
#include "tests/support/testruntimeconfig.h"
#include "tests/support/waiting.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int kTimeoutMs = 60000;
constexpr int kSegundosMonitor = 1;

class MainWindowTest : public ::testing::Test
{
protected:
    MainWindowTest()
        : runtime(false, {{QStringLiteral("Tparlo Comp"), QStringLiteral("Endereço Cliente Web"),
                           simulator.url(QStringLiteral("/")).toString()}})
    {
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        QFile::copy(sourceFilePath(QStringLiteral("pagescript/js.abr")),
                    QDir(runtime.folder()).filePath(QStringLiteral("js.abr")));
        InstallationSettings settings = erp.settings();
        settings.SegundosMonitor = kSegundosMonitor;
        window = std::make_unique<TfrmPrincipal>(erp.dialogs, settings, runtime.folder());
        dao = erp.createDao();
        window->AttachDataModule(*dao);
        window->show();
    }

    ~MainWindowTest() override
    {
        window.reset();
        processDeferredDeletes();
    }

    int addressRows()
    {
        return erp.database.scalar(QStringLiteral("select count(*) from tbl_endereco")).toInt();
    }

    QStringList messages() const
    {
        QStringList texts;
        for (const auto &message : erp.dialogs.messages)
            texts.append(message.text);
        return texts;
    }

    SimulatorProcess simulator;
    TestRuntimeConfig runtime;
    ErpFixture erp;
    std::unique_ptr<TfrmPrincipal> window;
    std::unique_ptr<TBotDAO> dao;
};

TEST_F(MainWindowTest, StartsOfflineWithItsCaption)
{
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Chatbot VELTRONA ++ WHATSAPP - CASHBACK versão 1.0.0"));
    EXPECT_EQ(window->StatusText(), QStringLiteral("OFFLINE"));
    window->hide();
    window->show();
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Chatbot VELTRONA ++ WHATSAPP - CASHBACK versão 1.0.0"))
        << "the version is added once";
}

TEST_F(MainWindowTest, PageReportsAsOftenAsTheInstallationSays)
{
    EXPECT_EQ(window->Parlo1().Config().SecondsMonitor(), kSegundosMonitor);
}

TEST_F(MainWindowTest, AddressPictureIsStoredAndAnythingElseRefused)
{
    QTemporaryDir files;
    const QString picture = files.filePath(QStringLiteral("endereco.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(picture, "PNG"));
    const QString text = files.filePath(QStringLiteral("endereco.txt"));
    writeWholeFile(text, "Rua das Flores, 100");
    const QString textPretendingToBePng = files.filePath(QStringLiteral("falso.png"));
    writeWholeFile(textPretendingToBePng, "not a picture");

    window->SpeedButton3Click(); // cancelled
    EXPECT_TRUE(messages().isEmpty());

    erp.dialogs.setNextFileName(picture);
    window->SpeedButton3Click();
    erp.dialogs.setNextFileName(text);
    window->SpeedButton3Click();
    erp.dialogs.setNextFileName(textPretendingToBePng);
    window->SpeedButton3Click();
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Endereço cadastrado com sucesso!"),
                                       QStringLiteral("**** Falha ***** Tente outra imagem."),
                                       QStringLiteral("**** Falha ***** Tente outra imagem.")}));
    ASSERT_EQ(addressRows(), 1);
    // The chosen file's own bytes.
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select endereco_imagem from tbl_endereco"))
                  .toByteArray(),
              readWholeFile(picture));
}

TEST_F(MainWindowTest, ServiceGoesOnlineAndSairAsksBeforeEnding)
{
    window->SpeedButton1Click();
    ASSERT_TRUE(FrmConsole);
    ASSERT_EQ(simulator.post(QStringLiteral("/api/pair")).status, 200);
    ASSERT_TRUE(
        waitUntil([&] { return window->StatusText() == QStringLiteral("ONLINE"); }, kTimeoutMs));
    ASSERT_TRUE(waitUntil([&] { return window->Parlo1().Authenticated(); }, kTimeoutMs));

    window->Sai1Click(); // answered "No"
    EXPECT_EQ(erp.dialogs.questions, QStringList{QStringLiteral("Deseja Finalizar a aplicação?")});
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Parlo1().Authenticated()) << "the service keeps running";

    auto *browser = dynamic_cast<WebEngineBrowser *>(&FrmConsole->Runtime());
    ASSERT_NE(browser, nullptr);
    const qint64 renderer = browser->renderProcessId();
    erp.dialogs.setNextAnswer(true);
    window->Sai1Click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->Parlo1().Status(), Parlo_Destroy);
    EXPECT_TRUE(
        waitUntil([&] { return ::kill(static_cast<pid_t>(renderer), 0) != 0; }, kTimeoutMs));
}

TEST_F(MainWindowTest, SecondStartKeepsTheStatusOnline)
{
    window->SpeedButton1Click();
    ASSERT_EQ(simulator.post(QStringLiteral("/api/pair")).status, 200);
    ASSERT_TRUE(waitUntil([&] { return window->Parlo1().Authenticated(); }, kTimeoutMs));
    TBotManager *first = window->gestor();
    window->SpeedButton1Click();
    EXPECT_NE(window->gestor(), first) << "a new manager takes the new messages";
    EXPECT_EQ(window->StatusText(), QStringLiteral("ONLINE"));
}

} // namespace
