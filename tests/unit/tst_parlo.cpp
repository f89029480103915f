#include "chat/parlo.h"

#include "browser/parlojs.h"
#include "common/failure.h"
#include "report/chatrecords.h"
#include "report/qrcoderecords.h"
#include "report/replyrecords.h"
#include "tests/support/chatreports.h"
#include "tests/support/scriptedbrowser.h"
#include "tests/support/testfiles.h"
#include "tests/support/testruntimeconfig.h"
#include "tests/support/waiting.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The component on scripted browsers, with the real page script beside its pretend executable.
class ParloTest : public ::testing::Test
{
protected:
    // The script file is copied before TParlo is built, so the component finds it there and its
    // ParloJS is ready at once. The handlers write into the lists below, which lets a test check
    // the order of different events and not only their number.
    explicit ParloTest(bool withPageScript = true)
    {
        if (withPageScript)
            QFile::copy(sourceFilePath(QStringLiteral("pagescript/js.abr")),
                        QDir(runtime.folder()).filePath(QStringLiteral("js.abr")));
        parlo = std::make_unique<TParlo>(environment, runtime.folder());
        parlo->Config().SetAutoDelay(0);
        // Stores the status as it is at the moment of the event; reading it at the end of a test
        // would lose the steps between.
        parlo->OnGetStatus = [this] {
            statuses.push_back(parlo->Status());
            events.append(QStringLiteral("status"));
        };
        parlo->OnConnected = [this] {
            events.append(QStringLiteral("connected"));
        };
        parlo->OnDisconnected = [this] {
            events.append(QStringLiteral("disconnected"));
        };
        parlo->OnDisconnectedBrute = [this] {
            events.append(QStringLiteral("brute"));
        };
        parlo->OnAfterInitialize = [this] {
            events.append(QStringLiteral("initialized"));
        };
        // The handler is also called with an empty code, so the two cases are recorded under
        // different names.
        parlo->OnGetQrCode = [this](QObject *, TResultQRCodeClass &code) {
            events.append(code.AQrCodeSucess ? QStringLiteral("qrcode")
                                             : QStringLiteral("emptyqrcode"));
        };
        // Both parts go into one entry, text first and then the value it refers to, such as
        // "Número inválido | 551198765432100".
        parlo->OnErroAndWarning = [this](const QString &error, const QString &info) {
            refusals.append(error + QStringLiteral(" | ") + info);
        };
    }

    ~ParloTest() override
    {
        // Destroyed by hand because the lists are declared after parlo and would be gone before
        // it; an event raised while closing would then write into a destroyed list. Objects
        // waiting for deferred deletion are removed next, while the environment still exists.
        parlo.reset();
        processDeferredDeletes();
    }

    // Skips the browser and the console, so the reaction to one notification can be tested without
    // pairing. The record is null unless a test gives one.
    void notify(TTypeHeader kind, const QString &value = {}, TReportObject *record = nullptr)
    {
        parlo->Int_OnNotificationCenter(kind, value, record);
    }

    // Start, pair (four title changes) and let the page script be placed.
    void startAndPair()
    {
        // Returns nothing because the ASSERT macros need a void function; they leave this helper,
        // not the test that calls it.
        parlo->FormQrCodeStart(true);
        ASSERT_TRUE(FrmConsole);
        // Has to come after the start, which creates the console, and before the titles that lead
        // to pairing.
        FrmConsole->SetTimerIntervals(20, 60000);
        for (int i = 0; i < 4; ++i)
            environment.browser->title(QStringLiteral("t%1").arg(i));
        // The titles bring the connection at once, but the channel is initialised later from the
        // event loop, so the status has to be waited for.
        ASSERT_TRUE(waitUntil([&] { return parlo->Status() == Parlo_Initialized; }));
    }

    // Members are built in this order and destroyed in reverse. The configuration stands first
    // because TParlo cannot be constructed before it is started, and both it and the environment
    // are used by parlo.
    TestRuntimeConfig runtime;
    ScriptedParloEnvironment environment;
    std::unique_ptr<TParlo> parlo;
    std::vector<TStatusType> statuses;
    QStringList events;
    QStringList refusals;
};

