#include "browser/frmconsole.h"
#include "browser/translatorparlo.h"
#include "common/failure.h"
#include "report/chatrecords.h"
#include "tests/support/scriptedbrowser.h"
#include "tests/support/testruntimeconfig.h"
#include "tests/support/waiting.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

class FakeOwner : public ConsoleOwner
{
public:
    TStatusType Status() const override { return status; }
    bool Authenticated() const override { return status == Parlo_Initialized; }
    int ConfigZoom() const override { return -1; }
    int ConfigSecondsMonitor() const override { return 3; }
    QStringList PageScript() const override
    {
        return {QStringLiteral("// page script"), QStringLiteral("window.WAPI = {};")};
    }
    void RaiseAfterParloJS() override { ++afterParloJS; }
    void RaiseGetAllContactList(TRetornoAllContacts &) override { ++contactLists; }
    void RaiseGetInviteGroup(const QString &invite) override { invites.append(invite); }
    void RaiseGetQrCode(TFrmConsole *, TResultQRCodeClass &) override { ++qrCodes; }
    void RaisePageScriptSilent(const QString &reason) override { silences.append(reason); }
    void RaisePageScriptHeard() override { ++heardAgain; }
    void RaisePageReloaded() override { ++documents; }

    TStatusType status = Server_Disconnected;
    int afterParloJS = 0;
    int contactLists = 0;
    int qrCodes = 0;
    int heardAgain = 0;
    int documents = 0;
    QStringList invites;
    QStringList silences;
};

// Keeps the size of a chat list instead of a pointer to the record, so the checks do not depend on
// how long the record lives.
struct Notification
{
    TTypeHeader kind;
    QString value;
    int chats; // -1 when no chat list came with it
};

class FrmConsoleTest : public ::testing::Test
{
protected:
    // The language is set first because tests compare failure texts and captions. The short timer
    // intervals let several ticks pass within the brief waits of the tests.
    FrmConsoleTest()
    {
        TTranslatorParlo().SetTranslator(TL_Portugues_BR);
        ConsoleParts parts = environment.createConsoleParts();
        browser = environment.browser;
        window = environment.window;
        console = new TFrmConsole(std::move(parts));
        FrmConsole = console;
        console->SetOwner(&owner, nullptr);
        console->SetTimerIntervals(20, 20);
        // The handler captures the fixture, so the console must be gone before the fixture's
        // members are.
        console->OnNotificationCenter = [this](TTypeHeader kind, const QString &value,
                                               TReportObject *record) {
            // A null record or one of another type makes the cast return null, which is stored as
            // -1. An empty chat list is stored as 0.
            const auto *chats = dynamic_cast<TChatList *>(record);
            notifications.push_back(
                {kind, value, chats ? static_cast<int>(chats->result.size()) : -1});
        };
    }

    // Some tests delete the console or let it close itself. The QPointer is null by then, and
    // deleting null does nothing. Deferred deletes are run here, while the owner and the
    // environment still exist.
    ~FrmConsoleTest() override
    {
        delete console;
        processDeferredDeletes();
    }

    std::vector<TTypeHeader> kinds() const
    {
        std::vector<TTypeHeader> list;
        for (const Notification &n : notifications)
            list.push_back(n.kind);
        return list;
    }

    int count(TTypeHeader kind) const
    {
        int n = 0;
        for (const Notification &notification : notifications)
            n += notification.kind == kind;
        return n;
    }

    // A line of the page script the console placed: with the console's mark before it.
    void pageLine(const QString &json) { browser->consoleLine(console->PageToken() + json); }

    // Brings the console to the point where the page script may be placed. The fourth title counts
    // as the login, and only after it has been handled does the status become Server_Connected, so
    // a placement that needs this status can happen only once the event loop runs.
    void connectAndPair()
    {
        console->Connect();
        console->StartQrCode(Ft_Http, true);
        for (int i = 0; i < 4; ++i)
            browser->title(QStringLiteral("t%1").arg(i));
        owner.status = Server_Connected;
    }

