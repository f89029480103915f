// The chat service simulator and the page script in the real browser: the title sequence the
// console counts, the pairing code, the page script's reports and deliveries, and the
// signature format the program checks.

#include "tests/support/simulatorprocess.h"
#include "tests/support/testfiles.h"
#include "tests/support/waiting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEnginePage>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Upper bound in milliseconds for one wait, whether for the page or for a child process such as
// zbarimg or openssl. The code decode test doubles it, because one attempt there already contains
// a page wait and a process run.
constexpr int kPageTimeoutMs = 20000;

// The account's own id. Tests post customers by bare number, such as 5511987654321, and expect the
// same number back with "@c.us" appended, which is why the ids below are spelled out for
// comparison.
const QString kOwnId = QStringLiteral("5511999990000@c.us");
const QString kAnaId = QStringLiteral("5511987654321@c.us");
const QString kBrunoId = QStringLiteral("5521912345678@c.us");
const QString kTitleLoading = QStringLiteral("Simulador de chat");
const QString kTitleConnecting = QStringLiteral("Simulador de chat: conectando");
const QString kTitleChats = QStringLiteral("Simulador de chat: conversas");
// The result is JSON text inside JSON, hence the escaped inner quotes. It is compared with a whole
// console line, so key order and the absence of spaces count as well.
const QString kEmptyUnreadReport =
    QStringLiteral(R"({"name":"getUnreadMessages","result":"{\"result\":[]}"})");

// A browser page that keeps every title change and every console line it reports.
class RecordingPage : public QWebEnginePage
{
public:
    // The recording starts in the constructor, before any load, so the very first title is caught
    // too. The page is also the connection's context object, so the connection ends with it.
    RecordingPage()
    {
        connect(this, &QWebEnginePage::titleChanged, this,
                [this](const QString &title) { titles.append(title); });
    }

    // Titles in order of arrival, repeats included. Tests use the count as a progress mark of the
    // load: three while unpaired, four once the chats are shown. openClient() empties the list
    // before a reload so that the count starts again.
    QStringList titles;
    // Message texts in order of arrival. Only reportOf() and the code capture clear this list;
    // otherwise it grows through the whole test, so a wait can be satisfied by a line that came
    // before the wait began.
    QStringList consoleLines;

protected:
    // Only the text is kept; level, line number and source are dropped, because the reports are
    // told apart by their JSON name or by their mark.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                  const QString &) override
    {
        consoleLines.append(message);
    }
};

// Runs a script in the page and waits for its value.
QVariant evaluate(QWebEnginePage &page, const QString &script)
{
    // The callback shares ownership of the slot, so an answer that comes after the timeout below
    // has thrown still writes into live memory. The optional tells "no answer yet" from a script
    // whose value is itself undefined, which arrives as an invalid QVariant.
    auto result = std::make_shared<std::optional<QVariant>>();
    page.runJavaScript(script, [result](const QVariant &value) { *result = value; });
    // A timeout throws rather than returning an empty value, since callers use the result at once
    // and could not tell the two apart. GoogleTest's default handling turns the exception into a
    // failure of the running test.
    if (!waitUntil([result] { return result->has_value(); }, kPageTimeoutMs))
        throw std::runtime_error("the page did not run: " + script.toStdString());
    return **result;
}

// Text that is not JSON, or whose top level is not an object, gives an empty object. Any console
// line can therefore be passed in; looking up its name then gives an empty string and the line is
// passed over.
QJsonObject jsonObject(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Builds the body for /api/incoming. The JSON writer escapes quotes and line breaks in the
// message, and the compact form stays on one line, which threeCustomersWriteTogether() needs when
// it puts the body inside a script string.
QByteArray incoming(const QString &from, const QString &pushname, const QString &body)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("from"), from},
                                     {QStringLiteral("pushname"), pushname},
                                     {QStringLiteral("body"), body}})
        .toJson(QJsonDocument::Compact);
}

// The chats of a non-empty unread report line, or nothing for any other line. The report's
// result must be a JSON string holding {"result":[…]}.
std::optional<QJsonArray> unreadChatsOf(const QString &line)
{
    // The line is decoded twice: first the envelope with `name` and `result`, then the text in
    // `result` as a document of its own. A `result` that is a real object instead of a string is
    // refused, so a report of the wrong shape never counts.
    const QJsonObject envelope = jsonObject(line.toUtf8());
    if (envelope.value(QStringLiteral("name")).toString() != QStringLiteral("getUnreadMessages") ||
        !envelope.value(QStringLiteral("result")).isString())
        return std::nullopt;
    const QJsonArray chats =
        jsonObject(envelope.value(QStringLiteral("result")).toString().toUtf8())
            .value(QStringLiteral("result"))
            .toArray();
    // An empty list, a missing inner `result` and unreadable inner text all end here as nothing.
    // For example "{\"result\":[]}" gives no chats, so the monitor's empty reports cannot satisfy
    // a wait for unread ones.
    if (chats.isEmpty())
        return std::nullopt;
    return chats;
}

// The same for a line that starts with the mark a page script was placed with.
std::optional<QJsonArray> markedUnreadChatsOf(const QString &line, const QString &mark)
{
    // With the default empty mark each line passes and is read whole. With a mark, the line must
    // begin with it, and the JSON starts right after it, at position mark.size().
    if (!line.startsWith(mark))
        return std::nullopt;
    return unreadChatsOf(line.mid(mark.size()));
}

// An absent id gives an empty object, and lookups in that give empty arrays and strings. Checks
// can therefore ask for a chat's messages before it has appeared and simply read a size of 0.
QJsonObject chatById(const QJsonArray &chats, const QString &id)
{
    for (const QJsonValue &chat : chats) {
        if (chat.toObject().value(QStringLiteral("id")).toString() == id)
            return chat.toObject();
    }
    return {};
}

// GoogleTest builds a new fixture for each test, so the titles, console lines and simulator of one
// test never reach another. The page exists from the start, but `simulator` is null until
// startSimulator() has run, and the other helpers use it without checking.
class SimulatorPageTest : public ::testing::Test
{
protected:
    // load() returns at once. Callers have to wait for titles or page state before they rely on
    // the document.
    void loadClient() { page->load(simulator->url(QStringLiteral("/"))); }

    void startSimulator(const QStringList &arguments = {})
    {
        simulator = std::make_unique<SimulatorProcess>(arguments);
    }

    // A fatal assertion in a helper leaves only the helper, not the test. Here the failure is
    // recorded and the test goes on to its next wait, unless the call is wrapped in
    // ASSERT_NO_FATAL_FAILURE.
    void pair() { ASSERT_EQ(simulator->post(QStringLiteral("/api/pair")).status, 200); }

    // The pairing code the page shows right now ("" before the first one is drawn).
    QString shownPairingToken()
    {
        // Before the element exists, the stand-by object with an empty dataset keeps the script
        // from throwing, and the final || '' turns an undefined ref into text. The caller gets ""
        // in both cases.
        return evaluate(*page, QStringLiteral("(document.getElementById('qr') || {dataset: {}})"
                                              ".dataset.ref || ''"))
            .toString();
    }

    // The first expected entry is the simulator's host and port, ahead of the two titles with the
    // simulator's name. It has to be built at run time because it depends on the running
    // simulator.
    QStringList titlesWhileUnpaired() const
    {
        return {simulator->hostAndPort(), kTitleLoading, kTitleConnecting};
    }

    // Loads the client, pairs it and places the page script, as the program's console does.
    void openPairedClientWithPageScript()
    {
        startSimulator();
        loadClient();
        // Pairing only after the third title makes the page pass through its whole unpaired state
        // first. Without this wait the pairing could land in the middle of the load.
        ASSERT_TRUE(waitUntil([this] { return page->titles.size() >= 3; }, kPageTimeoutMs));
        pair();
        // The fourth title shows that the page itself has taken up the pairing, not just that the
        // simulator answered 200. The script is placed only then, into the paired client.
        ASSERT_TRUE(waitUntil([this] { return page->titles.size() >= 4; }, kPageTimeoutMs));
        const QByteArray script =
            readWholeFile(sourceFilePath(QStringLiteral("pagescript/js.abr")));
        // The line break before ;true ends a line comment that the script might close with, and
        // `true` gives evaluate() a plain value. When this returns, the script has run and its
        // functions can be called.
        evaluate(*page, QString::fromUtf8(script) + QStringLiteral("\n;true"));
    }

    // The whole line must match, character for character. Lines already recorded count too, so
    // this also succeeds when the report came before the call.
    bool waitForLine(const QString &line)
    {
        return waitUntil([&] { return page->consoleLines.contains(line); }, kPageTimeoutMs);
    }