// Uses no fixture, since ParloTest would start the configuration whose absence is tested here.
TEST(ParloConstructionTest, NeedsTheRuntimeConfigurationStarted)
{
    ScriptedParloEnvironment environment;
    // Fixes the language before the failure is raised, so that its text and the expected one come
    // from the same translation.
    TTranslatorParlo().SetTranslator(TL_Portugues_BR);
    try {
        TParlo parlo(environment, QDir::tempPath());
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.text(), QLatin1Char('\n') + ParloText(Text_GlobalCefAppNotStarted));
    }
}

TEST_F(ParloTest, StartsDisconnectedWithItsDefaults)
{
    EXPECT_EQ(parlo->Status(), Server_Disconnected);
    EXPECT_EQ(parlo->Version(), QStringLiteral("3.2.0.0"));
    // -1 stands for a level that is not known; a report that cannot be read gives the same value.
    EXPECT_EQ(parlo->BatteryLevel(), -1);
    EXPECT_EQ(parlo->FormQrCodeType(), Ft_Http);
    EXPECT_EQ(parlo->Config().SecondsMonitor(), 3);
    EXPECT_EQ(parlo->Config().LowBatteryIs(), 30);
    EXPECT_TRUE(parlo->ParloJS().Ready());
    // The argument decides how a missing connection is reported: false returns the answer, true
    // throws.
    EXPECT_FALSE(parlo->Auth(false));
    EXPECT_THROW(parlo->Auth(true), Failure);
    EXPECT_EQ(parlo->StatusToStr(),
              QStringLiteral("Não Conectado ao Servidor de serviço e TParlo"));
}

struct StatusCase
{
    TTypeHeader kind;
    // Only Server_Connected and Parlo_Initialized are set up by the test. Rows with
    // Server_Disconnected use the state after construction, and another value here would need its
    // own step there.
    TStatusType before;
    TStatusType after;
    // The expected events in the order raised, joined by commas; an empty string means that none
    // may be raised.
    const char *events;
};

void PrintTo(const StatusCase &row, std::ostream *out)
{
    *out << TypeHeaderName(row.kind).toStdString() << " in "
         << StatusTypeName(row.before).toStdString();
}

// Adds a parameter to the existing fixture, so each row gets a component of its own in its first
// state.
class ParloStatusTest : public ParloTest, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(ParloStatusTest, NotificationSetsTheStatusAndRaisesItsEvents)
{
    const StatusCase row = GetParam();
    parlo->Int_OnNotificationCenter(Th_None, {}, nullptr);
    // Reach the starting status through the notifications that lead there.
    if (row.before == Server_Connected)
        notify(Th_Connected);
    if (row.before == Parlo_Initialized)
        notify(Th_Initialized);
    // Drops the events raised on the way to the starting status, so the row lists only those of
    // its own notification.
    events.clear();
    notify(row.kind);
    EXPECT_EQ(parlo->Status(), row.after);
    EXPECT_EQ(events.join(QLatin1Char(',')), QString::fromLatin1(row.events));
}