    // Members are destroyed in reverse order, so the runtime configuration, declared first,
    // outlives the environment and the owner.
    TestRuntimeConfig runtime;
    ScriptedParloEnvironment environment;
    // Becomes null when the browser is destroyed, which the closing test relies on.
    QPointer<ScriptedBrowser> browser;
    RecordingConsoleWindow *window = nullptr;
    FakeOwner owner;
    QPointer<TFrmConsole> console;
    std::vector<Notification> notifications;
};

// The second Connect must do nothing: there is one browser and one Th_Connecting.
TEST_F(FrmConsoleTest, ConnectCreatesTheBrowserOnceOnTheWebClient)
{
    console->Connect();
    console->Connect();
    EXPECT_EQ(browser->creations, 1);
    EXPECT_EQ(browser->createdWith.first(), QUrl(FrmConsole_JS_URL));
    EXPECT_TRUE(console->Conectado());
    EXPECT_EQ(kinds(), std::vector<TTypeHeader>{Th_Connecting});
    EXPECT_EQ(window->layout, QStringLiteral("start"));
}

// Th_Connecting has already gone out when the creation fails, so Th_Disconnected must follow it
// before the failure reaches the caller.
TEST_F(FrmConsoleTest, BrowserThatCannotBeMadeIsReported)
{
    browser->failCreate = true;
    try {
        console->Connect();
        // FAIL() returns from the test, so the checks below run only after a Failure was caught.
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.text(), ParloText(Text_BrowserCreateError));
    }
    EXPECT_EQ(kinds(), (std::vector<TTypeHeader>{Th_Connecting, Th_Disconnected}));
    EXPECT_FALSE(console->Conectado());
}

// The same ReadMessages call throws on an unconnected console in the next test. Here it must
// return quietly, so the stopped runtime has to be checked before the connection.
TEST_F(FrmConsoleTest, StoppedRuntimeNeitherConnectsNorRunsCommands)
{
    runtime.config().SetError();
    console->Connect();
    EXPECT_EQ(browser->creations, 0);
    EXPECT_TRUE(notifications.empty());
    EXPECT_NO_THROW(console->ReadMessages(QStringLiteral("1@c.us")));
}

// ReadMessages runs its script later, but the missing connection must be reported to the caller at
// once, as it is for Send.
TEST_F(FrmConsoleTest, CommandsBeforeConnectingFail)
{
    try {
        console->ReadMessages(QStringLiteral("1@c.us"));
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.text(), ParloText(Text_NotConnected));
    }
    EXPECT_THROW(console->Send(QStringLiteral("1@c.us"), QStringLiteral("oi")), Failure);
}

TEST_F(FrmConsoleTest, FourthTitleChangeMeansLoggedIn)
{
    console->Connect();
    console->StartQrCode(Ft_Http, true);
    EXPECT_TRUE(window->showing);
    for (int i = 1; i <= 3; ++i) {
        browser->title(QStringLiteral("title %1").arg(i));
        // While the pairing code is shown the zoom is -2, which is 0.8 in the browser. The
        // configured zoom applies only from the login on.
        EXPECT_EQ(console->Zoom(), -2) << i;
        EXPECT_DOUBLE_EQ(browser->zoom, 0.8) << "two preset steps out";
        EXPECT_EQ(count(Th_Connected), 0);
    }
    browser->title(QStringLiteral("logged in"));
    EXPECT_EQ(count(Th_Connected), 1);
    EXPECT_EQ(console->Zoom(), -1) << "the configured zoom";
    EXPECT_DOUBLE_EQ(browser->zoom, 0.9);
    EXPECT_EQ(window->layout, QStringLiteral("normal"));
    EXPECT_EQ(console->PaginaId(), 20);
    // Titles after the login no longer count, so five more of them must not report a second one.
    for (int i = 0; i < 5; ++i)
        browser->title(QStringLiteral("later %1").arg(i));
    EXPECT_EQ(count(Th_Connected), 1);
}

