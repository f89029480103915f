#include "browser/pagecommands.h"
#include "tests/support/testfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace std::string_literals;

namespace {

// The first 13 characters are the bare number; the SendContact row takes them with left(13), so a
// number of another length would need that row changed as well.
const QString kPhone = QStringLiteral("5511987654321@c.us");

// Stands in for the page script: every page function the commands call records its name and
// arguments; at the end the calls are printed as one JSON array. setTimeout runs at once so
// that the follow-up requests show up too.
const char kPageStub[] = R"js(
var calls = [];
var record = (name) => (...args) => { calls.push([name, ...args]); return Promise.resolve(true); };
var window = { WAPI: new Proxy({}, { get: (target, name) => record(name) }) };
var WAPI = window.WAPI;
var Store = { WapQuery: { sendChatstateComposing: record("sendChatstateComposing") } };
var getMyNumber = record("getMyNumber");
var startMonitor = record("startMonitor");
var stopMonitor = record("stopMonitor");
var SetConsoleMessage = record("SetConsoleMessage");
var setTimeout = (callback) => callback();
var localStorage = { clear: record("localStorage.clear") };
var location = { reload: record("location.reload") };
var document = { getElementsByTagName: (tag) => [{ toDataURL: (type) => "data:" + type + ";base64,QR" }] };
var output = process.stdout;
var console = { log: record("console.log") };
process.on("exit", () => output.write(JSON.stringify(calls)));
)js";

// The result of one Node.js process. A run that could not start, timed out or crashed keeps
// exitCode at -1, so callers need to compare with 0 and nothing else.
struct NodeRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs Node.js on one script file; a missing Node.js fails the test with the reason.
NodeRun runNode(const QStringList &arguments)
{
    // findExecutable searches the PATH and gives an empty string when there is no match.
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    NodeRun run;
    if (node.isEmpty()) {
        // ADD_FAILURE marks the test as failed but does not leave the function, so the default run
        // is returned and its -1 makes the caller stop as well.
        ADD_FAILURE() << "Node.js is not installed (scripts/deps.sh installs it)";
        return run;
    }
    QProcess process;
    process.start(node, arguments);
    // The limit is 30 seconds. A process that failed to start also ends up here, since
    // waitForFinished returns false for it too. On return the QProcess destructor kills a process
    // that is still running.
    if (!process.waitForFinished(30000)) {
        ADD_FAILURE() << "node did not finish";
        return run;
    }
    // exitCode() has a meaning only after a normal exit; a crash is mapped to -1 so that it cannot
    // pass as 0.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Writes a command to a script file and hands it to Node.js. Each runner owns one temporary
// directory, and its two files are overwritten by the next call, so one runner can check several
// commands one after the other.
class PageScriptRunner
{
public:
    // Whether the command alone is valid JavaScript.
    bool parses(const QString &command)
    {
        // With --check Node.js parses the file without running it, so page names such as WAPI may
        // be undefined here. The stub is left out on purpose: a syntax error can then come from
        // the command alone.
        const QString path = write(QStringLiteral("command.js"), command);
        const NodeRun run = runNode({QStringLiteral("--check"), path});
        if (run.exitCode != 0)
            ADD_FAILURE() << run.err.toStdString();
        return run.exitCode == 0;
    }

    // The page calls that the command makes, or an empty array when it failed.
    QJsonArray calls(const QString &command)
    {
        // The stub has to come first because the command uses its globals as soon as it runs. The
        // raw string ends with a line break, so the command starts on a line of its own.
        const QString path =
            write(QStringLiteral("page.js"), QString::fromUtf8(kPageStub) + command);
        const NodeRun run = runNode({path});
        // A script that throws part of the way may still have printed the calls made before it, so
        // the exit code decides before the output is looked at.
        if (run.exitCode != 0) {
            ADD_FAILURE() << run.err.toStdString();
            return {};
        }
        // Output that is not a JSON array gives an empty array here, which then differs from the
        // calls a test expects.
        return QJsonDocument::fromJson(run.out).array();
    }

private:
    // Writes UTF-8, the encoding in which Node.js reads script files, so accents and emoji reach
    // the script unchanged.
    QString write(const QString &name, const QString &text)
    {
        const QString path = m_dir.filePath(name);
        writeWholeFile(path, text.toUtf8());
        return path;
    }

    // Deletes the directory and the script files in it when the runner is destroyed.
    QTemporaryDir m_dir;
};

// Parses the expected calls of a table row.
QJsonArray jsonArray(const char *json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    // Without this check a typing error in a row's JSON would become an empty array, and that
    // would equal the result of a command that failed to run.
    EXPECT_TRUE(document.isArray()) << json;
    return document.array();
}

// Looks for the four characters that JavaScript treats as line ends: LF, CR, U+2028 and U+2029.
// The syntax check does not cover them all, because engines following ES2019 accept the last two
// raw inside a quoted string.
bool holdsLineTerminator(const QString &command)
{
    for (const QChar c : command) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.unicode() == 0x2028 ||
            c.unicode() == 0x2029)
            return true;
    }
    return false;
}