    // Runs a page command and gives the result text of the report it writes under `name`.
    QString reportOf(const QString &command, const QString &name)
    {
        // Old lines are cleared first, because several commands answer under the same name and an
        // earlier answer would otherwise be taken for this one. The value of the script is
        // ignored; the answer is read from the console.
        page->consoleLines.clear();
        page->runJavaScript(command);
        QString result;
        const bool reported = waitUntil(
            [&] {
                for (const QString &line : page->consoleLines) {
                    const QJsonObject envelope = jsonObject(line.toUtf8());
                    if (envelope.value(QStringLiteral("name")).toString() == name) {
                        // This is EXPECT rather than ASSERT because the lambda returns a bool, and
                        // GoogleTest's fatal assertions only work in functions returning void. A
                        // result that is not a string is reported and then read as "".
                        EXPECT_TRUE(envelope.value(QStringLiteral("result")).isString())
                            << line.toStdString();
                        result = envelope.value(QStringLiteral("result")).toString();
                        return true;
                    }
                }
                return false;
            },
            kPageTimeoutMs);
        // After a timeout the failure is recorded with all the lines seen, and the caller receives
        // an empty string, since a function returning a value cannot use a fatal assertion.
        if (!reported)
            ADD_FAILURE() << "no " << name.toStdString() << " report; lines: "
                          << page->consoleLines.join(QLatin1Char('\n')).toStdString();
        return result;
    }

    // Waits for an unread report that satisfies the check and gives its chats; only lines that
    // start with `mark` count, read without it.
    QJsonArray waitForUnreadReport(const std::function<bool(const QJsonArray &)> &check,
                                   const QString &mark = {})
    {
        // Each poll goes through all lines from the oldest on, and nothing is cleared. The check
        // must therefore describe a state that no earlier report could have had, or an old report
        // is returned in place of the awaited one.
        QJsonArray found;
        const bool seen = waitUntil(
            [&] {
                for (const QString &line : page->consoleLines) {
                    const auto chats = markedUnreadChatsOf(line, mark);
                    if (chats && check(*chats)) {
                        found = *chats;
                        return true;
                    }
                }
                return false;
            },
            kPageTimeoutMs);
        if (!seen)
            ADD_FAILURE() << "no such unread report; lines: "
                          << page->consoleLines.join(QLatin1Char('\n')).toStdString();
        return found;
    }

    // Members are destroyed in reverse order, so the page goes first and the simulator it talks to
    // afterwards. Swapping the two declarations would stop the simulator under a live page.
    std::unique_ptr<SimulatorProcess> simulator;
    std::unique_ptr<RecordingPage> page = std::make_unique<RecordingPage>();
};

// ---- the title sequence ------------------------------------------------------------------------

struct TitleCase
{
    // Becomes the suffix of the test's name, so it has to be unique within the suite and hold only
    // letters and digits.
    const char *name;
    bool pairedBeforeLoad;
    bool reloadBypassingCache;
};

// Combines the simulator fixture with a TitleCase, so that fresh loads and reloads, paired or not,
// run through one test body and are held to the same title list.
class TitleSequenceTest : public SimulatorPageTest, public ::testing::WithParamInterface<TitleCase>
{
protected:
    // Loads the client, or loads it and then reloads it bypassing the cache; the titles
    // recorded afterwards belong to the (re)load alone.
    void openClient()
    {
        loadClient();
        if (!GetParam().reloadBypassingCache)
            return;
        // The first load must have given all its titles before the list is cleared: four when the
        // client was paired beforehand, three when it waits for a pairing. A title arriving after
        // the clear would be counted as one of the reload's.
        const int settledTitles = GetParam().pairedBeforeLoad ? 4 : 3;
        ASSERT_TRUE(
            waitUntil([&] { return page->titles.size() >= settledTitles; }, kPageTimeoutMs));
        page->titles.clear();
        page->triggerAction(QWebEnginePage::ReloadAndBypassCache);
    }
};

// With pairing done beforehand, all four titles come from the load alone. Otherwise the page has
// to stop at three, hold there while the pairing code changes, and add the fourth only after the
// pairing.
TEST_P(TitleSequenceTest, ThreeChangesWhileUnpairedAndTheFourthRightAfterPairing)
{
    // A pairing code lasts one second here, so that the test sees the code change.
    startSimulator({QStringLiteral("--token-seconds"), QStringLiteral("1")});
    if (GetParam().pairedBeforeLoad)
        pair();
    openClient();

    if (GetParam().pairedBeforeLoad) {
        ASSERT_TRUE(waitUntil([this] { return page->titles.size() >= 4; }, kPageTimeoutMs));
        EXPECT_EQ(page->titles, titlesWhileUnpaired() + QStringList{kTitleChats});
        return;
    }

    ASSERT_TRUE(waitUntil([this] { return page->titles.size() >= 3; }, kPageTimeoutMs));
    // The third title and the drawn code are separate events, so the code gets a wait of its own.
    // Without it firstCode could be "", and the first code drawn would pass for a change.
    ASSERT_TRUE(waitUntil([this] { return !shownPairingToken().isEmpty(); }, kPageTimeoutMs));
    const QString firstCode = shownPairingToken();
    ASSERT_TRUE(waitUntil([&] { return shownPairingToken() != firstCode; }, kPageTimeoutMs))
        << "the pairing code never changed";
    // The list is compared only after a code change has been seen on the page. Comparing earlier
    // would prove nothing about what a new code does to the title.
    EXPECT_EQ(page->titles, titlesWhileUnpaired()) << "a new pairing code changed the title";

    pair();
    ASSERT_TRUE(waitUntil([this] { return page->titles.size() >= 4; }, kPageTimeoutMs));
    // The lists are compared in full, so a repeated title or a different order fails as well, not
    // just a wrong fourth entry.
    EXPECT_EQ(page->titles, titlesWhileUnpaired() + QStringList{kTitleChats});
}

