// The chat channel for real: Qt WebEngine loads the simulated web client, the page script is
// placed, reports become events and sends reach the simulator.

#include "bot/botmanager.h"
#include "browser/webenginebrowser.h"
#include "chat/parlo.h"
#include "chat/widgetparloenvironment.h"
#include "report/chatrecords.h"
#include "report/qrcoderecords.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testfiles.h"
#include "tests/support/testruntimeconfig.h"
#include "tests/support/waiting.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

namespace {

// Upper bound of 30 s for a wait on the page, the simulator or zbarimg; a wait ends as soon as its
// condition holds, so only a failing run takes this long.
constexpr int kTimeoutMs = 30000;

// The body for /api/incoming goes through QJsonDocument so that quotes and backslashes in a
// message are escaped rather than breaking the JSON.
QByteArray incoming(const QString &from, const QString &pushname, const QString &body)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("from"), from},
                                     {QStringLiteral("pushname"), pushname},
                                     {QStringLiteral("body"), body}})
        .toJson(QJsonDocument::Compact);
}

// What zbarimg reads from a picture, or empty.
QString decodeQrCode(const QImage &image)
{
    // zbarimg reads from a file; the folder goes when the function returns, so repeated polling
    // leaves no pictures behind.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.png"));
    image.save(file, "PNG");
    QProcess zbar;
    // With --raw the data comes without the symbology prefix, and -q drops the statistics; a
    // picture without a code, or a zbarimg that cannot start, gives empty text, which the caller
    // takes as "not yet".
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    zbar.waitForFinished(kTimeoutMs);
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

class ChatChannelTest : public ::testing::Test
{
protected:
    ChatChannelTest()
        : runtime(true, {{QStringLiteral("Tparlo Comp"), QStringLiteral("Endereço Cliente Web"),
                          simulator.url(QStringLiteral("/")).toString()}})
    {
        QFile::copy(sourceFilePath(QStringLiteral("pagescript/js.abr")),
                    QDir(runtime.folder()).filePath(QStringLiteral("js.abr")));
        parlo = std::make_unique<TParlo>(environment, runtime.folder());
        parlo->Config().SetAutoDelay(0);
        parlo->Config().SetSecondsMonitor(1);
        // Records each message as id, blank, body, then marks the chat read once after its last
        // message; that mark is what the wait on /api/seen looks for. A test that sets its own
        // handler loses both.
        parlo->OnGetUnReadMessages = [this](const TChatList &chats) {
            for (const auto &chat : chats.result) {
                for (const auto &message : chat->messages)
                    received.append(chat->id + QLatin1Char(' ') + message->body);
                parlo->ReadMessages(chat->id);
            }
        };
        // A failed capture leaves the last good picture in place.
        parlo->OnGetQrCode = [this](QObject *, TResultQRCodeClass &code) {
            if (code.AQrCodeSucess)
                qrCode = code.AQrCodeImage;
        };
    }

    ~ChatChannelTest() override
    {
        // The channel goes first, while the members its handlers write to still exist: received
        // and qrCode are declared after parlo and would otherwise be destroyed before it. Objects
        // left to deleteLater then go while the environment and the simulator are still there.
        parlo.reset();
        processDeferredDeletes();
    }

    // Pairs without waiting for the code to be drawn and returns once the channel reports
    // Parlo_Initialized. A failed ASSERT ends only this helper, which must return void for the
    // macro to compile.
    void startAndPair()
    {
        parlo->FormQrCodeStart(true);
        ASSERT_TRUE(FrmConsole);
        ASSERT_EQ(simulator.post(QStringLiteral("/api/pair")).status, 200);
        ASSERT_TRUE(waitUntil([&] { return parlo->Status() == Parlo_Initialized; }, kTimeoutMs))
            << StatusTypeName(parlo->Status()).toStdString();
    }

    QJsonArray outbox() { return simulator.get(QStringLiteral("/api/outbox")).json().array(); }

    // The order of declaration matters: runtime is built from the simulator's address, environment
    // from dialogs, and parlo from environment and the runtime folder.
    SimulatorProcess simulator;
    TestRuntimeConfig runtime;
    RecordingDialogs dialogs;
    WidgetParloEnvironment environment{dialogs, nullptr};
    std::unique_ptr<TParlo> parlo;
    QStringList received;
    QImage qrCode;
};

TEST_F(ChatChannelTest, PairingCodeIsCapturedAndPairingInitialisesTheChannel)
{
    parlo->FormQrCodeStart(true);
    ASSERT_TRUE(FrmConsole);
    EXPECT_TRUE(parlo->FormQrCodeShowing());
    // The page draws its code once it has loaded; start the display again until it is there.
    QString decoded;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Each round asks for the code again and runs the event loop for 200 ms so that
            // OnGetQrCode can deliver a picture before it is decoded.
            parlo->FormQrCodeStart(true);
            runEventLoopFor(200);
            decoded = qrCode.isNull() ? QString() : decodeQrCode(qrCode);
            return !decoded.isEmpty();
        },
        kTimeoutMs));
    EXPECT_EQ(decoded, simulator.get(QStringLiteral("/api/state"))
                           .json()
                           .object()
                           .value(QStringLiteral("token"))
                           .toString());

    ASSERT_EQ(simulator.post(QStringLiteral("/api/pair")).status, 200);
    // Accepts an already authenticated channel too, because polling can miss the passing
    // Server_Connected status.
    ASSERT_TRUE(waitUntil(
        [&] { return parlo->Status() == Server_Connected || parlo->Authenticated(); }, kTimeoutMs));
    ASSERT_TRUE(waitUntil([&] { return parlo->Authenticated(); }, kTimeoutMs));
    // The number may arrive after authentication, so it is waited for before it is compared.
    EXPECT_TRUE(waitUntil([&] { return !parlo->MyNumber().isEmpty(); }, kTimeoutMs));
    EXPECT_EQ(parlo->MyNumber(), QStringLiteral("+55 (11) 9.9999-0000"));
}