// --- Every operation: the page functions it calls, with which values -----------------------

struct OperationCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    // A callable instead of a finished string, so the command is built inside the running test and
    // not while the table is being registered.
    std::function<QString()> command;
    // A JSON array with one inner array per call, in call order: the function name, then its
    // arguments. Types count, so [["startMonitor",3]] does not match a call that passes "3".
    const char *expectedCalls;
};

// GoogleTest finds this overload by argument type and prints the row's name; otherwise a failure
// would show the raw bytes of the struct.
void PrintTo(const OperationCase &row, std::ostream *out)
{
    *out << row.name;
}

class OperationTest : public ::testing::TestWithParam<OperationCase>
{
protected:
    PageScriptRunner page;
};

TEST_P(OperationTest, CallsThePageFunctionsWithTheGivenValues)
{
    const QString command = GetParam().command();
    // "<#" opens a placeholder, so finding it in the command means that a value was not filled in.
    // This can be asked here because no row of this table passes a value containing it.
    EXPECT_FALSE(command.contains(QStringLiteral("<#"))) << command.toStdString();
    // Fatal, because running a command that does not parse would only add a second, less clear
    // failure.
    ASSERT_TRUE(page.parses(command));
    // The arrays are compared element by element, so a missing call, an extra one or a changed
    // order fails the row.
    EXPECT_EQ(page.calls(command), jsonArray(GetParam().expectedCalls));
}

using namespace PageCommands;

const QString kGroup = QStringLiteral("120363-1600@g.us");
const QString kMember = QStringLiteral("5511911112222@c.us");