// No title changes here, so it is the connect timer together with the status that brings the
// script. Nothing is placed before pairing, ticks during the script failure must not report
// Th_Initializing, and the first tick that succeeds places the script. The wait after it shows
// that later ticks do not place it again.
TEST_F(FrmConsoleTest, PageScriptIsPlacedOncePerConnectionAndRetriedAfterAFailure)
{
    console->Connect();
    runEventLoopFor(100);
    EXPECT_EQ(browser->scriptsContaining(QStringLiteral("window.WAPI = {};")), 0)
        << "not paired yet";

    owner.status = Server_Connected;
    browser->failScripts = true;
    runEventLoopFor(100);
    EXPECT_EQ(count(Th_Initializing), 0);
    browser->failScripts = false;
    ASSERT_TRUE(waitUntil([&] { return count(Th_Initializing) == 1; }));
    runEventLoopFor(100);
    EXPECT_EQ(browser->scriptsContaining(QStringLiteral("// page script\nwindow.WAPI = {};")), 1);
    EXPECT_EQ(browser->scriptsContaining(QStringLiteral("startMonitor(intervalSeconds=3)")), 1);
    EXPECT_EQ(owner.afterParloJS, 1);
    EXPECT_EQ(count(Th_Initializing), 1);
}

// Customers who wrote before the start wait for the page script: it is placed as soon as the
// page logs in, not at the connect timer's next tick.
TEST_F(FrmConsoleTest, PageScriptIsPlacedAsSoonAsThePageLogsIn)
{
    // With intervals this long no tick can fall within the test, so only the login itself can
    // cause the placement.
    console->SetTimerIntervals(60000, 60000);
    connectAndPair();
    runEventLoopFor(100);
    EXPECT_EQ(count(Th_Initializing), 1);
    EXPECT_EQ(browser->scriptsContaining(QStringLiteral("startMonitor(intervalSeconds=3)")), 1);
}

// The web client reloads itself (updates) and takes the page script with it: once the page is
// logged in again, the script and its monitor are placed again.
TEST_F(FrmConsoleTest, ReloadedPageGetsThePageScriptAgainOnceLoggedIn)
{
    const QString script = QStringLiteral("// page script\nwindow.WAPI = {};");
    connectAndPair();
    ASSERT_TRUE(waitUntil([&] { return count(Th_Initializing) == 1; }));
    owner.status = Parlo_Initialized;

    browser->newDocument();
    EXPECT_EQ(console->PaginaId(), 0);
    EXPECT_EQ(window->layout, QStringLiteral("start"));
    for (int i = 0; i < 4; ++i)
        browser->title(QStringLiteral("again %1").arg(i));
    EXPECT_EQ(count(Th_Connected), 2);
    owner.status = Server_Connected; // what the component makes of it
    ASSERT_TRUE(waitUntil([&] { return count(Th_Initializing) == 2; }));
    EXPECT_EQ(browser->scriptsContaining(script), 2);
    EXPECT_EQ(browser->scriptsContaining(QStringLiteral("startMonitor(intervalSeconds=3)")), 2);
    EXPECT_EQ(count(Th_ForceDisconnect), 0);
    EXPECT_EQ(owner.documents, 2) << "the owner hears of each document the script goes into";
}

TEST_F(FrmConsoleTest, ReloadedPageThatDoesNotLogInAgainIsALostConnection)
{
    // The first interval is the wait for a report from the page script, the second the wait for a
    // reloaded page to log in. The first is set long so that only the second can expire here.
    console->SetPageWatchIntervals(60000, 50);
    connectAndPair();
    ASSERT_TRUE(waitUntil([&] { return count(Th_Initializing) == 1; }));
    owner.status = Parlo_Initialized;
    browser->newDocument();
    // One title is short of the four that mean a login, so the page stays logged out and the
    // script must not be placed on it.
    browser->title(QStringLiteral("pairing code"));
    ASSERT_TRUE(waitUntil([&] { return count(Th_ForceDisconnect) == 1; }));
    EXPECT_EQ(count(Th_Initializing), 1);
}

