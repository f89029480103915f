// The main window with everything real behind it (Qt WebEngine on the simulator, the demo ERP
// on MariaDB); only the person at the machine is replaced by answers prepared in the test.

#include "browser/frmconsole.h"
#include "browser/webenginebrowser.h"
#include "chat/parlo.h"
#include "dialogue/frmprincipal.h"
#include "dialogue/requestsdialog.h"
#include "erp/botdao.h"
#include "tests/support/erpfixture.h"
#include "tests/support/expectedtexts.h"
#include "tests/support/pagescriptfactory.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testfiles.h"
#include "tests/support/testruntimeconfig.h"
#include "tests/support/waiting.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int kTimeoutMs = 60000;
constexpr int kSegundosMonitor = 1;
const QString kMaria = QStringLiteral("5511987654321");

struct WindowTestOptions
{
    // The page script beside the program: the real one unless a test brings another.
    QByteArray pageScript;
    QStringList simulatorArguments;
    bool consoleLog = false;
    int segundosMonitor = kSegundosMonitor;
};

class MainWindowTest : public ::testing::Test
{
protected:
    explicit MainWindowTest(const WindowTestOptions &options = WindowTestOptions())
        : simulator(options.simulatorArguments)
        , runtime(options.consoleLog,
                  {{QStringLiteral("Tparlo Comp"), QStringLiteral("Endereço Cliente Web"),
                    simulator.url(QStringLiteral("/")).toString()}})
    {
        const QByteArray &pageScript = options.pageScript;
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        const QString pageScriptPath = QDir(runtime.folder()).filePath(QStringLiteral("js.abr"));
        if (pageScript.isEmpty())
            QFile::copy(sourceFilePath(QStringLiteral("pagescript/js.abr")), pageScriptPath);
        else
            writeWholeFile(pageScriptPath, pageScript);
        InstallationSettings settings = erp.settings();
        settings.SegundosMonitor = options.segundosMonitor;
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

    // The service started and the shop's phone paired.
    void startPaired()
    {
        window->SpeedButton1Click();
        ASSERT_EQ(simulator.post(QStringLiteral("/api/pair")).status, 200);
        ASSERT_TRUE(waitUntil([&] { return window->Parlo1().Authenticated(); }, kTimeoutMs));
    }

    // Maria writes and has received `texts` texts in all.
    void mariaWrites(const QString &body, int texts)
    {
        ASSERT_EQ(simulator.incoming(kMaria, body, QStringLiteral("Maria")).status, 200);
        ASSERT_TRUE(
            waitUntil([&] { return simulator.textsTo(kMaria).size() == texts; }, kTimeoutMs));
    }

    static QString mariasPoints()
    {
        return Expected::delivered(
            Expected::points(QStringLiteral("MARIA DA SILVA"), QStringLiteral("60")));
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

// Staff are told to press "Iniciar serviço" again after a lost connection: a customer in the
// middle of the menu keeps her step, and nobody is greeted a second time.
TEST_F(MainWindowTest, SecondStartKeepsTheConversationsAndTheStatus)
{
    ASSERT_NO_FATAL_FAILURE(startPaired());
    ASSERT_NO_FATAL_FAILURE(mariaWrites(QStringLiteral("oi"), 1));

    TBotManager *first = window->gestor();
    window->SpeedButton1Click();
    EXPECT_EQ(window->gestor(), first);
    EXPECT_EQ(window->StatusText(), QStringLiteral("ONLINE"));

    ASSERT_NO_FATAL_FAILURE(mariaWrites(QStringLiteral("1"), 2));
    EXPECT_EQ(simulator.textsTo(kMaria).last(), mariasPoints());
}

// A customer's request to delete her data shows in the window until the shop marks it done there.
TEST_F(MainWindowTest, ADeletionRequestStaysInTheWindowUntilMarkedDone)
{
    ASSERT_NO_FATAL_FAILURE(startPaired());
    ASSERT_NO_FATAL_FAILURE(mariaWrites(QStringLiteral("oi"), 1));
    ASSERT_NO_FATAL_FAILURE(mariaWrites(QStringLiteral("MEUS DADOS"), 2));
    ASSERT_NO_FATAL_FAILURE(mariaWrites(QStringLiteral("2"), 3));
    ASSERT_NO_FATAL_FAILURE(mariaWrites(QStringLiteral("APAGAR"), 4));
    auto *button = window->findChild<QPushButton *>(QStringLiteral("btnPedidos"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Pedidos de clientes (1)"));

    button->click();
    auto *dialog = window->findChild<RequestsDialog *>();
    ASSERT_NE(dialog, nullptr);
    auto *list = dialog->findChild<QListWidget *>(QStringLiteral("lstPedidos"));
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->text().contains(QStringLiteral("Apagar os dados")));
    list->setCurrentRow(0);
    dialog->findChild<QPushButton *>(QStringLiteral("btnAtendido"))->click();
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Nenhum pedido em aberto."));
    EXPECT_EQ(button->text(), QStringLiteral("Pedidos de clientes"));
    EXPECT_EQ(erp.database.scalar(QStringLiteral(
                  "select count(*) from tbl_solicitacao where solicitacao_concluida is not null")),
              1);
}

// The web client reloads itself (it does on updates) and the page script goes with the old
// document: the program places it again and the next message is answered.
TEST_F(MainWindowTest, MessagesAreAnsweredAfterTheWebClientReloads)
{
    ASSERT_NO_FATAL_FAILURE(startPaired());
    ASSERT_NO_FATAL_FAILURE(mariaWrites(QStringLiteral("oi"), 1));

    ASSERT_EQ(simulator.post(QStringLiteral("/api/reload")).status, 200);
    ASSERT_NO_FATAL_FAILURE(mariaWrites(QStringLiteral("1"), 2));
    EXPECT_EQ(simulator.textsTo(kMaria).last(), mariasPoints());
    EXPECT_EQ(window->StatusText(), QStringLiteral("ONLINE"));
}

// The page's monitor set to ten minutes: every wait below ends long before its first report, so
// what answers the customer is the page script's report on the message's arrival.
class MainWindowWithLongMonitorTest : public MainWindowTest
{
protected:
    MainWindowWithLongMonitorTest()
        : MainWindowTest([] {
            WindowTestOptions options;
            options.segundosMonitor = 600;
            return options;
        }())
    {}
};

TEST_F(MainWindowWithLongMonitorTest, CustomerIsAnsweredOnArrivalAndEachMessageOnce)
{
    const QString joao = QStringLiteral("5521912345678");
    ASSERT_NO_FATAL_FAILURE(startPaired());
    ASSERT_EQ(window->Parlo1().Config().SecondsMonitor(), 600);

    ASSERT_NO_FATAL_FAILURE(mariaWrites(QStringLiteral("oi"), 1));

    // Two customers at once: a report that still carries the other's message must not answer
    // it again.
    ASSERT_EQ(simulator.incoming(kMaria, QStringLiteral("1"), QStringLiteral("Maria")).status, 200);
    ASSERT_EQ(simulator.incoming(joao, QStringLiteral("oi"), QStringLiteral("João")).status, 200);
    ASSERT_TRUE(waitUntil(
        [&] { return simulator.textsTo(kMaria).size() >= 2 && !simulator.textsTo(joao).isEmpty(); },
        kTimeoutMs));

    const QStringList toMaria = simulator.textsTo(kMaria);
    ASSERT_EQ(toMaria.size(), 2) << toMaria.join(u'\n').toStdString();
    EXPECT_EQ(toMaria.last(), mariasPoints());
    EXPECT_EQ(simulator.textsTo(joao).size(), 1)
        << simulator.textsTo(joao).join(u'\n').toStdString();
}

// Maria wrote while the program was not running: the page reports what is unread as soon as
// the script is placed, not one monitor interval later.
TEST_F(MainWindowWithLongMonitorTest, CustomerWhoWroteBeforeTheStartIsAnsweredAtOnce)
{
    ASSERT_EQ(simulator.incoming(kMaria, QStringLiteral("oi"), QStringLiteral("Maria")).status,
              200);
    ASSERT_NO_FATAL_FAILURE(startPaired());
    EXPECT_TRUE(waitUntil([&] { return simulator.textsTo(kMaria).size() == 1; }, kTimeoutMs));
}

// A page script made for another page (it never reports from this one).
class MainWindowWithForeignScriptTest : public MainWindowTest
{
protected:
    MainWindowWithForeignScriptTest()
        : MainWindowTest([] {
            WindowTestOptions options;
            options.pageScript =
                PageScriptFactory::scriptBytes(PageScriptFactory::makeScript(1400));
            return options;
        }())
    {}
};

TEST_F(MainWindowWithForeignScriptTest, PageScriptThatDoesNotFitThePageIsShown)
{
    ASSERT_NO_FATAL_FAILURE(startPaired());
    ASSERT_TRUE(waitUntil([&] { return window->StatusText() == QStringLiteral("SEM MONITOR"); },
                          kTimeoutMs));
    EXPECT_TRUE(window->LogText().contains(
        QStringLiteral("ERRO: o script da página (js.abr) não funciona nesta página")));
}

// The web client with a frame of another origin that writes made-up reports (a customer asking
// for points, the session ended) to its console: the program takes neither, logs them, and
// serves the real customers. The main frame is kept on the web client's origin.
class MainWindowWithForeignFrameTest : public MainWindowTest
{
protected:
    MainWindowWithForeignFrameTest()
        : MainWindowTest([] {
            WindowTestOptions options;
            options.simulatorArguments = {QStringLiteral("--foreign-frame")};
            options.consoleLog = true;
            return options;
        }())
    {}
};

TEST_F(MainWindowWithForeignFrameTest, OnlyThePageScriptSpeaksAndThePageStaysOnTheWebClient)
{
    ASSERT_NO_FATAL_FAILURE(startPaired());
    ASSERT_TRUE(
        waitUntil([&] { return runtime.logText().count(QStringLiteral("CONSOLE RECUSADO")) >= 4; },
                  kTimeoutMs));
    ASSERT_NO_FATAL_FAILURE(mariaWrites(QStringLiteral("oi"), 1));
    EXPECT_EQ(window->StatusText(), QStringLiteral("ONLINE")) << "no forged disconnect";
    EXPECT_TRUE(window->Parlo1().Authenticated());
    EXPECT_TRUE(simulator.textsTo(QStringLiteral("5511911110000")).isEmpty())
        << "no forged customer is answered";
    EXPECT_FALSE(window->LogText().contains(QStringLiteral("5511911110000")));

    // A refused navigation starts no new document: nothing waits for a login that never comes.
    FrmConsole->SetPageWatchIntervals(60000, 1000);
    FrmConsole->Runtime().runScript(
        QStringLiteral("window.location.href = 'http://localhost:%1/phone';")
            .arg(simulator.url(QStringLiteral("/")).port()),
        QStringLiteral("about:blank"), 0);
    ASSERT_TRUE(
        waitUntil([&] { return runtime.logText().contains(QStringLiteral("NAVEGACAO RECUSADA")); },
                  kTimeoutMs));
    ASSERT_NO_FATAL_FAILURE(mariaWrites(QStringLiteral("1"), 2));
    EXPECT_EQ(simulator.textsTo(kMaria).last(), mariasPoints());
    runEventLoopFor(1500);
    EXPECT_EQ(window->StatusText(), QStringLiteral("ONLINE"));
}

} // namespace