// Every sending row expects sendChatstateComposing before the message itself, and rows that change
// a group expect the change before the request that lists the result. The blank in front of the
// number in the ReadMessages row has to be gone in the recorded call. The lambda at the end turns
// the row's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    AllOperations, OperationTest,
    ::testing::Values(
        OperationCase{"Send", [] { return Send(kPhone, QStringLiteral("Olá")); },
                      R"([["sendChatstateComposing","5511987654321@c.us"],
                          ["sendMessageToID","5511987654321@c.us","Olá"]])"},
        OperationCase{"SendBase64",
                      [] {
                          // The Base64 text is broken once by CR LF and once by a lone LF; both
                          // must vanish, so the three pieces arrive as QUJDREVGR0g=. Of the
                          // Windows path only loja.png is expected.
                          return SendBase64(QStringLiteral("QUJD\r\nREVG\nR0g="), kPhone,
                                            QStringLiteral("C:\\fotos\\loja.png"),
                                            QStringLiteral("Nossa loja"));
                      },
                      R"([["sendChatstateComposing","5511987654321@c.us"],
                          ["sendImage","QUJDREVGR0g=","5511987654321@c.us","loja.png",
                           "Nossa loja"]])"},
        OperationCase{
            "SendContact",
            [] { return SendContact(kMember, kPhone.left(13), QStringLiteral("Loja \"Centro\"")); },
            R"([["sendChatstateComposing","5511987654321"],
                          ["sendVCard","5511911112222@c.us",
                           "BEGIN:VCARD\nVERSION:3.0\nN:;0;;;\nFN:Loja \"Centro\"\nTEL;type=CELL;waid=5511987654321:5511987654321\nEND:VCARD"]])"},
        OperationCase{"SendLinkPreview",
                      [] {
                          return SendLinkPreview(kPhone, QStringLiteral("https://loja.example/"),
                                                 QStringLiteral("Veja"));
                      },
                      R"([["sendChatstateComposing","5511987654321@c.us"],
                          ["sendLinkWithAutoPreview","5511987654321@c.us",
                           "https://loja.example/","Veja"]])"},
        OperationCase{"SendLocation",
                      [] {
                          // The coordinates are given as text and must arrive as JSON strings, not
                          // as numbers.
                          return SendLocation(kPhone, QStringLiteral("-23.55"),
                                              QStringLiteral("-46.63"), QStringLiteral("Aqui"));
                      },
                      R"([["sendChatstateComposing","5511987654321@c.us"],
                          ["sendLocation","5511987654321@c.us","-23.55","-46.63","Aqui"]])"},
        OperationCase{"ReadMessages", [] { return ReadMessages(QStringLiteral(" ") + kPhone); },
                      R"([["sendSeen","5511987654321@c.us"]])"},
        OperationCase{"DeleteMessages", [] { return DeleteMessages(kPhone); },
                      R"([["deleteConversation","5511987654321@c.us"]])"},
        OperationCase{
            "ReadMessagesAndDelete",
            [] {
                // This operation returns its scripts as a list. Joining them with a semicolon
                // makes one script that runs them in list order, and the two blanks after the
                // number must be trimmed from both.
                return ReadMessagesAndDelete(kPhone + QStringLiteral("  ")).join(QLatin1Char(';'));
            },
            R"([["sendSeen","5511987654321@c.us"],
                          ["deleteConversation","5511987654321@c.us"]])"},
        OperationCase{"GetUnreadMessages", [] { return GetUnreadMessages(); },
                      R"([["getUnreadMessages","True","True","True"]])"},
        OperationCase{"GetAllChats", [] { return GetAllChats(); }, R"([["getAllChats"]])"},
        OperationCase{"GetAllContacts", [] { return GetAllContacts(); }, R"([["getAllContacts"]])"},
        OperationCase{"GetAllGroups", [] { return GetAllGroups(); }, R"([["getAllGroups"]])"},
        OperationCase{"GetMyNumber", [] { return GetMyNumber(); }, R"([["getMyNumber"]])"},
        OperationCase{"GetBatteryLevel", [] { return GetBatteryLevel(); },
                      R"([["getBatteryLevel"]])"},
        OperationCase{"ISLoggedin", [] { return ISLoggedin(); }, R"([["isLoggedIn"]])"},
        OperationCase{"CheckIsConnected", [] { return CheckIsConnected(); },
                      R"([["isConnected"]])"},
        OperationCase{"CheckDelivered", [] { return CheckDelivered(); }, R"([["getDelivered"]])"},
        OperationCase{"CheckIsValidNumber", [] { return CheckIsValidNumber(kPhone); },
                      R"([["isValidNumber","5511987654321@c.us"],
                          ["SetConsoleMessage","GetCheckIsValidNumber","true"]])"},
        OperationCase{"NewCheckIsValidNumber", [] { return NewCheckIsValidNumber(kPhone); },
                      R"([["checkNumberStatus","5511987654321@c.us"]])"},
        OperationCase{"GetProfilePicThumbURL",
                      [] { return GetProfilePicThumbURL(QStringLiteral("https://pps.example/a")); },
                      R"([["teste","https://pps.example/a"]])"},
        OperationCase{"fGetMe", [] { return fGetMe(); }, R"([["getMe"]])"},
        OperationCase{"getStatus", [] { return getStatus(kPhone); },
                      R"([["getStatus","5511987654321@c.us"]])"},
        OperationCase{"CleanChat", [] { return CleanChat(kPhone); },
                      R"([["clearChat","5511987654321@c.us"]])"},
        OperationCase{"setNewName", [] { return setNewName(QStringLiteral("Loja")); },
                      R"([["setMyName","Loja"]])"},
        OperationCase{"setNewStatus", [] { return setNewStatus(QStringLiteral("Aberto")); },
                      R"([["setMyStatus","Aberto"]])"},
        OperationCase{"Logout", [] { return Logout(); },
                      R"([["localStorage.clear"],["location.reload"]])"},
        OperationCase{"CreateGroup",
                      [] { return CreateGroup(QStringLiteral("Clientes"), kMember); },
                      R"([["createGroup","Clientes","5511911112222@c.us"],["getAllGroups"]])"},
        OperationCase{"GroupAddParticipant", [] { return GroupAddParticipant(kGroup, kMember); },
                      R"([["addParticipant","120363-1600@g.us","5511911112222@c.us"],
                          ["getGroupParticipantIDs","120363-1600@g.us"]])"},
        OperationCase{"GroupRemoveParticipant",
                      [] { return GroupRemoveParticipant(kGroup, kMember); },
                      R"([["removeParticipant","120363-1600@g.us","5511911112222@c.us"],
                          ["getGroupParticipantIDs","120363-1600@g.us"]])"},
        OperationCase{"GroupPromoteParticipant",
                      [] { return GroupPromoteParticipant(kGroup, kMember); },
                      R"([["promoteParticipant","120363-1600@g.us","5511911112222@c.us"],
                          ["getGroupAdmins","120363-1600@g.us"]])"},
        OperationCase{"GroupDemoteParticipant",
                      [] { return GroupDemoteParticipant(kGroup, kMember); },
                      R"([["demoteParticipant","120363-1600@g.us","5511911112222@c.us"],
                          ["getGroupAdmins","120363-1600@g.us"]])"},
        OperationCase{"GroupLeave", [] { return GroupLeave(kGroup); },
                      R"([["leaveGroup","120363-1600@g.us"]])"},
        OperationCase{"GroupDelete", [] { return GroupDelete(kGroup); },
                      R"([["deleteConversation","120363-1600@g.us"],["getAllGroups"]])"},
        OperationCase{"GroupJoinViaLink",
                      [] { return GroupJoinViaLink(QStringLiteral("https://chat.example/AbC")); },
                      R"([["joinGroupViaLink","https://chat.example/AbC"],["getAllGroups"]])"},
        OperationCase{"listGroupAdmins", [] { return listGroupAdmins(kGroup); },
                      R"([["getGroupAdmins","120363-1600@g.us"]])"},
        OperationCase{"listGroupContacts", [] { return listGroupContacts(kGroup); },
                      R"([["getGroupParticipantIDs","120363-1600@g.us"]])"},
        OperationCase{"getGroupInviteLink", [] { return getGroupInviteLink(kGroup); },
                      R"([["getGroupInviteLink","120363-1600@g.us"]])"},
        OperationCase{"revokeGroupInviteLink", [] { return revokeGroupInviteLink(kGroup); },
                      R"([["revokeGroupInviteLink","120363-1600@g.us"]])"},
        OperationCase{"StartMonitor", [] { return StartMonitor(3); }, R"([["startMonitor",3]])"},
        OperationCase{"StopMonitor", [] { return StopMonitor(); }, R"([["stopMonitor"]])"},
        OperationCase{"QRCodeWeb_Start", [] { return QRCodeWeb_Start(); },
                      R"([["console.log",
                           "{\"name\":\"getQrCodeWEB\",\"result\":{\"AQrCode\":\"data:image/png;base64,QR\"}}"]])"},
        OperationCase{"QRCodeForm_Start", [] { return QRCodeForm_Start(); },
                      R"([["console.log",
                           "{\"name\":\"getQrCode\",\"result\":{\"AQrCode\":\"data:image/png;base64,QR\"}}"]])"}),
    [](const ::testing::TestParamInfo<OperationCase> &info) { return info.param.name; });