// A second Th_Connected raises neither "connected" nor "status", only the empty code, so a
// repeated report does not look like a new connection. Th_Disconnected returns a connected
// component to Server_Disconnected but leaves an initialised one as it is. The position in the
// string matters: "connected" comes before "status".
INSTANTIATE_TEST_SUITE_P(
    Dispatch, ParloStatusTest,
    ::testing::Values(
        StatusCase{Th_Connecting, Server_Disconnected, Server_Connecting, "status"},
        StatusCase{Th_GetQrCodeForm, Server_Disconnected, Server_ConnectingReaderCode, "status"},
        StatusCase{Th_ConnectingNoPhone, Server_Disconnected, Server_ConnectingNoPhone, "status"},
        StatusCase{Th_Connected, Server_Disconnected, Server_Connected,
                   "connected,status,emptyqrcode"},
        StatusCase{Th_Connected, Server_Connected, Server_Connected, "emptyqrcode"},
        StatusCase{Th_Initialized, Server_Connected, Parlo_Initialized, "initialized,status"},
        StatusCase{Th_Disconnected, Server_Connected, Server_Disconnected,
                   "disconnected,status,emptyqrcode"},
        StatusCase{Th_Disconnected, Parlo_Initialized, Parlo_Initialized, "status,emptyqrcode"},
        StatusCase{Th_Abort, Server_Connected, Server_Disconnected, "status"},
        StatusCase{Th_Disconnecting, Server_Connected, Server_Disconnecting, "status"},
        StatusCase{Th_Destroying, Server_Connected, Parlo_Destroying, "status"},
        StatusCase{Th_Destroy, Server_Connected, Parlo_Destroy, "status"},
        StatusCase{Th_ConnectedDown, Server_Connected, Server_ConnectedDown, "status"},
        StatusCase{Th_Initializing, Server_Connected, Server_Connected, ""},
        StatusCase{Th_GetQrCodeWEB, Server_Connected, Server_Connected, ""},
        StatusCase{Th_OnChangeConnect, Server_Connected, Server_Connected, ""},
        StatusCase{Th_None, Server_Connected, Server_Connected, ""}));

TEST_F(ParloTest, ChatReportsNeedTheirList)
{
    int reports = 0;
    parlo->OnGetUnReadMessages = [&](const TChatList &) {
        ++reports;
    };
    // An empty list still counts as a report; what fails is a missing record, as the second
    // notification shows.
    TChatList chats;
    notify(Th_GetUnreadMessages, {}, &chats);
    EXPECT_EQ(reports, 1);
    try {
        notify(Th_GetUnreadMessages);
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.text(), QStringLiteral("Erro Desconhecido in Int_OnNotificationCenter"));
    }
}

TEST_F(ParloTest, BatteryReportsReachOnlyALowBatteryHandler)
{
    int normal = 0;
    int low = 0;
    parlo->OnGetBatteryLevel = [&] {
        ++normal;
    };
    // The level is stored, but with no low battery handler set the ordinary battery handler is not
    // called either.
    notify(Th_GetBatteryLevel, QStringLiteral("85"));
    EXPECT_EQ(parlo->BatteryLevel(), 85);
    EXPECT_EQ(normal, 0);

    // With the default limit of 30, the value 31 goes to the ordinary handler and 30 to the low
    // one, so the limit itself counts as low. The unreadable "?" becomes -1, which is below the
    // limit and therefore low too.
    parlo->SetOnLowBattery([&] { ++low; });
    notify(Th_GetBatteryLevel, QStringLiteral("31"));
    notify(Th_GetBatteryLevel, QStringLiteral("30"));
    notify(Th_GetBatteryLevel, QStringLiteral("?"));
    EXPECT_EQ(normal, 1);
    EXPECT_EQ(low, 2) << "30 and the unreadable level (-1)";
    EXPECT_EQ(parlo->BatteryLevel(), -1);
}

TEST_F(ParloTest, OwnNumberIsShownFormatted)
{
    notify(Th_GetMyNumber, QStringLiteral("5511999990000"));
    // The 13 digits are split into country 55, area 11, the leading 9 and two groups of four.
    EXPECT_EQ(parlo->MyNumber(), QStringLiteral("+55 (11) 9.9999-0000"));
}

TEST_F(ParloTest, QrCodeTypeChangesOnlyBeforeInitialisation)
{
    events.clear();
    parlo->SetQrCodeStyle(Ft_Http);
    EXPECT_TRUE(events.isEmpty()) << "the current value changes nothing";
    parlo->SetQrCodeStyle(Ft_Desktop);
    EXPECT_EQ(events, QStringList{QStringLiteral("emptyqrcode")}) << "no status event";
    notify(Th_Initialized);
    // After initialisation the change throws and the earlier style stays in force.
    EXPECT_THROW(parlo->SetQrCodeStyle(Ft_Http), Failure);
    EXPECT_EQ(parlo->FormQrCodeType(), Ft_Desktop);
}