// A page script that does not work on the page (another web client, a changed one) never
// reports: placed once more, then reported once, instead of a silent "ONLINE".
TEST_F(FrmConsoleTest, SilentPageScriptIsPlacedAgainThenReportedOnce)
{
    const QString script = QStringLiteral("// page script\nwindow.WAPI = {};");
    console->SetPageWatchIntervals(50, 60000);
    connectAndPair();
    ASSERT_TRUE(waitUntil([&] { return count(Th_Initializing) == 1; }));
    owner.status = Parlo_Initialized;
    ASSERT_TRUE(waitUntil([&] { return owner.silences.size() == 1; }));
    EXPECT_EQ(browser->scriptsContaining(script), 2);
    EXPECT_TRUE(owner.silences.first().contains(QStringLiteral("js.abr")));
    runEventLoopFor(200);
    EXPECT_EQ(owner.silences.size(), 1);
    EXPECT_EQ(owner.documents, 1) << "placed again into the same document";

    // Reports come back without a new login: the owner hears of it once.
    EXPECT_EQ(owner.heardAgain, 0);
    pageLine(QStringLiteral(R"({"name":"getUnreadMessages","result":"{\"result\":[]}"})"));
    pageLine(QStringLiteral(R"({"name":"getUnreadMessages","result":"{\"result\":[]}"})"));
    EXPECT_EQ(owner.heardAgain, 1);
}

// The reports carry an empty result. Such lines raise no notification and are not logged, yet they
// must count as a sign that the script works. One arrives every 20 ms against a wait of 80 ms, and
// the 400 ms cover several such waits.
TEST_F(FrmConsoleTest, PageScriptThatReportsIsLeftAlone)
{
    const QString script = QStringLiteral("// page script\nwindow.WAPI = {};");
    console->SetPageWatchIntervals(80, 60000);
    connectAndPair();
    ASSERT_TRUE(waitUntil([&] { return count(Th_Initializing) == 1; }));
    owner.status = Parlo_Initialized;
    QTimer monitor;
    QObject::connect(&monitor, &QTimer::timeout, [&] {
        pageLine(QStringLiteral(R"({"name":"getUnreadMessages","result":"{\"result\":[]}"})"));
    });
    monitor.start(20);
    runEventLoopFor(400);
    EXPECT_TRUE(owner.silences.isEmpty());
    EXPECT_EQ(browser->scriptsContaining(script), 1);
}

// The request that failed must not leave the console believing that a chat list is already on its
// way, or the second one would be swallowed.
TEST_F(FrmConsoleTest, ChatListRequestThatFailedCanBeMadeAgain)
{
    EXPECT_THROW(console->GetAllChats(), Failure) << "not connected";
    console->Connect();
    console->GetAllChats();
    runEventLoopFor(20);
    EXPECT_EQ(browser->scriptsContaining(QStringLiteral("getAllChats")), 1);
}

// Setting the status directly skips the login, since only the timer's questions matter here.
TEST_F(FrmConsoleTest, WhilePairedThePageIsAskedWhetherItIsLoggedIn)
{
    console->Connect();
    owner.status = Parlo_Initialized;
    ASSERT_TRUE(waitUntil(
        [&] { return browser->scriptsContaining(QStringLiteral("WAPI.isLoggedIn();")) >= 3; }));
    EXPECT_EQ(browser->scriptsContaining(QStringLiteral("getBatteryLevel")), 0);

    console->SetMonitorLowBattry(true);
    // The battery question counts ticks, so the login questions are counted from this point on. At
    // least 19 must come before the first battery question.
    const int before = browser->scriptsContaining(QStringLiteral("WAPI.isLoggedIn();"));
    ASSERT_TRUE(waitUntil(
        [&] { return browser->scriptsContaining(QStringLiteral("getBatteryLevel")) == 1; }));
    EXPECT_GE(browser->scriptsContaining(QStringLiteral("WAPI.isLoggedIn();")) - before, 19)
        << "the battery is asked every 19th tick";
}

TEST_F(FrmConsoleTest, ConsoleLinesBecomeRecordsOrAreDropped)
{
    console->Connect();
    notifications.clear();
    const QString report = QStringLiteral(
        R"({"name":"getUnreadMessages","result":"{\"result\":[{\"id\":\"5511987654321@c.us\",\"messages\":[]}]}"})");
    struct Line
    {
        QString text;
        std::vector<TTypeHeader> kinds;
        const char *logged; // header it is logged under, or empty
    };
    // An empty unread list is dropped without a log entry only in its compact form; with blanks
    // after the colons it is logged, though still not handed on. Text that does not start with a
    // brace is logged as ignored. An unknown report name and a connection report of true are
    // logged but raise nothing.
    const Line lines[] = {
        {QStringLiteral(R"({"name":"getUnreadMessages","result":"{\"result\":[]}"})"), {}, ""},
        {QStringLiteral(R"({"result":[]})"), {}, ""},
        {QStringLiteral(R"({"name": "getUnreadMessages", "result": "{\"result\":[]}"})"),
         {},
         "CONSOLE"},
        {QStringLiteral("Uncaught TypeError: x is undefined"), {}, "CONSOLE IGNORADO"},
        {QStringLiteral(R"({"name":"noSuchReport","result":"{}"})"), {}, "CONSOLE"},
        {report, {Th_GetUnreadMessages}, "CONSOLE"},
        {QStringLiteral(R"({"name":"getMyNumber","result":"{\"result\":\"5511999990000@c.us\"}"})"),
         {Th_GetMyNumber},
         "CONSOLE"},
        {QStringLiteral(R"({"name":"OnChangeConnect","result":"{\"result\":true}"})"),
         {},
         "CONSOLE"},
    };
    for (const Line &line : lines) {
        notifications.clear();
        // The log only grows, so the text beyond its earlier length is what this line added.
        const QString before = runtime.logText();
        // Only JSON lines get the page script's mark; the others go in as ordinary console text.
        if (line.text.startsWith(QLatin1Char('{')))
            pageLine(line.text);
        else
            browser->consoleLine(line.text);
        EXPECT_EQ(kinds(), line.kinds) << line.text.toStdString();
        const QString added = runtime.logText().mid(before.size());
        if (*line.logged) {
            EXPECT_TRUE(added.contains(QStringLiteral(" - %1]").arg(QLatin1String(line.logged))))
                << line.text.toStdString();
        } else {
            EXPECT_TRUE(added.isEmpty()) << line.text.toStdString();
        }
    }
    // The notification must carry the parsed list with its one chat, not just the kind.
    pageLine(report);
    EXPECT_EQ(notifications.back().chats, 1);
    pageLine(
        QStringLiteral(R"({"name":"getMyNumber","result":"{\"result\":\"5511999990000@c.us\"}"})"));
    // The "@c.us" ending is cut off the number before it is handed on.
    EXPECT_EQ(notifications.back().value, QStringLiteral("5511999990000"));
}

// Only the page script the console placed speaks: a report from anything else in the page (a
// frame's console, another script, an older copy of the script) changes nothing and is logged
// without its content; an oversized line is refused before it is read.
TEST_F(FrmConsoleTest, ReportsWithoutThePageScriptsMarkAreRefused)
{
    console->Connect();
    const QString report =
        QStringLiteral(R"({"name":"OnChangeConnect","result":"{\"result\":false}"})");
    // As long as the real mark, so length alone cannot let a line pass. The line does not start
    // with a brace either, which is why it is logged as ignored and not as refused.
    const QString otherToken = QString(console->PageToken().size(), QLatin1Char('0'));
    // It carries the right mark and is longer than kMaxConsoleLine through its digits alone, so
    // its size is the only reason to refuse it.
    const QString oversized =
        console->PageToken() + QStringLiteral(R"({"name":"getMyNumber","result":")") +
        QString(TFrmConsole::kMaxConsoleLine, QLatin1Char('9')) + QStringLiteral(R"("})");
    const struct
    {
        QString line;
        const char *logged;
    } rows[] = {{report, " - CONSOLE RECUSADO]"},
                {otherToken + report, " - CONSOLE IGNORADO]"},
                {oversized, " - CONSOLE RECUSADO]"}};
    for (const auto &row : rows) {
        notifications.clear();
        const QString before = runtime.logText();
        browser->consoleLine(row.line);
        EXPECT_TRUE(notifications.empty()) << row.line.left(80).toStdString();
        const QString added = runtime.logText().mid(before.size());
        EXPECT_TRUE(added.contains(QLatin1String(row.logged))) << row.line.left(80).toStdString();
        EXPECT_LT(added.size(), 1000) << "an oversized line is not written out";
    }
    // The same report with the mark does force a disconnect, so the rows above were refused for
    // the missing mark and not for their content.
    pageLine(report);
    EXPECT_EQ(kinds(), std::vector<TTypeHeader>{Th_ForceDisconnect});
}

// Found by fuzzing: a reply whose record is read from inside its result, with a result too
// short to hold one (here none at all), cut the text by more than its length.
TEST_F(FrmConsoleTest, WrappedRepliesWithoutAResultAreHandedOnEmpty)
{
    console->Connect();
    // The rows are a missing "result" key, an empty object, and texts of 10 and 11 characters, on
    // both sides of a length where the cutting could go wrong. Each must still raise exactly one
    // notification of its own kind.
    const struct
    {
        const char *line;
        TTypeHeader kind;
    } rows[] = {
        {R"({"name":"GetStatusMessage","res!lt":"{\"result\":{\"id\":\"1@c.us\"}}"})",
         Th_GetStatusMessage},
        {R"({"name":"GetMe","result":"{}"})", Th_GetMe},
        {R"({"name":"NewCheckIsValidNumber","result":"0123456789"})", Th_NewCheckIsValidNumber},
        {R"({"name":"NewCheckIsValidNumber","result":"0123456789x"})", Th_NewCheckIsValidNumber},
    };
    for (const auto &row : rows) {
        notifications.clear();
        pageLine(QString::fromUtf8(row.line));
        EXPECT_EQ(kinds(), std::vector<TTypeHeader>{row.kind}) << row.line;
    }
}

// A connection report of false is enough to end the session. The title sent afterwards must not be
// counted, so PaginaId stays 0.
TEST_F(FrmConsoleTest, LostConnectionStopsEverythingAndForcesTheDisconnect)
{
    console->Connect();
    notifications.clear();
    pageLine(QStringLiteral(R"({"name":"OnChangeConnect","result":"{\"result\":false}"})"));
    EXPECT_EQ(kinds(), std::vector<TTypeHeader>{Th_ForceDisconnect});
    browser->title(QStringLiteral("ignored now"));
    EXPECT_EQ(console->PaginaId(), 0) << "the browser's handlers are detached";
}

// The last argument says that the user clicked, so here the scheme alone decides. Only http and
// https reach the window; a refused address is written to the log.
TEST_F(FrmConsoleTest, OnlyWebAddressesLeaveThePage)
{
    console->Connect();
    for (const char *url : {"https://example.com/a", "http://example.com/b", "file:///etc/passwd",
                            "javascript:alert(1)", "whatsapp://send?text=x", "smb://server/share"})
        browser->onBeforePopup(QUrl(QString::fromLatin1(url)),
                               BrowserRuntime::WindowDisposition::NewForegroundTab, true);
    EXPECT_EQ(window->opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.com/a")),
                                           QUrl(QStringLiteral("http://example.com/b"))}));
    EXPECT_TRUE(runtime.logText().contains(QStringLiteral("file:///etc/passwd")));
}

// A page opening windows by itself: each is logged, only the first few reach the desktop;
// clicks still do.
TEST_F(FrmConsoleTest, WindowsOpenedWithoutAClickAreLoggedAndLimited)
{
    console->Connect();
    // Six windows without a click: numbers 0 to 2 open, 3 to 5 are blocked. The click that follows
    // must open although the limit is used up.
    for (int i = 0; i < 6; ++i)
        browser->onBeforePopup(QUrl(QStringLiteral("https://spam.example/%1").arg(i)),
                               BrowserRuntime::WindowDisposition::NewPopup, false);
    browser->onBeforePopup(QUrl(QStringLiteral("https://example.com/clicked")),
                           BrowserRuntime::WindowDisposition::NewForegroundTab, true);

    EXPECT_EQ(window->opened, (QList<QUrl>{QUrl(QStringLiteral("https://spam.example/0")),
                                           QUrl(QStringLiteral("https://spam.example/1")),
                                           QUrl(QStringLiteral("https://spam.example/2")),
                                           QUrl(QStringLiteral("https://example.com/clicked"))}));
    const QString log = runtime.logText();
    // The closing bracket is part of the search text, so the blocked entries, whose header goes on
    // after CLIQUE, are not counted here.
    EXPECT_EQ(log.count(QStringLiteral("JANELA SEM CLIQUE]")), 3) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("JANELA SEM CLIQUE BLOQUEADA]")), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("https://spam.example/5")));
}