INSTANTIATE_TEST_SUITE_P(Loads, TitleSequenceTest,
                         ::testing::Values(TitleCase{"FreshUnpaired", false, false},
                                           TitleCase{"ReloadUnpaired", false, true},
                                           TitleCase{"FreshPaired", true, false},
                                           TitleCase{"ReloadPaired", true, true}),
                         [](const ::testing::TestParamInfo<TitleCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(SimulatorPageTest, MessagesArrivingAfterPairingChangeNoTitle)
{
    startSimulator();
    pair();
    loadClient();
    ASSERT_TRUE(waitUntil([this] { return page->titles.size() >= 4; }, kPageTimeoutMs));

    ASSERT_EQ(simulator
                  ->post(QStringLiteral("/api/incoming"),
                         incoming(QStringLiteral("5511987654321"), QStringLiteral("Ana"),
                                  QStringLiteral("oi")))
                  .status,
              200);
    // The message has to be in the page's own store before the titles are counted. The 200 above
    // only says that the simulator took it, and a count read then could miss a title change still
    // to come.
    ASSERT_TRUE(waitUntil(
        [this] { return evaluate(*page, QStringLiteral("window.Store.Chat.length")).toInt() == 1; },
        kPageTimeoutMs));
    EXPECT_EQ(page->titles.size(), 4);
}

// ---- the pairing code --------------------------------------------------------------------------

QString decodeQrCode(const QByteArray &png)
{
    // The directory and the image in it are removed when the function returns, so repeated
    // attempts leave nothing behind.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    writeWholeFile(path, png);
    QProcess zbar;
    // --raw prints the bare content without the code type in front, and -q leaves out the
    // statistics. The line break that ends the output is trimmed below.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    // This also fails when zbarimg cannot be started at all. An image without a readable code is
    // no error here: the output is then empty, and the caller takes another capture.
    if (!zbar.waitForFinished(kPageTimeoutMs))
        throw std::runtime_error("zbarimg did not finish");
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

TEST_F(SimulatorPageTest, CanvasShowsTheCurrentPairingTokenAsQrCode)
{
    startSimulator();
    loadClient();
    ASSERT_TRUE(waitUntil([this] { return !shownPairingToken().isEmpty(); }, kPageTimeoutMs));

    // The program's own capture command, unchanged.
    const QString capture = QStringLiteral(
        R"(var AQrCode = document.getElementsByTagName("canvas")[0].toDataURL("image/png");)"
        R"(console.log(JSON.stringify({"name":"getQrCodeWEB","result":{AQrCode}}));)");
    QString decoded;
    QString current;
    int captured = 0;
    // Capture, decoding and the state query happen one after the other, and the code may be
    // replaced in between. A mismatch therefore leads to a new attempt, and only a lasting
    // mismatch fails the test.
    const bool matched = waitUntil(
        [&] {
            // Without the clear, first() below would keep returning the line of an earlier
            // attempt, with a code that may have been replaced since.
            page->consoleLines.clear();
            page->runJavaScript(capture);
            if (!waitUntil([&] { return !page->consoleLines.isEmpty(); }, kPageTimeoutMs))
                return false;
            // In this report `result` is a real object, {"AQrCode": "data:…"}, because the capture
            // command does not turn it into text first. The helpers for the page script's reports
            // expect a string there and cannot be used.
            const QJsonObject envelope = jsonObject(page->consoleLines.first().toUtf8());
            const QString dataUri = envelope.value(QStringLiteral("result"))
                                        .toObject()
                                        .value(QStringLiteral("AQrCode"))
                                        .toString();
            EXPECT_TRUE(dataUri.startsWith(QStringLiteral("data:image/png;base64,")));
            // The program drops codes of 3000 bytes or fewer as blank canvases.
            EXPECT_GT(dataUri.size() - 22, 3000);
            // "data:image/png;base64," has 22 characters: 5 for "data:", 9 for "image/png", 7 for
            // ";base64" and 1 for the comma. What follows is the image in base64.
            decoded = decodeQrCode(QByteArray::fromBase64(dataUri.mid(22).toLatin1()));
            current = jsonObject(simulator->get(QStringLiteral("/api/state")).body)
                          .value(QStringLiteral("token"))
                          .toString();
            ++captured;
            // The check for empty text matters: an unreadable image and a state without a token
            // would both give "" and would otherwise count as a match.
            return !decoded.isEmpty() && decoded == current;
        },
        kPageTimeoutMs * 2);
    EXPECT_TRUE(matched) << "decoded '" << decoded.toStdString() << "', the simulator shows '"
                         << current.toStdString() << "' after " << captured << " captures";
}

// ---- the page script ---------------------------------------------------------------------------

TEST_F(SimulatorPageTest, PageScriptDefinesEveryFunctionThePageCommandsCall)
{
    // A fatal failure in the helper would only leave the helper. The macro ends the test as well,
    // so no command is sent to a page that was never paired or has no script.
    ASSERT_NO_FATAL_FAILURE(openPairedClientWithPageScript());
    const QStringList called = {QStringLiteral("window.WAPI.sendMessageToID"),
                                QStringLiteral("window.WAPI.sendImage"),
                                QStringLiteral("window.WAPI.sendVCard"),
                                QStringLiteral("window.WAPI.sendLinkWithAutoPreview"),
                                QStringLiteral("window.WAPI.sendLocation"),
                                QStringLiteral("window.WAPI.sendSeen"),
                                QStringLiteral("window.WAPI.deleteConversation"),
                                QStringLiteral("window.WAPI.getUnreadMessages"),
                                QStringLiteral("window.WAPI.getAllChats"),
                                QStringLiteral("window.WAPI.getAllContacts"),
                                QStringLiteral("window.WAPI.getAllGroups"),
                                QStringLiteral("window.WAPI.getBatteryLevel"),
                                QStringLiteral("window.WAPI.isLoggedIn"),
                                QStringLiteral("window.WAPI.isConnected"),
                                QStringLiteral("window.WAPI.getDelivered"),
                                QStringLiteral("window.WAPI.isValidNumber"),
                                QStringLiteral("window.WAPI.checkNumberStatus"),
                                QStringLiteral("window.WAPI.teste"),
                                QStringLiteral("window.WAPI.getMe"),
                                QStringLiteral("window.WAPI.getStatus"),
                                QStringLiteral("window.WAPI.clearChat"),
                                QStringLiteral("window.WAPI.setMyName"),
                                QStringLiteral("window.WAPI.setMyStatus"),
                                QStringLiteral("window.WAPI.createGroup"),
                                QStringLiteral("window.WAPI.addParticipant"),
                                QStringLiteral("window.WAPI.removeParticipant"),
                                QStringLiteral("window.WAPI.promoteParticipant"),
                                QStringLiteral("window.WAPI.demoteParticipant"),
                                QStringLiteral("window.WAPI.leaveGroup"),
                                QStringLiteral("window.WAPI.getGroupAdmins"),
                                QStringLiteral("window.WAPI.getGroupParticipantIDs"),
                                QStringLiteral("window.WAPI.getGroupInviteLink"),
                                QStringLiteral("window.WAPI.revokeGroupInviteLink"),
                                QStringLiteral("window.WAPI.joinGroupViaLink"),
                                QStringLiteral("getMyNumber"),
                                QStringLiteral("startMonitor"),
                                QStringLiteral("stopMonitor"),
                                QStringLiteral("SetConsoleMessage"),
                                QStringLiteral("Store.WapQuery.sendChatstateComposing")};
    // typeof gives "undefined" for an undeclared name instead of throwing, so a missing function
    // shows up as a plain mismatch. EXPECT keeps the loop going, and one run names each function
    // that is missing.
    for (const QString &function : called)
        EXPECT_EQ(evaluate(*page, QStringLiteral("typeof ") + function).toString(),
                  QStringLiteral("function"))
            << function.toStdString();
}

TEST_F(SimulatorPageTest, MonitorReportsEachUnreadChatOnceWithItsMessagesOldestFirst)
{
    ASSERT_NO_FATAL_FAILURE(openPairedClientWithPageScript());
    // JavaScript has no named arguments: intervalSeconds=1 is an assignment whose value, 1, is
    // passed as the first argument. The command is kept in this form throughout the tests.
    evaluate(*page, QStringLiteral("startMonitor(intervalSeconds=1)"));
    // Seeing an empty report before any message is posted shows that the monitor is running and
    // that the chat list really starts out empty.
    ASSERT_TRUE(waitForLine(kEmptyUnreadReport))
        << "no empty report, exactly as the program drops it";

    // Bruno's message stands between Ana's two, so the report must group by chat and not just by
    // order of arrival. Ana's second text holds a line break and asterisks, which have to survive
    // both layers of JSON.
    const QList<QByteArray> messages = {
        incoming(QStringLiteral("5511987654321"), QStringLiteral("Ana"), QStringLiteral("oi")),
        incoming(QStringLiteral("5521912345678"), QStringLiteral("Bruno"),
                 QStringLiteral("bom dia")),
        incoming(QStringLiteral("5511987654321"), QStringLiteral("Ana"),
                 QStringLiteral("*1*\nsaldo"))};
    QList<double> sentTimes;
    for (const QByteArray &message : messages) {
        const HttpAnswer answer = simulator->post(QStringLiteral("/api/incoming"), message);
        ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
        // One time is kept for each post, in posting order: index 0 is Ana's first message, 1 is
        // Bruno's and 2 is Ana's second. That is why her second message is compared with index 2
        // further down.
        sentTimes.append(answer.json().object().value(QStringLiteral("t")).toDouble());
    }

    // The monitor may tick between two posts and report only part of the messages. Such a report
    // is passed over until one holds two messages from Ana and one from Bruno.
    const QJsonArray chats = waitForUnreadReport([](const QJsonArray &report) {
        return chatById(report, kAnaId).value(QStringLiteral("messages")).toArray().size() == 2 &&
               chatById(report, kBrunoId).value(QStringLiteral("messages")).toArray().size() == 1;
    });
    ASSERT_EQ(chats.size(), 2);

    const QJsonObject ana = chatById(chats, kAnaId);
    // The default given to toBool() is true, so a missing field or one that is not a boolean fails
    // here instead of passing for false. The other flags below are read in the same way.
    EXPECT_FALSE(ana.value(QStringLiteral("isGroup")).toBool(true));
    EXPECT_EQ(ana.value(QStringLiteral("unreadCount")).toDouble(), 2);
    EXPECT_EQ(ana.value(QStringLiteral("kind")).toString(), QStringLiteral("chat"));
    EXPECT_TRUE(ana.value(QStringLiteral("t")).isDouble());
    EXPECT_EQ(ana.value(QStringLiteral("contact"))
                  .toObject()
                  .value(QStringLiteral("pushname"))
                  .toString(),
              QStringLiteral("Ana"));

    const QJsonArray anaMessages = ana.value(QStringLiteral("messages")).toArray();
    const QJsonObject first = anaMessages.at(0).toObject();
    const QJsonObject second = anaMessages.at(1).toObject();
    EXPECT_EQ(first.value(QStringLiteral("body")).toString(), QStringLiteral("oi"));
    EXPECT_EQ(second.value(QStringLiteral("body")).toString(), QStringLiteral("*1*\nsaldo"));
    EXPECT_EQ(first.value(QStringLiteral("t")).toDouble(), sentTimes.at(0));
    EXPECT_EQ(second.value(QStringLiteral("t")).toDouble(), sentTimes.at(2));
    EXPECT_TRUE(first.value(QStringLiteral("id")).isString());
    EXPECT_EQ(first.value(QStringLiteral("type")).toString(), QStringLiteral("chat"));
    EXPECT_EQ(first.value(QStringLiteral("from")).toString(), kAnaId);
    EXPECT_EQ(first.value(QStringLiteral("to")).toString(), kOwnId);
    EXPECT_EQ(first.value(QStringLiteral("chatId")).toString(), kAnaId);
    EXPECT_FALSE(first.value(QStringLiteral("isGroupMsg")).toBool(true));

    const QJsonObject sender = first.value(QStringLiteral("sender")).toObject();
    EXPECT_EQ(sender.value(QStringLiteral("id")).toString(), kAnaId);
    EXPECT_EQ(sender.value(QStringLiteral("pushname")).toString(), QStringLiteral("Ana"));
    EXPECT_FALSE(sender.value(QStringLiteral("formattedName")).toString().isEmpty());
    EXPECT_FALSE(sender.value(QStringLiteral("isMe")).toBool(true));

    EXPECT_EQ(chatById(chats, kBrunoId)
                  .value(QStringLiteral("messages"))
                  .toArray()
                  .at(0)
                  .toObject()
                  .value(QStringLiteral("sender"))
                  .toObject()
                  .value(QStringLiteral("pushname"))
                  .toString(),
              QStringLiteral("Bruno"));
}

// A hidden identifier carries no phone: the page script reports the phone the web client knows
// for it as `phoneNumber` of the chat's contact and of the message's sender, or nothing.
TEST_F(SimulatorPageTest, MonitorReportsThePhoneOfAHiddenIdentifier)
{
    ASSERT_NO_FATAL_FAILURE(openPairedClientWithPageScript());
    evaluate(*page, QStringLiteral("startMonitor(intervalSeconds=1)"));
    const QString known = QStringLiteral("123456789012345@lid");
    const QString unknown = QStringLiteral("987654321098765@lid");
    // The last argument ties this hidden id to a phone number. The second customer is sent without
    // it, so the page has no number to report for that one.
    simulator->incoming(known, QStringLiteral("oi"), QStringLiteral("Ana"),
                        QStringLiteral("5511987654321"));
    simulator->incoming(unknown, QStringLiteral("oi"), QStringLiteral("Bia"));
    simulator->post(
        QStringLiteral("/api/incoming"),
        incoming(QStringLiteral("5521912345678"), QStringLiteral("Bruno"), QStringLiteral("olá")));
    const QJsonArray chats =
        waitForUnreadReport([](const QJsonArray &report) { return report.size() == 3; });

    // Indexing into an absent JSON value gives an undefined value, and toString() then returns
    // "missing". That separates a field left out from one that is present and empty: for the
    // unknown id, "" passes and "missing" fails.
    const auto phoneOf = [&chats](const QString &id) {
        const QJsonObject chat = chatById(chats, id);
        const QString ofContact =
            chat[QStringLiteral("contact")][QStringLiteral("phoneNumber")].toString(
                QStringLiteral("missing"));
        const QString ofSender = chat[QStringLiteral("messages")][0][QStringLiteral("sender")]
                                     [QStringLiteral("phoneNumber")]
                                         .toString(QStringLiteral("missing"));
        EXPECT_EQ(ofContact, ofSender) << id.toStdString();
        return ofSender;
    };
    EXPECT_EQ(phoneOf(known), kAnaId);
    EXPECT_EQ(phoneOf(unknown), QString());
    // An ordinary id already holds the number, so the phone reported for Bruno is his own id,
    // unchanged.
    EXPECT_EQ(phoneOf(kBrunoId), kBrunoId);

    // The program's send command reaches the hidden chat itself.
    evaluate(*page, QStringLiteral(R"(window.WAPI.sendMessageToID("%1", "Olá, Ana"))").arg(known));
    // The text has to be filed under the hidden id itself. The next check makes sure it did not go
    // to the phone number known for that customer, which would be a different chat.
    ASSERT_TRUE(waitUntil([&] { return simulator->textsTo(known).size() == 1; }));
    EXPECT_TRUE(simulator->textsTo(QStringLiteral("5511987654321")).isEmpty());
}

TEST_F(SimulatorPageTest, SeenChatLeavesTheReportUntilItsCustomerWritesAgain)
{
    ASSERT_NO_FATAL_FAILURE(openPairedClientWithPageScript());
    evaluate(*page, QStringLiteral("startMonitor(intervalSeconds=1)"));
    simulator->post(
        QStringLiteral("/api/incoming"),
        incoming(QStringLiteral("5511987654321"), QStringLiteral("Ana"), QStringLiteral("oi")));
    simulator->post(
        QStringLiteral("/api/incoming"),
        incoming(QStringLiteral("5521912345678"), QStringLiteral("Bruno"), QStringLiteral("olá")));
    // Both chats must have been reported before one is marked as read. Otherwise Ana's absence
    // later could simply mean that her message had not arrived yet.
    waitForUnreadReport([](const QJsonArray &report) { return report.size() == 2; });

    // The program's read command, unchanged.
    evaluate(*page, QStringLiteral(R"(window.WAPI.sendSeen("5511987654321@c.us"))"));
    // The size alone would not do: the monitor may already have written a report with only Ana's
    // chat, between the two posts, and that line is still in the list. Asking for Bruno's chat
    // rules it out.
    waitForUnreadReport([](const QJsonArray &report) {
        return report.size() == 1 && !chatById(report, kBrunoId).isEmpty();
    });
    const QJsonArray seen = simulator->get(QStringLiteral("/api/seen")).json().array();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.at(0).toObject().value(QStringLiteral("chatId")).toString(), kAnaId);

    simulator->post(
        QStringLiteral("/api/incoming"),
        incoming(QStringLiteral("5511987654321"), QStringLiteral("Ana"), QStringLiteral("2")));
    // Ana's earlier reports are still in the console list, but their last message is "oi". Looking
    // for "2" as the last body picks a report written after she wrote again.
    const QJsonArray again = waitForUnreadReport([](const QJsonArray &report) {
        const QJsonArray messages =
            chatById(report, kAnaId).value(QStringLiteral("messages")).toArray();
        return !messages.isEmpty() &&
               messages.last().toObject().value(QStringLiteral("body")).toString() ==
                   QStringLiteral("2");
    });
    const QJsonArray anaMessages =
        chatById(again, kAnaId).value(QStringLiteral("messages")).toArray();
    // Only "2" may be there. The "oi" was marked as read before it, so a count of 2 would mean
    // that read messages are reported again.
    ASSERT_EQ(anaMessages.size(), 1) << "a seen message came back";
}

// What the simulator knows of one chat: its unread messages and how many read marks it got.
int unreadCountOf(SimulatorProcess &simulator, const QString &chatId)
{
    for (const QJsonValue &chat :
         simulator.get(QStringLiteral("/api/state")).json()[QStringLiteral("chats")].toArray()) {
        if (chat[QStringLiteral("id")].toString() == chatId)
            return chat[QStringLiteral("unreadCount")].toInt();
    }
    return -1;
}

// The program marks a chat read up to the last message it has answered: a message that came
// after it stays unread.
TEST_F(SimulatorPageTest, ReadMarkUpToATimeLeavesLaterMessagesUnread)
{
    ASSERT_NO_FATAL_FAILURE(openPairedClientWithPageScript());
    const double first = simulator->incoming(QStringLiteral("5511987654321"), QStringLiteral("oi"))
                             .json()[QStringLiteral("t")]
                             .toDouble();
    simulator->incoming(QStringLiteral("5511987654321"), QStringLiteral("1"));
    ASSERT_TRUE(waitUntil([&] { return unreadCountOf(*simulator, kAnaId) == 2; }));

    evaluate(*page, QStringLiteral(R"(window.WAPI.sendSeen("5511987654321@c.us", %1))")
                        .arg(QString::number(first, 'f', 3)));
    ASSERT_TRUE(waitUntil([&] { return unreadCountOf(*simulator, kAnaId) == 1; }));
    page->consoleLines.clear();
    evaluate(*page, QStringLiteral("startMonitor(intervalSeconds=1)"));
    const QJsonArray report = waitForUnreadReport(
        [](const QJsonArray &chats) { return !chatById(chats, kAnaId).isEmpty(); });
    const QJsonArray messages = chatById(report, kAnaId)[QStringLiteral("messages")].toArray();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0][QStringLiteral("body")].toString(), QStringLiteral("1"));
}