// --- Hostile message texts: the string cannot be ended, and the chat gets what was meant ---

struct HostileTextCase
{
    const char *name;
    // A std::u16string keeps its length, so a row can hold NUL characters and lone control
    // characters.
    std::u16string text;
    // What the page receives as the message text.
    std::u16string delivered;
};

// Prints the name alone, which keeps control characters and the text of ten thousand characters
// out of the test output.
void PrintTo(const HostileTextCase &row, std::ostream *out)
{
    *out << row.name;
}

// Converts by length and not up to the first NUL, so a NUL inside the text is kept.
QString fromU16(const std::u16string &text)
{
    return QString::fromStdU16String(text);
}

class HostileTextTest : public ::testing::TestWithParam<HostileTextCase>
{
protected:
    PageScriptRunner page;
};

TEST_P(HostileTextTest, StaysInsideTheStringAndArrivesAsMeant)
{
    const QString command = Send(kPhone, fromU16(GetParam().text));
    EXPECT_FALSE(holdsLineTerminator(command));
    ASSERT_TRUE(page.parses(command));

    const QJsonArray expected{
        QJsonArray{QStringLiteral("sendChatstateComposing"), kPhone},
        QJsonArray{QStringLiteral("sendMessageToID"), kPhone, fromU16(GetParam().delivered)}};
    EXPECT_EQ(page.calls(command), expected);
    EXPECT_EQ(TextAsDelivered(fromU16(GetParam().text)), fromU16(GetParam().delivered));
}