TEST_F(ParloTest, SendWithoutAConsoleDoesNothing)
{
    // No start has made a console yet, so the call returns without an error or a recorded refusal;
    // showing the QR code form in the same state throws.
    parlo->Send(QStringLiteral("5511987654321@c.us"), QStringLiteral("oi"));
    EXPECT_TRUE(refusals.isEmpty());
    EXPECT_THROW(parlo->SetFormQrCodeShowing(true), Failure);
}

TEST_F(ParloTest, StartingShowsTheConsoleAndPairingInitialisesTheChannel)
{
    parlo->FormQrCodeStart(true);
    ASSERT_TRUE(FrmConsole);
    EXPECT_EQ(parlo->Status(), Server_Connecting);
    EXPECT_TRUE(parlo->FormQrCodeShowing());
    EXPECT_EQ(environment.consolesMade, 1);
    // Gives the event loop time to pass the waiting request to the browser before it is counted.
    runEventLoopFor(20);
    EXPECT_EQ(environment.browser->scriptsContaining(QStringLiteral("getQrCodeWEB")), 1);

    FrmConsole->SetTimerIntervals(20, 60000);
    for (int i = 0; i < 4; ++i)
        environment.browser->title(QStringLiteral("t%1").arg(i));
    // Checked without waiting: the last title change has already connected the component when the
    // call returns.
    EXPECT_EQ(parlo->Status(), Server_Connected);
    ASSERT_TRUE(waitUntil([&] { return parlo->Status() == Parlo_Initialized; }));
    EXPECT_TRUE(parlo->Auth(false));
    // The requests that follow initialisation arrive through the event loop as well, so they are
    // counted only after it has run.
    runEventLoopFor(20);
    EXPECT_EQ(environment.browser->scriptsContaining(QStringLiteral("getMyNumber();")), 1);
    // The count is of the whole page script, so placing it twice or only in part would fail.
    EXPECT_EQ(
        environment.browser->scriptsContaining(parlo->ParloJS().JSScript().join(QLatin1Char('\n'))),
        1);

    parlo->FormQrCodeStart(true);
    EXPECT_EQ(environment.consolesMade, 1) << "an existing console is reused";
}

TEST_F(ParloTest, SendRefusesBadArgumentsAndDeliversTheRest)
{
    startAndPair();
    parlo->Send(QStringLiteral("5511987654321@c.us"), QStringLiteral("   "));
    parlo->Send(QStringLiteral("551198765432100"), QStringLiteral("oi"));
    EXPECT_EQ(refusals,
              (QStringList{QStringLiteral("Não existe nenhum conteúdo a ser enviado na mensagem | "
                                          "5511987654321@c.us"),
                           QStringLiteral("Número inválido | 551198765432100")}));
    EXPECT_THROW(parlo->Send(QStringLiteral("98765-4321"), QStringLiteral("oi")), Failure);

    parlo->Send(QStringLiteral("(11) 98765-4321"), QStringLiteral("linha 1\\nlinha 2"));
    parlo->Send(QStringLiteral("5511911112222@c.us"), QStringLiteral("tchau"),
                QStringLiteral("fim"));
    ASSERT_TRUE(waitUntil([&] {
        return environment.browser->scriptsContaining(
                   QStringLiteral(R"(window.WAPI.deleteConversation("5511911112222@c.us"))")) == 1;
    }));
    EXPECT_EQ(environment.browser->scriptsContaining(
                  QStringLiteral(R"(sendMessageToID("5511987654321@c.us","linha 1\nlinha 2"))")),
              1);
    EXPECT_EQ(environment.browser->scriptsContaining(QStringLiteral("sendSeen(\"5511987654321")), 0)
        << "a text never marks its chat read: the messages may not all be answered";
    EXPECT_EQ(
        environment.browser->scriptsContaining(QStringLiteral(R"(sendSeen("5511911112222@c.us"))")),
        1)
        << "seen only with the deletion the caller asked for";
}