// A read mark waits for the texts sent to the chat before it; when one of them did not go out,
// the chat stays unread, so that its messages are answered again.
TEST_F(SimulatorPageTest, ReadMarkFollowsTheTextsAndLeavesTheChatUnreadWhenOneFailed)
{
    ASSERT_NO_FATAL_FAILURE(openPairedClientWithPageScript());
    simulator->incoming(QStringLiteral("5511987654321"), QStringLiteral("oi"));
    ASSERT_TRUE(waitUntil([&] { return unreadCountOf(*simulator, kAnaId) == 1; }));

    // Longer than the service takes: it never goes out.
    evaluate(*page, QStringLiteral(R"(window.WAPI.sendMessageToID("%1", "x".repeat(70000));
                                      window.WAPI.sendSeen("%1"); true)")
                        .arg(kAnaId));
    ASSERT_TRUE(waitUntil([&] {
        return page->consoleLines.filter(QStringLiteral("js.abr: sendSeen:")).size() == 1;
    }));
    EXPECT_EQ(unreadCountOf(*simulator, kAnaId), 1);
    EXPECT_TRUE(simulator->get(QStringLiteral("/api/seen")).json().array().isEmpty());

    evaluate(*page, QStringLiteral(R"(window.WAPI.sendMessageToID("%1", "Olá, Ana");
                                      window.WAPI.sendSeen("%1"); true)")
                        .arg(kAnaId));
    ASSERT_TRUE(waitUntil([&] { return unreadCountOf(*simulator, kAnaId) == 0; }));
    EXPECT_EQ(simulator->textsTo(QStringLiteral("5511987654321")),
              QStringList{QStringLiteral("Olá, Ana")})
        << "marked read only after the text that went out";
}