// Builds 10000 characters that mix quotes, backslashes and U+2028 with plain letters.
std::u16string longText()
{
    std::u16string text;
    // The unit has 6 characters, so the loop stops after 1667 rounds with 10002 of them.
    while (text.size() < 10000)
        text += u"a\"b\\c\u2028";
    // Cuts the last two characters. 1666 whole units make 9996, and the four left are a, quote, b,
    // backslash, so the text ends in a backslash right before the closing quote of the script
    // string.
    return text.substr(0, 10000);
}

// In a message CR LF and the two characters backslash and n become a line break, a lone CR or LF
// disappears, and other backslashes stay as text. In BackslashBeforeLineBreakSequence the text is
// a, two backslashes, n, b: the first backslash is kept and the second forms the break. The suffix
// s keeps characters after a NUL, which a plain pointer would lose, and the literal is split after
// \x01 because the hex escape would otherwise take the following c as a digit.
INSTANTIATE_TEST_SUITE_P(
    Rows, HostileTextTest,
    ::testing::Values(
        HostileTextCase{"CrLfBecomesALineBreak", u"linha 1\r\nlinha 2", u"linha 1\nlinha 2"},
        HostileTextCase{"LoneLineFeedIsRemoved", u"linha 1\nlinha 2", u"linha 1linha 2"},
        HostileTextCase{"LoneCarriageReturnIsRemoved", u"a\rb", u"ab"},
        HostileTextCase{"BackslashNIsALineBreak", u"Saldo:\\n*10 pontos*", u"Saldo:\n*10 pontos*"},
        HostileTextCase{"DoubleQuotes", u"diga \"oi\"", u"diga \"oi\""},
        HostileTextCase{"TrailingBackslash", u"C:\\pasta\\", u"C:\\pasta\\"},
        HostileTextCase{"TrailingBackslashBeforeBlanks", u"fim\\ \t ", u"fim\\"},
        HostileTextCase{"EscapedQuoteAttempt", u"\\\"); alert(1);//", u"\\\"); alert(1);//"},
        HostileTextCase{"QuoteBreakout", u"\"); alert(1);//", u"\"); alert(1);//"},
        HostileTextCase{"BackslashesBeforeQuote", u"a\\\\\"b", u"a\\\\\"b"},
        HostileTextCase{"BackslashBeforeLineBreakSequence", u"a\\\\nb", u"a\\\nb"},
        HostileTextCase{"BackslashBeforeCrLf", u"x\\\r\ny", u"x\\\ny"},
        HostileTextCase{"BackslashBeforeLoneLineFeed", u"x\\\n\"y", u"x\\\"y"},
        HostileTextCase{"UnicodeEscapeStaysText", u"\\u0041\\x41", u"\\u0041\\x41"},
        HostileTextCase{"ScriptTags", u"</script><script>alert(1)</script>",
                        u"</script><script>alert(1)</script>"},
        HostileTextCase{"TemplateLiteral", u"`${alert(1)}`", u"`${alert(1)}`"},
        HostileTextCase{"LineSeparator", u"a\u2028b", u"a\u2028b"},
        HostileTextCase{"ParagraphSeparator", u"a\u2029\"); alert(1);//",
                        u"a\u2029\"); alert(1);//"},
        HostileTextCase{"NulAndControlCharactersInside",
                        u"a\0b\x01"
                        u"c\x1b[0m\td\x7f"s,
                        u"a\0b\x01"
                        u"c\x1b[0m\td\x7f"s},
        HostileTextCase{"ControlCharactersAtTheEndsAreTrimmed", u"\0\x01 oi \x1f\0"s, u"oi"},
        HostileTextCase{"Emoji", u"Olá 👍🏽 ❤️", u"Olá 👍🏽 ❤️"},
        HostileTextCase{"PlaceholderInTheText", u"<#MSG_PHONE#> <#msg_corpo#>",
                        u"<#MSG_PHONE#> <#msg_corpo#>"},
        HostileTextCase{"TenThousandCharacters", longText(), longText()}),
    [](const ::testing::TestParamInfo<HostileTextCase> &info) { return info.param.name; });