// The read mark goes to the page after the texts handed to it before, whatever the send delay,
// so that the page can leave the messages unread when a text did not go out.
TEST_F(ParloTest, ReadMarkUpToATimeFollowsTheTextsSentBefore)
{
    startAndPair();
    for (const int delay : {0, 40}) {
        parlo->Config().SetAutoDelay(delay);
        const QString chat =
            QStringLiteral("55119876543%1@c.us").arg(delay, 2, 10, QLatin1Char('0'));
        for (int i = 0; i < 5; ++i)
            parlo->Send(chat, QStringLiteral("texto %1").arg(i));
        parlo->ReadMessagesUpTo(chat, 1700000012);
        const QString mark = QStringLiteral(R"(sendSeen("%1", 1700000012.000))").arg(chat);
        ASSERT_TRUE(waitUntil([&] { return environment.browser->scriptsContaining(mark) == 1; }));
        const QStringList &scripts = environment.browser->scripts;
        const auto markAt = std::find_if(scripts.cbegin(), scripts.cend(),
                                         [&](const QString &s) { return s.contains(mark); });
        EXPECT_EQ(std::count_if(markAt, scripts.cend(),
                                [&](const QString &s) {
                                    return s.contains(QStringLiteral("sendMessageToID(\"") + chat);
                                }),
                  0)
            << "no text after the mark, delay " << delay;
        EXPECT_EQ(
            environment.browser->scriptsContaining(QStringLiteral("sendMessageToID(\"") + chat), 5);
    }
}

// Foreign numbers of 10 or 11 digits look like a Brazilian area code and number; a reply to
// the chat that wrote must still go to that chat, and a short one must not be refused.
TEST_F(ParloTest, ReportedChatsAreAnsweredExactlyWhereTheyWrote)
{
    startAndPair();
    // The suffix marks these as complete chat IDs. That is why 491598765432199 passes here
    // although a bare number of 15 digits is refused, and why the 8 digits of 35312345 are enough.
    const QStringList chats = {
        QStringLiteral("4791234567@c.us"),      QStringLiteral("12125550123@c.us"),
        QStringLiteral("6591234567@c.us"),      QStringLiteral("12345678901@lid"),
        QStringLiteral("35312345@c.us"),        QStringLiteral("371234567@c.us"),
        QStringLiteral("491598765432199@c.us"), QStringLiteral("5511987654321@c.us")};
    for (const QString &chat : chats)
        EXPECT_NO_THROW(parlo->Send(chat, QStringLiteral("olá")));
    // The opening quote in front of the ID makes the match exact from its first digit, so a
    // message to 554791234567 is not counted for 4791234567.
    const auto sentTo = [&](const QString &chat) {
        return environment.browser->scriptsContaining(
            QStringLiteral(R"(sendMessageToID("%1",)").arg(chat));
    };
    // Waits for at least one message per chat; the loop below then checks for exactly one, which
    // also finds a message sent twice.
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(chats.cbegin(), chats.cend(),
                           [&](const QString &chat) { return sentTo(chat) > 0; });
    }));
    EXPECT_TRUE(refusals.isEmpty()) << refusals.join(QLatin1Char('\n')).toStdString();
    for (const QString &chat : chats) {
        EXPECT_EQ(sentTo(chat), 1) << chat.toStdString();
        // Chats that already start with 55 are left out, as a repeated country code is not the
        // mistake looked for here.
        if (!chat.startsWith(QStringLiteral("55"))) {
            EXPECT_EQ(sentTo(QStringLiteral("55") + chat), 0) << chat.toStdString();
        }
    }
}

TEST_F(ParloTest, ReadMessagesMarksSeenAndDeletesWhenAsked)
{
    startAndPair();
    parlo->ReadMessages(QStringLiteral("5511987654321@c.us"));
    // Turned on between the two calls, so both chats are marked as seen but only the second is
    // deleted.
    parlo->Config().SetAutoDelete(true);
    parlo->ReadMessages(QStringLiteral("5511911112222@c.us"));
    runEventLoopFor(30);
    EXPECT_EQ(environment.browser->scriptsContaining(QStringLiteral("window.WAPI.sendSeen(")), 2);
    EXPECT_EQ(environment.browser->scriptsContaining(
                  QStringLiteral(R"(deleteConversation("5511911112222@c.us"))")),
              1);
}