// Floods cannot make a report outgrow the line the program reads: each chat brings its oldest
// unread messages, each text cut, and chats beyond a line's budget come on further lines of
// the same report. Nobody's chat is left out.
TEST_F(SimulatorPageTest, ReportsStayWithinTheirBudgetWhateverTheChatsHold)
{
    ASSERT_NO_FATAL_FAILURE(openPairedClientWithPageScript());
    constexpr int kBudget = 1024 * 1024;
    const QString flood(2000, QLatin1Char('"'));
    QStringList strangers;
    for (int who = 0; who < 6; ++who) {
        strangers.append(QStringLiteral("55119000000%1").arg(who, 2, 10, QLatin1Char('0')));
        for (int i = 0; i < 60; ++i)
            ASSERT_EQ(simulator->incoming(strangers.last(), flood).status, 200);
    }
    simulator->incoming(QStringLiteral("5511987654321"), QStringLiteral("oi"));
    ASSERT_TRUE(waitUntil([&] { return unreadCountOf(*simulator, kAnaId) == 1; }));

    page->consoleLines.clear();
    evaluate(*page, QStringLiteral("window.WAPI.getUnreadMessages(includeMe=\"True\", "
                                   "includeNotifications=\"True\", use_unread_count=\"True\")"));
    QJsonArray chats;
    ASSERT_TRUE(waitUntil([&] {
        chats = {};
        for (const QString &line : page->consoleLines) {
            if (const auto part = unreadChatsOf(line)) {
                for (const QJsonValue &chat : *part)
                    chats.append(chat);
            }
        }
        return chats.size() == 7;
    }));
    int lines = 0;
    for (const QString &line : page->consoleLines) {
        if (!unreadChatsOf(line))
            continue;
        ++lines;
        EXPECT_LE(line.size(), kBudget + 1000);
    }
    EXPECT_GE(lines, 2) << "six flooded chats are more than one line holds";
    EXPECT_FALSE(chatById(chats, kAnaId).isEmpty()) << "the quiet customer is reported too";
    const QJsonArray flooded =
        chatById(chats, strangers.first() + QStringLiteral("@c.us"))[QStringLiteral("messages")]
            .toArray();
    ASSERT_EQ(flooded.size(), 50) << "the oldest fifty; the rest come later";
    for (const QJsonValue &message : flooded)
        EXPECT_EQ(message[QStringLiteral("body")].toString().size(), 1024);
}

// The web client may count more unread messages than it holds: the report still comes, with
// what it holds.
TEST_F(SimulatorPageTest, UnreadCountAboveTheMessagesHeldStillReports)
{
    ASSERT_NO_FATAL_FAILURE(openPairedClientWithPageScript());
    simulator->incoming(QStringLiteral("5511987654321"), QStringLiteral("oi"));
    ASSERT_TRUE(waitUntil([&] {
        return evaluate(*page, QStringLiteral("!!Store.Chat.get(\"%1\")").arg(kAnaId)).toBool();
    }));
    evaluate(*page, QStringLiteral(R"(Object.defineProperty(Store.Chat.get("%1"), "unreadCount",
                                          {get: function () { return 999; }}); true)")
                        .arg(kAnaId));
    page->consoleLines.clear();
    evaluate(*page, QStringLiteral("window.WAPI.getUnreadMessages(includeMe=\"True\", "
                                   "includeNotifications=\"True\", use_unread_count=\"True\")"));
    const QJsonArray report = waitForUnreadReport(
        [](const QJsonArray &chats) { return !chatById(chats, kAnaId).isEmpty(); });
    EXPECT_EQ(chatById(report, kAnaId)[QStringLiteral("messages")].toArray().size(), 1);
    EXPECT_TRUE(page->consoleLines.filter(QStringLiteral("js.abr:")).isEmpty())
        << page->consoleLines.join(QLatin1Char('\n')).toStdString();
}

// ---- reports on arrival --------------------------------------------------------------------

// How a burst of customer messages reaches the page: each in an event of its own within a few
// milliseconds, or all at once with the chats the web client loads when it pairs again.
enum class Burst {
    SeparateEvents,
    LoadedOnPairing,
};

// Runs the same arrival test for both kinds of burst. The monitor interval is set so long that a
// report seen during the test has to come from the arrival itself and not from a tick.
class ArrivalReportTest : public SimulatorPageTest, public ::testing::WithParamInterface<Burst>
{
protected:
    // The monitor's clock would tick only after a minute, long after every wait here.
    static constexpr int kLongMonitorSeconds = 60;

    // Places the page script once more, as the program does after its console's re-entry: with
    // the mark its reports must carry. The copy placed before must stop reporting.
    void placeMarkedPageScript()
    {
        const QByteArray script =
            readWholeFile(sourceFilePath(QStringLiteral("pagescript/js.abr")));
        // The script becomes the body of a function, and its parameter carries the mark, so this
        // copy sees its own value. Both texts go into a single arg() call: with chained calls, the
        // second would also search the inserted script for place markers and could alter it.
        evaluate(*page, QStringLiteral("(function (pontuaroToken) {\n%1\n})(\"%2\"); true")
                            .arg(QString::fromUtf8(script), kMark));
        evaluate(*page,
                 QStringLiteral("startMonitor(intervalSeconds=%1)").arg(kLongMonitorSeconds));
    }

    // Three customers write at once: their POSTs leave the page together, so the simulator
    // pushes the three messages within a few milliseconds.
    void threeCustomersWriteTogether()
    {
        // Each body sits in a single-quoted script string, so it must contain no apostrophe,
        // backslash or line break. The compact JSON of these plain names and "oi" meets that;
        // other texts would need escaping first.
        QStringList posts;
        for (const auto &[from, name] : kCustomers)
            posts.append(QStringLiteral("fetch('/api/incoming', {method: 'POST', "
                                        "headers: {'Content-Type': 'application/json'}, "
                                        "body: '%1'})")
                             .arg(QString::fromUtf8(incoming(from, name, QStringLiteral("oi")))));
        // The closing `true` is the script's value, so evaluate() returns without waiting for the
        // requests to be answered. The caller has to wait for the report instead.
        evaluate(*page, QStringLiteral("Promise.all([%1]); true").arg(posts.join(u',')));
    }

    // The same three while the web client is unpaired: they reach it with the pairing.
    void threeCustomersWriteWhileUnpaired()
    {
        ASSERT_EQ(simulator->post(QStringLiteral("/api/unpair")).status, 200);
        // The customers write only once the console shows a connection change, so that the page
        // has noticed the end of the session. Messages sent while it was still connected could
        // arrive singly, not with the chats loaded on pairing.
        ASSERT_TRUE(waitUntil(
            [this] {
                return !page->consoleLines.filter(QStringLiteral("OnChangeConnect")).isEmpty();
            },
            kPageTimeoutMs));
        for (const auto &[from, name] : kCustomers)
            ASSERT_EQ(simulator->incoming(from, QStringLiteral("oi"), name).status, 200);
        pair();
    }

    // Counts the marked reports that hold at least one chat. Marked empty reports are left out
    // here and are looked for separately in the test.
    int markedUnreadReports() const
    {
        return static_cast<int>(std::count_if(
            page->consoleLines.cbegin(), page->consoleLines.cend(),
            [this](const QString &line) { return markedUnreadChatsOf(line, kMark).has_value(); }));
    }

    // Searches the raw text of the lines, so empty reports of an unmarked copy are found as well.
    // Returning the lines instead of a count lets a failed comparison print them.
    QStringList unreadReportsOfOtherCopies() const
    {
        QStringList lines;
        for (const QString &line : page->consoleLines.filter(QStringLiteral("getUnreadMessages")))
            if (!line.startsWith(kMark))
                lines.append(line);
        return lines;
    }

    // The mark is pasted into a double-quoted script string, so it may not contain a quote, a
    // backslash or a line break. It must also differ from the start of any unmarked report, which
    // begins with "{".
    const QString kMark = QStringLiteral("0123456789abcdef0123456789abcdef");
    // Three different numbers give three chats, which is the size the test waits for. The customer
    // who writes afterwards has a fourth number, so her message raises the report to four chats.
    const std::vector<std::pair<QString, QString>> kCustomers = {
        {QStringLiteral("5511987654321"), QStringLiteral("Ana")},
        {QStringLiteral("5521912345678"), QStringLiteral("Bruno")},
        {QStringLiteral("5531998877665"), QStringLiteral("Carla")}};
};