TEST_F(ChatChannelTest, UnreadChatsArriveAndSendsReachThePhone)
{
    startAndPair();
    ASSERT_EQ(simulator
                  .post(QStringLiteral("/api/incoming"),
                        incoming(QStringLiteral("5511987654321"), QStringLiteral("Ana"),
                                 QStringLiteral("oi")))
                  .status,
              200);
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }, kTimeoutMs));
    EXPECT_EQ(received.first(), QStringLiteral("5511987654321@c.us oi"));
    ASSERT_TRUE(waitUntil(
        [&] { return simulator.get(QStringLiteral("/api/seen")).json().array().size() >= 1; },
        kTimeoutMs))
        << "the read mark reaches the web client";

    // The text holds a backslash followed by n, not a line break, and later a lone backslash. The
    // phone must get a real line break for the first and the lone backslash and the quotes
    // unchanged.
    const QString text = QStringLiteral("Olá \"Ana\"!\\nSegunda linha \\ fim");
    parlo->Send(QStringLiteral("5511987654321@c.us"), text);
    ASSERT_TRUE(waitUntil([&] { return outbox().size() == 1; }, kTimeoutMs));
    const QJsonObject sent = outbox().first().toObject();
    EXPECT_EQ(sent.value(QStringLiteral("to")).toString(), QStringLiteral("5511987654321@c.us"));
    EXPECT_EQ(sent.value(QStringLiteral("body")).toString(),
              QStringLiteral("Olá \"Ana\"!\nSegunda linha \\ fim"));
}

// Stands for a web client that cannot deliver: what the page sends to the service fails while
// it blocks.
class DeliveryBlocker : public QWebEngineUrlRequestInterceptor
{
public:
    // Only the path of the page's batch request is refused, so the page and its scripts still load
    // while blocking is on.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (blocking && info.requestUrl().path() == QLatin1String("/page/batch"))
            info.block(true);
    }

    // Atomic, so the test can switch it whichever thread the interceptor is called on.
    std::atomic<bool> blocking{false};
};