TEST_F(ParloTest, LostConnectionRunsTheCloseSequenceToTheEnd)
{
    startAndPair();
    statuses.clear();
    events.clear();
    // A console line starts with the page token, followed by the report. The inner result is JSON
    // written inside a JSON string, hence the escaped quotes.
    environment.browser->consoleLine(
        FrmConsole->PageToken() +
        QStringLiteral(R"({"name":"OnChangeConnect","result":"{\"result\":false}"})"));
    // The close sequence has run to its last status by the time the console line returns.
    EXPECT_EQ(parlo->Status(), Parlo_Destroy);
    EXPECT_EQ(events.first(), QStringLiteral("brute"));
    EXPECT_EQ(statuses, (std::vector<TStatusType>{Server_Disconnecting, Server_Disconnecting,
                                                  Parlo_Destroying, Parlo_Destroy}));
    // The console object itself is deleted later by the event loop, and the pointer becomes null
    // with it.
    ASSERT_TRUE(waitUntil([&] { return FrmConsole.isNull(); }));

    // A later start makes a fresh console.
    parlo->FormQrCodeStart(true);
    EXPECT_EQ(environment.consolesMade, 2);
}

// A console line written by the page script the console placed, as the browser reports it.
QString consoleReport(const QString &name, const QString &innerJson)
{
    // Backslashes must be doubled before quotes are escaped, or the new ones would be doubled too.
    // For example {"result":false} becomes {\"result\":false}.
    QString escaped = innerJson;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    // Passing both values in one arg call fills %1 and %2 together, so a %2 inside the name would
    // not be replaced. The token is read from FrmConsole, so a console must exist.
    return FrmConsole->PageToken() +
           QStringLiteral(R"({"name":"%1","result":"%2"})").arg(name, escaped);
}

// Builds a report of unread messages with one chat from the given number.
QString unreadLine(const QString &phone)
{
    return consoleReport(
        QStringLiteral("getUnreadMessages"),
        unreadReportJson({personChat(phone, QStringLiteral("Ana"), QStringLiteral("oi"), 1)}));
}

// Reading a report lets other events run (its records pause while they are built). What
// arrives then must wait for it: reports reach the application in the page's order, and a lost
// connection closes the console only once nothing of it is on the stack.
TEST_F(ParloTest, ConsoleLinesAreHandledOneAtATimeInPageOrder)
{
    startAndPair();
    QStringList delivered;
    // Running the event loop inside the handler is what lets the other lines arrive while the
    // first is still being handled.
    parlo->OnGetUnReadMessages = [&](const TChatList &chats) {
        delivered.append(chats.result.front()->id);
        runEventLoopFor(20);
    };
    QTimer::singleShot(0, [&] {
        environment.browser->consoleLine(unreadLine(QStringLiteral("5511900000002")));
        environment.browser->consoleLine(unreadLine(QStringLiteral("5511900000003")));
    });
    environment.browser->consoleLine(unreadLine(QStringLiteral("5511900000001")));
    ASSERT_TRUE(waitUntil([&] { return delivered.size() == 3; }));
    EXPECT_EQ(delivered, (QStringList{QStringLiteral("5511900000001@c.us"),
                                      QStringLiteral("5511900000002@c.us"),
                                      QStringLiteral("5511900000003@c.us")}));
}

TEST_F(ParloTest, LostConnectionWhileAReportIsReadClosesAfterIt)
{
    startAndPair();
    int delivered = 0;
    parlo->OnGetUnReadMessages = [&](const TChatList &) {
        ++delivered;
        runEventLoopFor(20);
    };
    // Queued before the report is fed in, so the loss of the connection is noticed while the
    // report is being read.
    QTimer::singleShot(0, [&] {
        environment.browser->consoleLine(consoleReport(QStringLiteral("OnChangeConnect"),
                                                       QStringLiteral(R"({"result":false})")));
    });
    environment.browser->consoleLine(unreadLine(QStringLiteral("5511900000001")));
    // The report is delivered in full although the connection was lost in the middle; the status
    // that shows the close is waited for afterwards.
    EXPECT_EQ(delivered, 1);
    ASSERT_TRUE(waitUntil([&] { return parlo->Status() == Parlo_Destroy; }));
    ASSERT_TRUE(waitUntil([&] { return FrmConsole.isNull(); }));
    EXPECT_TRUE(events.contains(QStringLiteral("brute")));
}

TEST_F(ParloTest, ShutDownAsksFirstAndNoKeepsEverythingRunning)
{
    startAndPair();
    // The answer is No at this point, which ends the call with SilentAbort before anything is
    // closed or hidden.
    EXPECT_THROW(parlo->ShutDown(true), SilentAbort);
    EXPECT_EQ(environment.recordedDialogs.questions,
              QStringList{QStringLiteral("Deseja Finalizar a aplicação?")});
    EXPECT_EQ(parlo->Status(), Parlo_Initialized);
    EXPECT_TRUE(environment.closingWindows.isEmpty());

    // Set for the next question only by this call, so the second attempt is answered Yes and runs
    // through to Parlo_Destroy.
    environment.recordedDialogs.setNextAnswer(true);
    parlo->ShutDown(true);
    EXPECT_EQ(parlo->Status(), Parlo_Destroy);
    EXPECT_EQ(environment.closingWindows,
              QStringList{QStringLiteral("Aguarde.. Finalizando o serviço..")});
    EXPECT_TRUE(environment.mainWindowHidden);
}

TEST_F(ParloTest, BrowserThatNeverReportsItsEndIsClosedByTheFallback)
{
    // Set before the start, so that the browser made there stays silent about its end. Without a
    // fallback the shutdown would wait for a report that does not come.
    environment.reportsClose = false;
    startAndPair();
    parlo->ShutDown(false);
    EXPECT_EQ(parlo->Status(), Parlo_Destroy);
    // The browser has been told to go but is still there, as its deletion waits for the event
    // loop; the pointer must be valid for the next line to read its counter.
    ASSERT_FALSE(environment.browser.isNull());
    EXPECT_EQ(environment.browser->destroys, 1) << "the fallback released the browser";
    EXPECT_TRUE(waitUntil([&] { return environment.browser.isNull(); }));
}

TEST_F(ParloTest, DisconnectWithoutAConsoleReturnsAtOnce)
{
    // Called twice to show that repeating it with nothing to close changes nothing either.
    parlo->Disconnect();
    parlo->Disconnect();
    EXPECT_EQ(parlo->Status(), Server_Disconnected);
}

// The same fixture without the page script file in the folder, so ParloJS is not ready.
class ParloWithoutScriptTest : public ParloTest
{
protected:
    ParloWithoutScriptTest()
        : ParloTest(false)
    {}
};

TEST_F(ParloWithoutScriptTest, StartWithoutAPageScriptTellsTheUser)
{
    EXPECT_FALSE(parlo->ParloJS().Ready());
    parlo->FormQrCodeStart(true);
    EXPECT_TRUE(FrmConsole.isNull());
    // Fatal, because the next line reads the first message and needs it to exist.
    ASSERT_EQ(environment.recordedDialogs.messages.size(), 1u);
    EXPECT_EQ(environment.recordedDialogs.messages[0].text,
              QStringLiteral("Console ainda não obteve os comandos de PARLO JS"));
    EXPECT_THROW(parlo->SetFormQrCodeShowing(true), Failure);
}

TEST_F(ParloTest, BrowserThatCannotBeMadeLeavesNoConsoleBehind)
{
    // The failed start must show one message and leave FrmConsole null. A half-made console kept
    // there would be reused by the next start, which instead has to make a new one.
    environment.failCreate = true;
    parlo->FormQrCodeStart(true);
    EXPECT_TRUE(FrmConsole.isNull());
    EXPECT_EQ(environment.recordedDialogs.messages.size(), 1u);
    environment.failCreate = false;
    parlo->FormQrCodeStart(true);
    EXPECT_FALSE(FrmConsole.isNull()) << "the next start tries again";
}

} // namespace