TEST_P(ArrivalReportTest, BurstIsReportedOnceWithTheMarkWithoutWaitingForTheMonitor)
{
    ASSERT_NO_FATAL_FAILURE(openPairedClientWithPageScript());
    // The first copy gets a running monitor of its own before the marked one is placed. Only then
    // does the test show that placing the script again silences a copy that was at work.
    evaluate(*page, QStringLiteral("startMonitor(intervalSeconds=%1)").arg(kLongMonitorSeconds));
    placeMarkedPageScript();

    if (GetParam() == Burst::SeparateEvents)
        threeCustomersWriteTogether();
    else
        ASSERT_NO_FATAL_FAILURE(threeCustomersWriteWhileUnpaired());
    waitForUnreadReport([](const QJsonArray &report) { return report.size() == 3; }, kMark);
    // One more customer afterwards: her report follows every report the burst gave, so when it
    // shows, a burst split in two or reported by the copy placed before shows too.
    ASSERT_EQ(simulator->incoming(QStringLiteral("5511911112222"), QStringLiteral("oi")).status,
              200);
    // Nothing has been marked as read, so the later report repeats the three chats of the burst
    // and adds the new one, which makes 4.
    waitForUnreadReport([](const QJsonArray &report) { return report.size() == 4; }, kMark);

    // One report for the burst and one for the later customer make 2. A burst split into a report
    // of one chat and another of three would give 3 here.
    EXPECT_EQ(markedUnreadReports(), 2) << page->consoleLines.join(u'\n').toStdString();
    EXPECT_EQ(unreadReportsOfOtherCopies(), QStringList());
    EXPECT_FALSE(page->consoleLines.contains(kMark + kEmptyUnreadReport))
        << "the monitor ticked: the waits were longer than its interval";
}

INSTANTIATE_TEST_SUITE_P(Bursts, ArrivalReportTest,
                         ::testing::Values(Burst::SeparateEvents, Burst::LoadedOnPairing),
                         [](const ::testing::TestParamInfo<Burst> &info) {
                             return info.param == Burst::SeparateEvents ? "SeparateEvents"
                                                                        : "LoadedOnPairing";
                         });

// The shop's own replies and a group's messages reach the page too; only the customer's
// message after them is reported, and only once.
TEST_F(SimulatorPageTest, ArrivalOfOwnRepliesAndGroupMessagesWritesNoReport)
{
    // The own reply and the group message are sent first and must leave no trace. The customer's
    // message comes last, and its report marks the point up to which the console is examined.
    ASSERT_NO_FATAL_FAILURE(openPairedClientWithPageScript());
    evaluate(*page, QStringLiteral("startMonitor(intervalSeconds=60)"));
    evaluate(*page,
             QStringLiteral(R"(window.WAPI.sendMessageToID("5511987654321@c.us", "bom dia"))"));
    // The reply must have reached the simulator before the next step, so that it really comes
    // ahead of the customer's message.
    ASSERT_TRUE(
        waitUntil([&] { return simulator->textsTo(QStringLiteral("5511987654321")).size() == 1; },
                  kPageTimeoutMs));
    // The body is built by hand because incoming() has no fields for a group. `from` remains the
    // member who writes, while `group` names the chat the message belongs to.
    ASSERT_EQ(simulator
                  ->post(QStringLiteral("/api/incoming"),
                         QJsonDocument(
                             QJsonObject{{QStringLiteral("from"), QStringLiteral("5521912345678")},
                                         {QStringLiteral("body"), QStringLiteral("oi grupo")},
                                         {QStringLiteral("group"),
                                          QStringLiteral("120363000000000001@g.us")},
                                         {QStringLiteral("groupName"), QStringLiteral("Loja")}})
                             .toJson(QJsonDocument::Compact))
                  .status,
              200);
    ASSERT_EQ(simulator->incoming(QStringLiteral("5531998877665"), QStringLiteral("oi")).status,
              200);

    waitForUnreadReport([](const QJsonArray &) { return true; });
    // The filter goes by the report's name alone, so empty reports count too. A total of exactly 1
    // means that neither the reply nor the group message led to a report, not even an empty one.
    const QStringList reports = page->consoleLines.filter(QStringLiteral("getUnreadMessages"));
    ASSERT_EQ(reports.size(), 1) << reports.join(u'\n').toStdString();
    const QJsonArray chats = *unreadChatsOf(reports.first());
    ASSERT_EQ(chats.size(), 1);
    EXPECT_FALSE(chatById(chats, QStringLiteral("5531998877665@c.us")).isEmpty());
}

TEST_F(SimulatorPageTest, LongConversationKeepsTheRecentMessagesAndEveryUnreadOne)
{
    ASSERT_NO_FATAL_FAILURE(openPairedClientWithPageScript());
    // Each message has its own number as text, so the body found at a position tells which
    // messages were dropped.
    const auto post = [this](int n) {
        simulator->post(
            QStringLiteral("/api/incoming"),
            incoming(QStringLiteral("5511987654321"), QStringLiteral("Ana"), QString::number(n)));
    };
    const auto kept = [this](const QString &expression) {
        return evaluate(*page, expression).toInt();
    };
    const QString chatMessages = QStringLiteral("Store.Chat.get('%1').msgs.length").arg(kAnaId);
    // More unread messages than a chat keeps: every one stays.
    for (int n = 1; n <= 60; ++n)
        post(n);
    EXPECT_TRUE(waitUntil([&] { return kept(chatMessages) == 60; }, kPageTimeoutMs))
        << "unread messages stay, however many: " << kept(chatMessages);

    evaluate(*page, QStringLiteral(R"(window.WAPI.sendSeen("5511987654321@c.us"))"));
    // The 61st message may only be sent once the simulator has recorded the chat as seen. If it
    // came earlier, the first 60 would still be unread and would have to be kept.
    ASSERT_TRUE(waitUntil(
        [&] { return simulator->get(QStringLiteral("/api/seen")).json().array().size() == 1; },
        kPageTimeoutMs));
    post(61);
    // With the 60 older messages read, the chat is cut to 50. Of 61 messages the 11 oldest go,
    // which leaves 12 to 61: index 0 holds "12" and index 49 holds "61", as checked below.
    EXPECT_TRUE(waitUntil([&] { return kept(chatMessages) == 50; }, kPageTimeoutMs))
        << kept(chatMessages);
    // The page-wide message list has to shrink along with the chat. Only one chat exists here, so
    // both counts must be 50; a higher one would mean that dropped messages are still held there.
    EXPECT_EQ(kept(QStringLiteral("Store.Msg.length")), 50);
    const auto body = [this](int index) {
        return evaluate(*page, QStringLiteral("Store.Chat.get('%1').msgs.models[%2].body")
                                   .arg(kAnaId)
                                   .arg(index))
            .toString();
    };
    EXPECT_EQ(body(49), QStringLiteral("61"));
    EXPECT_EQ(body(0), QStringLiteral("12")) << "the oldest read messages went first";
}

TEST_F(SimulatorPageTest, SendCommandDeliversTheTextWithARealLineBreak)
{
    ASSERT_NO_FATAL_FAILURE(openPairedClientWithPageScript());

    // The program's send command as it reaches the page: the text holds backslash-n.
    evaluate(*page, QStringLiteral(
                        R"(Store.WapQuery.sendChatstateComposing("5511987654321@c.us");)"
                        R"(window.WAPI.sendMessageToID("5511987654321@c.us","linha 1\nlinha 2"))"));

    // The lambda fills this variable on each poll, so the checks below read the same answer that
    // ended the wait.
    QJsonArray outbox;
    ASSERT_TRUE(waitUntil(
        [&] {
            outbox = simulator->get(QStringLiteral("/api/outbox")).json().array();
            return !outbox.isEmpty();
        },
        kPageTimeoutMs));
    // Two commands were sent, but the typing notice is not a message, so the outbox holds just one
    // entry.
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox.at(0).toObject().value(QStringLiteral("to")).toString(), kAnaId);
    // In the command's raw string \n is two characters, which the page's JavaScript turns into a
    // line break. In this ordinary literal it is already the line break, so the test fails if the
    // two characters are delivered as they are.
    EXPECT_EQ(outbox.at(0).toObject().value(QStringLiteral("body")).toString(),
              QStringLiteral("linha 1\nlinha 2"));
    EXPECT_TRUE(outbox.at(0).toObject().value(QStringLiteral("at")).isDouble());
}