// ReadMessages only queues its script, while Send has run it by the time it returns.
TEST_F(FrmConsoleTest, DeferredCommandsRunLaterAndOnlyWhileTheConsoleLives)
{
    console->Connect();
    console->ReadMessages(QStringLiteral("5511987654321@c.us"));
    EXPECT_EQ(browser->scriptsContaining(QStringLiteral("sendSeen")), 0)
        << "returns before it runs";
    runEventLoopFor(20);
    EXPECT_EQ(browser->scriptsContaining(QStringLiteral("sendSeen(\"5511987654321@c.us\")")), 1);

    console->Send(QStringLiteral("5511987654321@c.us"), QStringLiteral("direto"));
    EXPECT_EQ(browser->scriptsContaining(QStringLiteral("direto")), 1) << "sends run at once";

    // This command is still queued when the console is deleted. Running the event loop afterwards
    // must drop it instead of calling into the deleted object; getting past that line is the
    // check.
    console->ReadMessages(QStringLiteral("5511900000000@c.us"));
    delete console;
    runEventLoopFor(20);
    SUCCEED() << "a command of a console that is gone is dropped";
}

// Passing true releases the list: it raises Th_Initialized and runs no script itself. Only the
// call after it asks the page again, which makes two requests in all.
TEST_F(FrmConsoleTest, ContactListIsAskedOnceUntilReleased)
{
    console->Connect();
    console->GetAllContacts();
    console->GetAllContacts();
    runEventLoopFor(20);
    EXPECT_EQ(browser->scriptsContaining(QStringLiteral("getAllContacts")), 1);
    notifications.clear();
    console->GetAllContacts(true);
    EXPECT_EQ(kinds(), std::vector<TTypeHeader>{Th_Initialized});
    console->GetAllContacts();
    runEventLoopFor(20);
    EXPECT_EQ(browser->scriptsContaining(QStringLiteral("getAllContacts")), 2);
}

