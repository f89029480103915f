// The browser's render process dies while the bot serves: the main window shows it, and the
// service starts again by itself, without restarting the program and without anybody pressing
// "Iniciar serviço". What customers wrote in between waits, unread, in the web client and is
// answered after the recovery.
// Everything is real (Qt WebEngine on the simulator, the demo ERP on MariaDB); only the person
// at the machine is replaced by the test.

#include "browser/frmconsole.h"
#include "browser/webenginebrowser.h"
#include "chat/parlo.h"
#include "dialogue/frmprincipal.h"
#include "erp/botdao.h"
#include "tests/support/erpfixture.h"
#include "tests/support/expectedtexts.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testfiles.h"
#include "tests/support/testruntimeconfig.h"
#include "tests/support/waiting.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

using namespace Expected;

namespace {

constexpr int kTimeoutMs = 60000;
const QString kMaria = QStringLiteral("5511987654321");
const QString kNewcomer = QStringLiteral("5511955554444");
const QString kConnectionLost = QStringLiteral("ERRO: a conexão com o serviço de chat foi perdida");
const QString kRestarted = QStringLiteral("Iniciando o serviço de chat de novo.");
constexpr int kRestartMs = 6000;

class BrowserCrashTest : public ::testing::Test
{
protected:
    BrowserCrashTest()
        : runtime(true, {{QStringLiteral("Tparlo Comp"), QStringLiteral("Endereço Cliente Web"),
                          simulator.url(QStringLiteral("/")).toString()}})
    {
        QApplication::setQuitOnLastWindowClosed(false);
        QFile::copy(sourceFilePath(QStringLiteral("pagescript/js.abr")),
                    QDir(runtime.folder()).filePath(QStringLiteral("js.abr")));
        InstallationSettings settings = erp.settings();
        settings.SegundosMonitor = 1;
        window = std::make_unique<TfrmPrincipal>(erp.dialogs, settings, runtime.folder());
        dao = erp.createDao();
        window->AttachDataModule(*dao);
        window->setIntervaloReinicio(kRestartMs);
        window->show();
    }

    ~BrowserCrashTest() override
    {
        // The window goes first, by hand: members are destroyed in reverse order, which would
        // otherwise take the attached dao away while the window still exists. Objects queued with
        // deleteLater are then removed while the simulator and the ERP fixture are still alive.
        window.reset();
        processDeferredDeletes();
    }

    void write(const QString &from, const QString &name, const QString &body)
    {
        ASSERT_EQ(simulator.incoming(from, body, name).status, 200);
    }

    int unreadCount(const QString &from) { return simulator.unreadCount(from); }

    // Serves for the first start and for the recovery alike, so the second call shows that the
    // ordinary button is enough. The status text is compared without a further wait: it must
    // already be right once Authenticated() is true.
    void startAndWaitOnline()
    {
        window->SpeedButton1Click();
        ASSERT_TRUE(waitUntil([&] { return window->Parlo1().Authenticated(); }, kTimeoutMs))
            << StatusTypeName(window->Parlo1().Status()).toStdString();
        EXPECT_EQ(window->StatusText(), QStringLiteral("ONLINE"));
    }

    // Gives 0 when the console's runtime is not a WebEngineBrowser; callers must rule that out
    // before using the number as a process id.
    qint64 renderProcess() const
    {
        auto *browser = dynamic_cast<WebEngineBrowser *>(&FrmConsole->Runtime());
        return browser ? browser->renderProcessId() : 0;
    }

    // The order of declaration matters: the constructor takes the simulator's address for the
    // runtime configuration, so the simulator has to be constructed before it.
    SimulatorProcess simulator;
    TestRuntimeConfig runtime;
    ErpFixture erp;
    std::unique_ptr<TfrmPrincipal> window;
    std::unique_ptr<TBotDAO> dao;
};

TEST_F(BrowserCrashTest, LostRenderProcessIsShownAndTheServiceComesBackByItself)
{
    ASSERT_EQ(simulator.post(QStringLiteral("/api/pair")).status, 200);
    startAndWaitOnline();
    write(kMaria, QStringLiteral("Maria"), QStringLiteral("oi"));
    ASSERT_TRUE(waitUntil([&] { return simulator.textsTo(kMaria).size() == 1; }, kTimeoutMs));
    // Answered and marked read: a message whose mark had not reached the web client yet is
    // answered again after the crash (the service has no transaction over the two).
    ASSERT_TRUE(waitUntil([&] { return unreadCount(kMaria) == 0; }, kTimeoutMs));

    const qint64 renderer = renderProcess();
    ASSERT_GT(renderer, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(renderer), SIGKILL), 0);

    ASSERT_TRUE(
        waitUntil([&] { return window->StatusText() == QStringLiteral("OFFLINE"); }, kTimeoutMs));
    ASSERT_TRUE(waitUntil([&] { return window->Parlo1().Status() == Parlo_Destroy; }, kTimeoutMs));
    EXPECT_EQ(window->LogText().count(kConnectionLost), 1) << window->LogText().toStdString();
    EXPECT_TRUE(runtime.logText().contains(QStringLiteral("ERRO navegador")))
        << "the console log names the cause";

    write(kMaria, QStringLiteral("Maria"), QStringLiteral("1"));
    write(kNewcomer, QStringLiteral("Ana"), QStringLiteral("olá"));
    runEventLoopFor(3000);
    EXPECT_EQ(simulator.textsTo(kMaria).size(), 1) << "nobody answers while the browser is gone";
    EXPECT_TRUE(simulator.textsTo(kNewcomer).isEmpty());
    EXPECT_EQ(unreadCount(kMaria), 1) << "the message waits unread in the web client";
    EXPECT_EQ(unreadCount(kNewcomer), 1);

    EXPECT_FALSE(window->LogText().contains(kRestarted)) << "not before its pause";
    ASSERT_TRUE(waitUntil([&] { return window->Parlo1().Authenticated(); }, kTimeoutMs))
        << window->LogText().toStdString();
    EXPECT_EQ(window->LogText().count(kRestarted), 1);
    EXPECT_EQ(window->StatusText(), QStringLiteral("ONLINE"));
    ASSERT_TRUE(waitUntil([&] { return simulator.textsTo(kMaria).size() == 2; }, kTimeoutMs));
    ASSERT_TRUE(waitUntil([&] { return simulator.textsTo(kNewcomer).size() == 1; }, kTimeoutMs));
    // The conversations went on through the new start: Maria is at the menu and gets her
    // points, the newcomer is greeted.
    EXPECT_EQ(simulator.textsTo(kMaria).last(),
              delivered(points(QStringLiteral("MARIA DA SILVA"), QStringLiteral("60"))));
    EXPECT_EQ(simulator.textsTo(kNewcomer).first(), delivered(kNewcomerGreeting));
    EXPECT_EQ(unreadCount(kMaria), 0);
    EXPECT_EQ(window->LogText().count(kConnectionLost), 1);
}

} // namespace