// A reply the web client did not deliver leaves its message unread; once the page is loaded
// anew (as it reloads itself, taking pending sends with it), the message is answered, once.
TEST_F(ChatChannelTest, ReplyThatDidNotGoOutIsSentAgainAfterTheReload)
{
    DeliveryBlocker blocker;
    // Installed before the page is loaded but not yet blocking, so that pairing goes through
    // undisturbed.
    WebEngineBrowser::sharedProfile()->setUrlRequestInterceptor(&blocker);
    TBotManager manager(nullptr);
    manager.setSimultaneos(20);
    manager.setTempoInatividade(300000);
    manager.OnInteracao = [&](TBotConversa *conversa) {
        conversa->SetSituacao(saEmAtendimento);
        parlo->Send(conversa->ID(), QStringLiteral("resposta a ") + conversa->Resposta());
    };
    // Replaces the fixture's handler, which would mark the chat read at once and hide whether the
    // reply decides it.
    parlo->OnGetUnReadMessages = [&](const TChatList &chats) {
        manager.AdministrarChatList(*parlo, chats);
    };
    parlo->OnPageReloaded = [&] {
        manager.PaginaRecarregada();
    };
    // Gives the unread count of the first chat, or -1 when there is none, so that a missing chat
    // passes neither for unread (1) nor for read (0).
    const auto unread = [&] {
        for (const QJsonValue &chat :
             simulator.get(QStringLiteral("/api/state")).json()[QStringLiteral("chats")].toArray())
            return chat[QStringLiteral("unreadCount")].toInt();
        return -1;
    };
    startAndPair();

    blocker.blocking = true;
    ASSERT_EQ(simulator.incoming(QStringLiteral("5511987654321"), QStringLiteral("oi")).status,
              200);
    ASSERT_TRUE(waitUntil([&] { return manager.count() == 1; }, kTimeoutMs));
    // Nothing signals that a send did not happen, so a fixed 3 s is given for a reply or read mark
    // to show up wrongly.
    runEventLoopFor(3000);
    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_EQ(unread(), 1) << "not marked read without its reply";

    // Delivery is restored before the reload, so the newly loaded page can send the reply.
    blocker.blocking = false;
    ASSERT_EQ(simulator.post(QStringLiteral("/api/reload")).status, 200);
    ASSERT_TRUE(waitUntil([&] { return outbox().size() == 1 && unread() == 0; }, kTimeoutMs))
        << outbox().size() << " texts, " << unread() << " unread";
    // Another 3 s lets a second copy of the reply appear; the list below must still hold exactly
    // one text.
    runEventLoopFor(3000);
    EXPECT_EQ(simulator.textsTo(QStringLiteral("5511987654321")),
              QStringList{QStringLiteral("resposta a oi")});
    // The shared profile outlives this test and does not own the blocker, a local variable, so it
    // must let go of it here.
    WebEngineBrowser::sharedProfile()->setUrlRequestInterceptor(nullptr);
}

TEST_F(ChatChannelTest, SessionEndedFromThePhoneClosesTheConsole)
{
    startAndPair();
    bool brute = false;
    parlo->OnDisconnectedBrute = [&] {
        brute = true;
    };
    ASSERT_EQ(simulator.post(QStringLiteral("/api/unpair")).status, 200);
    ASSERT_TRUE(waitUntil([&] { return parlo->Status() == Parlo_Destroy; }, kTimeoutMs))
        << StatusTypeName(parlo->Status()).toStdString();
    // Checked without waiting: the handler has to have run by the time the status reads
    // Parlo_Destroy.
    EXPECT_TRUE(brute);
    EXPECT_TRUE(waitUntil([&] { return FrmConsole.isNull(); }, kTimeoutMs));
}

TEST_F(ChatChannelTest, ShutDownLeavesNoRenderProcessBehind)
{
    startAndPair();
    auto *browser = dynamic_cast<WebEngineBrowser *>(&FrmConsole->Runtime());
    ASSERT_NE(browser, nullptr);
    // Read before the shutdown, while the browser still exists. It must be above zero, since kill
    // with 0 addresses the test's own process group and would keep succeeding.
    const qint64 renderer = browser->renderProcessId();
    ASSERT_GT(renderer, 0);
    parlo->ShutDown(false);
    EXPECT_EQ(parlo->Status(), Parlo_Destroy);
    // Signal 0 delivers nothing and only asks whether the process exists; a non-zero result means
    // it can no longer be found.
    EXPECT_TRUE(waitUntil([&] { return ::kill(static_cast<pid_t>(renderer), 0) != 0; }, kTimeoutMs))
        << "the page's render process ended";
}

} // namespace