TEST_F(FrmConsoleTest, CloseHandshakeEndsWithTheConsoleGone)
{
    connectAndPair();
    // Without this wait Th_Initializing could arrive after the clear and mix with the closing
    // notifications.
    runEventLoopFor(20); // the page script is placed on login
    notifications.clear();
    console->RequestClose();
    // The closing goes on in the event loop after RequestClose returns, and the console deletes
    // itself at its end. The QPointer turning null is the sign to wait for.
    ASSERT_TRUE(waitUntil([&] { return console.isNull(); }));
    EXPECT_EQ(kinds(), (std::vector<TTypeHeader>{Th_Disconnecting, Th_Disconnected, Th_Destroying,
                                                 Th_Destroy}));
    EXPECT_TRUE(browser.isNull()) << "the browser went with its console";
}

// Neither request from the window may destroy the console or break the session; ShowWindow must be
// able to bring it back.
TEST_F(FrmConsoleTest, UserClosingOrMinimisingOnlyHidesIt)
{
    console->Connect();
    console->ShowWindow();
    EXPECT_EQ(window->caption, QStringLiteral("Componente TParlo Brasil"));
    EXPECT_EQ(window->version, QStringLiteral("V. 3.2.0.0"));
    window->onCloseRequested();
    EXPECT_FALSE(window->showing);
    EXPECT_FALSE(console.isNull());
    console->ShowWindow();
    window->onMinimizeRequested();
    EXPECT_FALSE(window->showing);
}

// The hint is filled in when the window asks for it, so the figures are those of that moment.
TEST_F(FrmConsoleTest, VersionHintShowsTheMemoryFigures)
{
    console->Connect();
    window->onHintWanted();
    EXPECT_EQ(window->hint,
              QStringLiteral("Memória usada pela Aplicação: 150 Mb\nMemória total: 8192 Mb\n"
                             "Memória física disponível: 4096 Mb\nMémoria Carregada: 50 %"));
}

// A dead render process must take the same way out as a connection report of false, with the
// reason kept in the log.
TEST_F(FrmConsoleTest, RenderProcessThatDiesIsReportedAsALostConnection)
{
    console->Connect();
    notifications.clear();
    browser->onRenderProcessGone(QStringLiteral("killed"));
    EXPECT_EQ(kinds(), std::vector<TTypeHeader>{Th_ForceDisconnect});
    EXPECT_TRUE(runtime.logText().contains(QStringLiteral("killed")));
}

} // namespace