// --- Other values: kept exactly (after trimming), whatever they hold -----------------------

class HostileValueTest : public ::testing::TestWithParam<HostileTextCase>
{
protected:
    PageScriptRunner page;
};

// Takes the same kind of row as the message test but sends it through setNewStatus, where line
// breaks are kept instead of converted or removed.
TEST_P(HostileValueTest, StaysInsideTheStringAndArrivesUnchanged)
{
    const QString command = setNewStatus(fromU16(GetParam().text));
    // The value may hold line breaks; the command may not, so they have to be written as escapes.
    EXPECT_FALSE(holdsLineTerminator(command));
    ASSERT_TRUE(page.parses(command));
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_EQ(page.calls(command), (QJsonArray{QJsonArray{QStringLiteral("setMyStatus"),
                                                          fromU16(GetParam().delivered)}}));
}

// The LineBreaksInside row shows the difference from a message: a, CR LF, b, LF, c, CR, d arrives
// whole here, while the message rules would leave a, LF, bcd. In BlanksAndControlsTrimmed a blank,
// a tab, \x01 and the final NUL go, but the blank between x and y stays.
INSTANTIATE_TEST_SUITE_P(
    Rows, HostileValueTest,
    ::testing::Values(HostileTextCase{"QuoteBreakout", u"\"); alert(1);//", u"\"); alert(1);//"},
                      HostileTextCase{"TrailingBackslash", u"C:\\pasta\\", u"C:\\pasta\\"},
                      // Only message texts turn backslash-n into a line break.
                      HostileTextCase{"BackslashNStaysText", u"a\\nb", u"a\\nb"},
                      HostileTextCase{"LineBreaksInside", u"a\r\nb\nc\rd", u"a\r\nb\nc\rd"},
                      HostileTextCase{"LineSeparators", u"a\u2028b\u2029c", u"a\u2028b\u2029c"},
                      HostileTextCase{"BlanksAndControlsTrimmed", u" \t\x01x y\0"s, u"x y"},
                      HostileTextCase{"TenThousandCharacters", longText(), longText()}),
    [](const ::testing::TestParamInfo<HostileTextCase> &info) { return info.param.name; });

// --- The preparation steps themselves ---------------------------------------------------------

struct PreparationCase
{
    // Read up to the first NUL, so a row of this table cannot contain one.
    const char16_t *input;
    // The text as it stands in the script source, with its escapes still written out and not yet
    // read by JavaScript.
    const char16_t *prepared;
};

// These rows have no name, so the input identifies them; the tests themselves are numbered by
// GoogleTest.
void PrintTo(const PreparationCase &row, std::ostream *out)
{
    *out << QString::fromUtf16(row.input).toStdString();
}

class CaractersWebTest : public ::testing::TestWithParam<PreparationCase>
{
};