TEST_F(SimulatorPageTest, ReportsTheOwnNumberAndTheSessionEndedFromThePhone)
{
    ASSERT_NO_FATAL_FAILURE(openPairedClientWithPageScript());

    evaluate(*page, QStringLiteral("getMyNumber();"));
    EXPECT_TRUE(waitForLine(QStringLiteral(
        R"({"name":"getMyNumber","result":"{\"result\":\"5511999990000@c.us\"}"})")));

    // The session is ended on the simulator's side, without any command to the page, so the report
    // below can only come from the page noticing it. Its inner result is the bare value false, not
    // the text "false".
    ASSERT_EQ(simulator->post(QStringLiteral("/api/unpair")).status, 200);
    EXPECT_TRUE(
        waitForLine(QStringLiteral(R"({"name":"OnChangeConnect","result":"{\"result\":false}"})")));
}

// How the program reads an answer whose result text is cut: its first 10 characters
// ({"result":) and its last one go, the rest is the record.
QJsonObject cutRecord(const QString &result)
{
    // For example {"result":{"id":"123","valid":false}} loses {"result": at the front, which is 10
    // characters, and the last brace. What is left, {"id":"123","valid":false}, is a complete
    // object and is read as such.
    return jsonObject(result.mid(10).chopped(1).toUtf8());
}

// One row per page command: what to send, the name its report comes under and a check of the
// result text. Several rows share a report name, which works because reportOf() clears the console
// before each command.
struct AnswerCase
{
    const char *name;
    const char *command; // as the program's page command sends it
    const char *report;
    // Gets the result still as text, not decoded, so a check can look at the exact characters as
    // well as at the values.
    std::function<void(const QString &result)> check;
};

// Compares the whole text, so key order and spacing matter, unlike in the checks that compare
// parsed objects. Only the pointer is captured, so the argument must outlive the returned
// function, as a string literal does.
std::function<void(const QString &)> exactly(const char *expected)
{
    return [expected](const QString &result) {
        EXPECT_EQ(result, QString::fromUtf8(expected));
    };
}

TEST_F(SimulatorPageTest, AnswersHaveTheShapeTheProgramReads)
{
    ASSERT_NO_FATAL_FAILURE(openPairedClientWithPageScript());
    simulator->post(
        QStringLiteral("/api/incoming"),
        incoming(QStringLiteral("5511987654321"), QStringLiteral("Ana"), QStringLiteral("oi")));
    // Several rows below count on exactly one chat with one unread message, so Ana's message has
    // to be in the page's store before the first command runs.
    ASSERT_TRUE(waitUntil(
        [this] { return evaluate(*page, QStringLiteral("window.Store.Chat.length")).toInt() == 1; },
        kPageTimeoutMs));

    const std::vector<AnswerCase> cases = {
        {"connected", "window.WAPI.isConnected();", "GetCheckIsConnected",
         exactly(R"({"result":true})")},
        {"battery as text", "window.WAPI.getBatteryLevel();", "getBatteryLevel",
         exactly(R"({"result":"87"})")},
        {"number with an account", R"(window.WAPI.checkNumberStatus("5511987654321@c.us");)",
         "NewCheckIsValidNumber",
         [](const QString &result) {
             EXPECT_EQ(cutRecord(result),
                       jsonObject(R"({"id":"5511987654321@c.us","valid":true})"));
         }},
        {"number that cannot be one", R"(window.WAPI.checkNumberStatus("123");)",
         "NewCheckIsValidNumber",
         [](const QString &result) {
             EXPECT_EQ(cutRecord(result), jsonObject(R"({"id":"123","valid":false})"));
         }},
        {"valid number, the program's own template",
         R"(window.WAPI.isValidNumber("5511987654321@c.us").then(result => SetConsoleMessage("GetCheckIsValidNumber", JSON.stringify(result))).catch(error => SetConsoleMessage("GetCheckIsValidNumber", JSON.stringify(error)));)",
         "GetCheckIsValidNumber", exactly(R"({"result":true,"number":"5511987654321@c.us"})")},
        {"invalid number, the program's own template",
         R"(window.WAPI.isValidNumber("55").then(result => SetConsoleMessage("GetCheckIsValidNumber", JSON.stringify(result))).catch(error => SetConsoleMessage("GetCheckIsValidNumber", JSON.stringify(error)));)",
         "GetCheckIsValidNumber", exactly(R"({"result":false,"number":"55"})")},
        {"contact status", R"(window.WAPI.getStatus("5511987654321@c.us");)", "GetStatusMessage",
         [](const QString &result) {
             EXPECT_EQ(cutRecord(result).value(QStringLiteral("id")).toString(), kAnaId);
             EXPECT_FALSE(cutRecord(result).value(QStringLiteral("status")).toString().isEmpty());
         }},
        {"the account", "window.WAPI.getMe();", "GetMe",
         [](const QString &result) {
             const QJsonObject me = cutRecord(result);
             EXPECT_EQ(me.value(QStringLiteral("me")).toString(), kOwnId);
             // Here the battery level is a JSON number, while getBatteryLevel answers with the
             // text "87". toInt() gives 0 for a string, so the wrong type would fail this check.
             EXPECT_EQ(me.value(QStringLiteral("battery")).toInt(), 87);
             EXPECT_TRUE(me.value(QStringLiteral("plugged")).isBool());
             EXPECT_TRUE(me.value(QStringLiteral("phone")).isObject());
             EXPECT_EQ(me.value(QStringLiteral("status"))
                           .toObject()
                           .value(QStringLiteral("id"))
                           .toString(),
                       kOwnId);
         }},
        {"profile picture",
         R"(window.WAPI.teste("data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=");)",
         "GetProfilePicThumb",
         [](const QString &result) {
             // The program keeps the text without its first 33 and its last 2 characters.
             ASSERT_TRUE(result.startsWith(QStringLiteral(R"({"result":"data:image/png;base64,)")));
             ASSERT_TRUE(result.endsWith(QStringLiteral(R"("})")));
             // The 33 characters are {"result":" with 11 and data:image/png;base64, with 22. The
             // last 2 are the closing quote and brace, so only the base64 text remains to be
             // decoded.
             const QByteArray png = QByteArray::fromBase64(result.mid(33).chopped(2).toLatin1());
             // These are the first four bytes of every PNG file. The hex escape ends after 89
             // because P is not a hex digit. The command was given a GIF, so the check also shows
             // that a PNG comes back.
             EXPECT_TRUE(png.startsWith("\x89PNG"));
         }},
        {"all chats", "window.WAPI.getAllChats();", "getAllChats",
         [](const QString &result) {
             const QJsonArray chats =
                 jsonObject(result.toUtf8()).value(QStringLiteral("result")).toArray();
             ASSERT_EQ(chats.size(), 1);
             EXPECT_EQ(chats.at(0).toObject().value(QStringLiteral("id")).toString(), kAnaId);
         }},
        {"all contacts, own first", "window.WAPI.getAllContacts();", "getAllContacts",
         [](const QString &result) {
             const QJsonArray contacts =
                 jsonObject(result.toUtf8()).value(QStringLiteral("result")).toArray();
             // The account itself and Ana, whose contact came with her message. The own entry has
             // to be first, which the two checks below confirm by position.
             ASSERT_EQ(contacts.size(), 2);
             EXPECT_TRUE(contacts.at(0).toObject().value(QStringLiteral("isMe")).toBool());
             EXPECT_EQ(contacts.at(1).toObject().value(QStringLiteral("pushname")).toString(),
                       QStringLiteral("Ana"));
         }},
        {"unread with own messages, the program's own template",
         R"(window.WAPI.getUnreadMessages(includeMe="True", includeNotifications="True", use_unread_count="True");)",
         "getUnreadMessages",
         [](const QString &result) {
             const QJsonArray chats =
                 jsonObject(result.toUtf8()).value(QStringLiteral("result")).toArray();
             ASSERT_EQ(chats.size(), 1);
             EXPECT_EQ(chats.at(0).toObject().value(QStringLiteral("messages")).toArray().size(),
                       1);
         }},
    };
    for (const AnswerCase &answer : cases) {
        // Adds the row's name to any failure inside the loop; without it, a failed check in a
        // shared helper would not tell which command it belongs to.
        SCOPED_TRACE(answer.name);
        answer.check(reportOf(QString::fromUtf8(answer.command), QString::fromUtf8(answer.report)));
    }
}

TEST_F(SimulatorPageTest, GroupCommandsAnswerWithTheirFollowUpRequests)
{
    ASSERT_NO_FATAL_FAILURE(openPairedClientWithPageScript());

    // The program's templates: each change is followed by a request 3 s later.
    const QString groups =
        reportOf(QStringLiteral(R"(window.WAPI.createGroup("Clientes VIP", "5511987654321@c.us");)"
                                R"(setTimeout(function(){ window.WAPI.getAllGroups(); }, 3000);)"),
                 QStringLiteral("getAllGroups"));
    // The group report lists plain id strings, not chat objects as getAllChats does. The new
    // group's id is known only from this answer, and all the commands below are built with it.
    const QJsonArray ids = jsonObject(groups.toUtf8()).value(QStringLiteral("result")).toArray();
    ASSERT_EQ(ids.size(), 1) << groups.toStdString();
    const QString group = ids.at(0).toString();
    EXPECT_TRUE(group.endsWith(QStringLiteral("@g.us")));

    // arg() replaces both occurrences of %1, so the change and its follow-up name the same group.
    // reportOf() waits for the report of the follow-up request, well within its time limit despite
    // the 3 s delay.
    const QString members = reportOf(
        QStringLiteral(
            R"(window.WAPI.addParticipant("%1", "5521912345678@c.us");)"
            R"(setTimeout(function(){ window.WAPI.getGroupParticipantIDs("%1"); }, 3000);)")
            .arg(group),
        QStringLiteral("GetAllGroupContacts"));
    // The members come as one text joined by commas, not as an array, and in a fixed order: the
    // own account, then Ana from the creation, then Bruno who was added.
    EXPECT_EQ(jsonObject(members.toUtf8()).value(QStringLiteral("result")).toString(),
              QStringLiteral("%1,%2,%3").arg(kOwnId, kAnaId, kBrunoId));

    const QString admins = reportOf(
        QStringLiteral(R"(window.WAPI.promoteParticipant("%1", "5511987654321@c.us");)"
                       R"(setTimeout(function(){ window.WAPI.getGroupAdmins("%1"); }, 3000);)")
            .arg(group),
        QStringLiteral("getAllGroupAdmins"));
    // The administrators come as a real array, and array comparison respects the order. The own
    // account is there without having been promoted, and Bruno must be absent.
    EXPECT_EQ(jsonObject(admins.toUtf8()).value(QStringLiteral("result")).toArray(),
              (QJsonArray{kOwnId, kAnaId}));

    const QString link =
        reportOf(QStringLiteral(R"(window.WAPI.getGroupInviteLink("%1");)").arg(group),
                 QStringLiteral("GetGroupInviteLink"));
    EXPECT_TRUE(jsonObject(link.toUtf8())
                    .value(QStringLiteral("result"))
                    .toString()
                    .startsWith(simulator->url(QStringLiteral("/invite/")).toString()));
}

// ---- the customer's phone ----------------------------------------------------------------------

TEST_F(SimulatorPageTest, PhoneSendsAsTheCustomerAndShowsRepliesWithBreaksAndBoldButNoMarkup)
{
    startSimulator();
    // The pairing happens without the web client being open: in this test the page loads the
    // customer's phone instead, and it can only write once the composer is shown.
    pair();
    page->load(simulator->url(QStringLiteral("/phone?number=5511987654321&name=Ana")));
    ASSERT_TRUE(waitUntil(
        [this] {
            // The comparison with false is strict, so only an element that exists and is visible
            // gives true. While the element is still missing, the script fails, the value reads as
            // false and the wait goes on.
            return evaluate(*page,
                            QStringLiteral("document.getElementById('composer').hidden === false"))
                .toBool();
        },
        kPageTimeoutMs));

    // requestSubmit() fires the form's submit event as a click on the button would. submit() would
    // skip that event, and with it any handler the page has on it.
    evaluate(*page, QStringLiteral("document.getElementById('text').value = 'oi';"
                                   "document.getElementById('composer').requestSubmit(); true"));
    ASSERT_TRUE(waitUntil(
        [this] {
            const QJsonArray chats = simulator->get(QStringLiteral("/api/state"))
                                         .json()
                                         .object()
                                         .value(QStringLiteral("chats"))
                                         .toArray();
            // The name was given only in the address of the phone page, so finding "Ana" in the
            // simulator's state shows that the page passed it on together with the message.
            return chats.size() == 1 &&
                   chats.at(0).toObject().value(QStringLiteral("name")).toString() ==
                       QStringLiteral("Ana");
        },
        kPageTimeoutMs));

    // The reply combines the three things the phone treats differently: asterisks for bold, a line
    // break and HTML tags that must appear as plain text.
    const QByteArray reply =
        QJsonDocument(
            QJsonObject{{QStringLiteral("to"), kAnaId},
                        {QStringLiteral("body"), QStringLiteral("Olá *Ana*\n<b>1</b> - saldo")}})
            .toJson(QJsonDocument::Compact);
    ASSERT_EQ(simulator->post(QStringLiteral("/page/send"), reply).status, 200);
    // Gives the HTML of the last message on the shop's side, or "" as long as there is none, so
    // the wait below can simply poll it.
    const QString lastBody = QStringLiteral(
        "(function(){ var b = document.querySelectorAll('#messages .message.shop .body');"
        " return b.length ? b[b.length - 1].innerHTML : ''; })()");
    ASSERT_TRUE(
        waitUntil([&] { return !evaluate(*page, lastBody).toString().isEmpty(); }, kPageTimeoutMs));
    // innerHTML shows what became of each part: *Ana* is a strong element, the line break is <br>,
    // and the typed <b> appears with &lt; and &gt;, so it was inserted as text and not as an
    // element.
    EXPECT_EQ(evaluate(*page, lastBody).toString(),
              QStringLiteral("Olá <strong>Ana</strong><br>&lt;b&gt;1&lt;/b&gt; - saldo"));
}

// ---- the signature -----------------------------------------------------------------------------

// Checks a detached signature exactly as the program does: raw 32-byte Ed25519 key, OpenSSL EVP.
bool verifiesWithOpenSsl(const QByteArray &rawPublicKey, const QByteArray &bytes,
                         const QByteArray &signature)
{
    // The raw key has no header that names its type, so the type is passed separately. OpenSSL
    // returns null for a key of the wrong length, which the next check turns into "does not
    // verify".
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(
            EVP_PKEY_ED25519, nullptr,
            reinterpret_cast<const unsigned char *>(rawPublicKey.constData()),
            static_cast<size_t>(rawPublicKey.size())),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    // The digest has to stay null for Ed25519, which does its own hashing; naming one makes the
    // call fail.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Ed25519 takes the message in a single call, not in pieces. The result is 1 only for a valid
    // signature; 0 and negative values both mean no, so the comparison with 1 matters.
    return EVP_DigestVerify(context.get(),
                            reinterpret_cast<const unsigned char *>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char *>(bytes.constData()),
                            static_cast<size_t>(bytes.size())) == 1;
}

TEST(PageScriptSignatureTest, ServedScriptVerifiesWithTheServedPublicKeyAndNotWhenChanged)
{
    SimulatorProcess simulator;
    const QByteArray script = simulator.get(QStringLiteral("/js.abr")).body;
    const QByteArray signature =
        QByteArray::fromBase64(simulator.get(QStringLiteral("/js.abr.sig")).body);
    const QByteArray publicKey =
        QByteArray::fromBase64(jsonObject(simulator.get(QStringLiteral("/api/pubkey")).body)
                                   .value(QStringLiteral("publicKey"))
                                   .toString()
                                   .toLatin1());

    // The signature covers bytes, so the script must be served exactly as it is on disk. A changed
    // line ending or encoding would already be enough to break it.
    EXPECT_EQ(script, readWholeFile(sourceFilePath(QStringLiteral("pagescript/js.abr"))));
    ASSERT_EQ(publicKey.size(), 32);
    EXPECT_TRUE(verifiesWithOpenSsl(publicKey, script, signature));
    QByteArray changed = script;
    // XOR with 1 flips the lowest bit of the middle byte, so that byte is certain to differ while
    // the length stays the same. One bit has to be enough for the check to refuse the script.
    changed[changed.size() / 2] = changed.at(changed.size() / 2) ^ 1;
    EXPECT_FALSE(verifiesWithOpenSsl(publicKey, changed, signature));
}

TEST(PageScriptSignatureTest, ShopSigningToolAndSimulatorAgreeOnKeyAndSignature)
{
    QTemporaryDir dir;
    const QString keyPath = dir.filePath(QStringLiteral("shop.pem"));
    const QString scriptPath = dir.filePath(QStringLiteral("js.abr"));
    // The signing runs on a copy, because the .sig file is written next to the script. This keeps
    // the source directory unchanged, and the key vanishes with the temporary directory.
    writeWholeFile(scriptPath, readWholeFile(sourceFilePath(QStringLiteral("pagescript/js.abr"))));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                   QStringLiteral("ed25519"), QStringLiteral("-out"), keyPath});
    ASSERT_TRUE(openssl.waitForFinished(kPageTimeoutMs) && openssl.exitCode() == 0);

    QProcess sign;
    sign.start(QStringLiteral("bash"),
               {sourceFilePath(QStringLiteral("pagescript/sign.sh")), keyPath, scriptPath});
    ASSERT_TRUE(sign.waitForFinished(kPageTimeoutMs));
    ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().toStdString();
    // The signing script prints the public key in base64 on its standard output. All of that
    // output is taken as the key, so any further line printed there would break the checks below.
    const QByteArray printedKey = sign.readAllStandardOutput().trimmed();
    const QByteArray signature =
        QByteArray::fromBase64(readWholeFile(scriptPath + QStringLiteral(".sig")));

    // The key and signature from the tool are checked with OpenSSL before the simulator comes in,
    // so a failure here points to the signing script and not to the server.
    EXPECT_TRUE(verifiesWithOpenSsl(QByteArray::fromBase64(printedKey), readWholeFile(scriptPath),
                                    signature));

    // The simulator is started with the same private key file. From it alone it has to arrive at
    // the public key the tool printed, here compared as base64 text.
    SimulatorProcess simulator({QStringLiteral("--key"), keyPath});
    EXPECT_EQ(jsonObject(simulator.get(QStringLiteral("/api/pubkey")).body)
                  .value(QStringLiteral("publicKey"))
                  .toString()
                  .toLatin1(),
              printedKey);
    // Ed25519 signatures are deterministic: the same key signs the same bytes identically.
    EXPECT_EQ(QByteArray::fromBase64(simulator.get(QStringLiteral("/js.abr.sig")).body), signature);
}

} // namespace