// Compares the prepared text directly, without Node.js, so a wrong step shows as a wrong string
// and not as a changed page call.
TEST_P(CaractersWebTest, PreparesTheTextInTheSixSteps)
{
    EXPECT_EQ(CaractersWeb(QString::fromUtf16(GetParam().input)),
              QString::fromUtf16(GetParam().prepared));
}

// The row with blanks around x fixes the order of steps: CR LF is turned into backslash and n
// before trimming, so the result is x, a blank, backslash, n. Trimming first would leave x alone.
// A capital N after a backslash makes no line break, so that backslash is doubled.
INSTANTIATE_TEST_SUITE_P(
    Rows, CaractersWebTest,
    ::testing::Values(PreparationCase{u"a\r\nb", u"a\\nb"}, PreparationCase{u"a\nb\rc", u"abc"},
                      PreparationCase{u"a\\b", u"a\\\\b"}, PreparationCase{u"a\\nb", u"a\\nb"},
                      PreparationCase{u"a\\Nb", u"a\\\\Nb"},
                      PreparationCase{u"\"x\"", u"\\\"x\\\""}, PreparationCase{u"x\\", u"x\\\\"},
                      PreparationCase{u" \t x \r\n", u"x \\n"},
                      PreparationCase{u"a\u2028b", u"a\\u2028b"}));

// The input ends in a backslash followed by a blank and a tab. Trimming uncovers the backslash,
// which is then doubled so that it cannot escape the closing quote. Backslashes have to be handled
// before quotes, or the ones added for the quotes would be doubled too.
TEST(PrepareValueTest, TrimsThenEscapesBackslashesAndQuotes)
{
    EXPECT_EQ(PrepareValue(QStringLiteral("  a\\n\"b\"\\ \t")),
              QStringLiteral("a\\\\n\\\"b\\\"\\\\"));
}

// --- Placeholders ------------------------------------------------------------------------------

TEST(AlterVarTest, ReplacesEveryOccurrenceWithoutRegardToCase)
{
    const QString script =
        QStringLiteral("f(\"<#msg_phone#>\", \"<#Msg_Phone#>\", \"<#MSG_PHONE#>\")");
    const QString expected = QStringLiteral("f(\"55\", \"55\", \"55\")");
    // The name comes without angle brackets, and they are added before the search; otherwise they
    // would be left around each 55.
    EXPECT_EQ(FrmConsole_JS_AlterVar(script, QStringLiteral("#MSG_PHONE#"), QStringLiteral("55")),
              expected);
    // The complete name must give the same result, so no second pair of brackets is added.
    EXPECT_EQ(FrmConsole_JS_AlterVar(script, QStringLiteral("<#MSG_PHONE#>"), QStringLiteral("55")),
              expected);
}

TEST(AlterVarTest, AddsOnlyTheMissingMarker)
{
    // Only the first of the three pieces is a complete placeholder; the other two lack one bracket
    // and must survive both calls.
    const QString script = QStringLiteral("<#A#> <#A# #A#>");
    // The opening bracket is there and the closing one is added, so the search is for <#A#> and
    // not for the shorter <#A#, which would also match the second piece.
    EXPECT_EQ(FrmConsole_JS_AlterVar(script, QStringLiteral("<#A#"), QStringLiteral("x")),
              QStringLiteral("x <#A# #A#>"));
    // The same from the other side: without the added opening bracket the third piece would match
    // as well.
    EXPECT_EQ(FrmConsole_JS_AlterVar(script, QStringLiteral("#A#>"), QStringLiteral("x")),
              QStringLiteral("x <#A# #A#>"));
}

// Placeholders are filled in one pass over the template: no value is searched again, so a
// value naming a placeholder arrives as written.
TEST(SubstitutionTest, AValueIsNeverSearchedForPlaceholders)
{
    const QString command =
        SendContact(QStringLiteral("<#msg_phone#>"), QStringLiteral("5511"), QStringLiteral("A"));
    EXPECT_TRUE(command.contains(QStringLiteral("sendVCard(\"<#msg_phone#>\",")))
        << command.toStdString();
    EXPECT_TRUE(Send(QStringLiteral("55"), QStringLiteral("<#MSG_PHONE#>"))
                    .endsWith(QStringLiteral("sendMessageToID(\"55\",\"<#MSG_PHONE#>\")")));
    // One occurrence is the group name as written. None would mean that the name had been
    // searched, and two that the template's own placeholder had stayed unfilled.
    EXPECT_EQ(CreateGroup(QStringLiteral("<#PARTICIPANT_NUMBER#>"), QStringLiteral("55"))
                  .count(QStringLiteral("<#PARTICIPANT_NUMBER#>")),
              1);
}

// A name with line breaks must not add fields (another phone) to the card.
TEST(SendContactTest, ACardFieldStaysOnItsLine)
{
    PageScriptRunner page;
    // The number holds a lone LF, the name a CR LF and a U+2028, so both values try to start new
    // lines in the card.
    const QString command =
        SendContact(kMember, QStringLiteral("5511987654321\nX:1"),
                    QString::fromUtf16(u"Ana\r\nTEL;type=CELL;waid=5599:5599\u2028END:VCARD"));
    ASSERT_TRUE(page.parses(command));
    QString card;
    // Element 0 of a recorded call is the function name and element 1 the chat, so the card text
    // is element 2.
    for (const QJsonValue &call : page.calls(command)) {
        if (call.toArray().at(0).toString() == QLatin1String("sendVCard"))
            card = call.toArray().at(2).toString();
    }
    const QStringList lines = card.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6) << card.toStdString();
    // Each line break character has become one blank: two for CR LF and one for U+2028.
    EXPECT_EQ(lines[3], QStringLiteral("FN:Ana  TEL;type=CELL;waid=5599:5599 END:VCARD"));
    // The number is written twice in this field, so its replaced line break appears twice too.
    EXPECT_EQ(lines[4], QStringLiteral("TEL;type=CELL;waid=5511987654321 X:1:5511987654321 X:1"));
}

TEST(SendContactTest, PutsTheCardNumberThreeTimes)
{
    const QString command =
        SendContact(kMember, QStringLiteral("5511987654321"), QStringLiteral("Ana"));
    EXPECT_EQ(command.count(QStringLiteral("5511987654321")), 3);
    EXPECT_TRUE(command.startsWith(
        QStringLiteral("Store.WapQuery.sendChatstateComposing(\"5511987654321\");")));
    // The command holds a backslash and an n here, not a real line break; JavaScript makes the
    // break when it reads the string.
    EXPECT_TRUE(command.contains(QStringLiteral("waid=5511987654321:5511987654321\\n")));
}

TEST(SendBase64Test, SendsWrappedBase64AsOneLineAndTheFileNameWithoutFolder)
{
    QString wrapped;
    // Builds five lines of 76 equal letters, A to E, each ended by CR LF.
    for (int i = 0; i < 5; ++i)
        wrapped += QString(76, QLatin1Char('A' + i)) + QStringLiteral("\r\n");
    const QString command =
        SendBase64(wrapped, kPhone, QStringLiteral("/home/loja/fotos/vitrine.jpg"), {});
    QString joined;
    for (int i = 0; i < 5; ++i)
        joined += QString(76, QLatin1Char('A' + i));
    // The quotes on both sides prove that the 380 letters stand together with no break or blank
    // left between, before or after them.
    EXPECT_TRUE(command.contains(QStringLiteral("sendImage(\"") + joined + QStringLiteral("\",")));
    EXPECT_TRUE(command.contains(QStringLiteral("\"vitrine.jpg\"")));
    // This path uses forward slashes, while the operation table covers backslashes; the folder
    // must not turn up anywhere in the command.
    EXPECT_FALSE(command.contains(QStringLiteral("fotos")));
}

TEST(StartMonitorTest, WritesTheSecondsInDecimal)
{
    // To JavaScript this is an assignment whose value is passed on, which is why the operation
    // table records the plain number 3 as the argument.
    EXPECT_EQ(StartMonitor(3), QStringLiteral("startMonitor(intervalSeconds=3)"));
    EXPECT_EQ(StartMonitor(10), QStringLiteral("startMonitor(intervalSeconds=10)"));
}

} // namespace
