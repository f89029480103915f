/*
 * Checks how TParloJS finds, validates and replaces the page script, using real files, a
 * controllable clock and recorded dialogs from the fixture. A test starts the runtime first, then
 * places a script, and then constructs TParloJS, which loads during construction; UpdateNow
 * repeats the load later. The first group covers the contents of a local file, the second decides
 * when a download is attempted and what remains after it fails, and the last compares version
 * numbers. Downloads are aimed at a closed port or a refused address, so none of them completes.
 * Results are read from Ready, the script, the dialogs, the update counter and the runtime's error
 * flag.
 */
#include "browser/parlojs.h"
#include "browser/translatorparlo.h"
#include "common/failure.h"
#include "tests/support/pagescriptfactory.h"
#include "tests/support/parlojsfixture.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>

using PageScriptFactory::makeScript;
using Encoding = PageScriptFactory::Encoding;

namespace {

// Has the 32 bytes of an Ed25519 public key, so it is accepted as a key. No matching private key
// is needed, since no download in these tests gets as far as a signature.
const QByteArray kPublicKey = QByteArray(32, '\x2a').toBase64();

// An HTTPS address on 127.0.0.1 where nothing listens: every download fails at once.
QString closedPortUrl()
{
    // Port 0 lets the system pick a free port. The address is built while the server still holds
    // it, and the server's destruction on return closes the port.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("https://127.0.0.1:%1/Source/JS/js.abr").arg(server.serverPort());
}

// Builds a script of the smallest accepted length with the usual column names and the given line
// of values, so only the versions differ from a valid script.
QStringList withValues(const char *valuesLine)
{
    return makeScript(1400, PageScriptFactory::kColumnsLine, QString::fromUtf8(valuesLine));
}

class ParloJSTest : public ParloJSFixture
{
};

// --- Loading the local file -------------------------------------------------------------------

TEST_F(ParloJSTest, AScriptOf1400LinesIsReadyAnd1399AreNot)
{
    startRuntime();
    // Tests both sides of the limit with the same runtime: 1400 lines load, 1399 do not.
    for (const int lineCount : {1400, 1399}) {
        SCOPED_TRACE(lineCount);
        const QStringList script = makeScript(lineCount);
        writeLocalScript(script);
        // The counter belongs to the fixture and would otherwise carry the first pass into the
        // second.
        updates = 0;
        const auto parlo = makeParloJS();
        const bool loaded = lineCount >= 1400;
        EXPECT_EQ(parlo->Ready(), loaded);
        EXPECT_EQ(parlo->JSScript(), loaded ? script : QStringList());
        EXPECT_EQ(parlo->JSVersion(), loaded ? QStringLiteral("1.0") : QString());
        EXPECT_EQ(updates, loaded ? 1 : 0);
    }
    // The dialogs are not cleared between the passes, so a single message also proves that the
    // 1400-line script loaded silently.
    ASSERT_EQ(dialogs.messages.size(), 1u) << "the short script is reported";
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("tem 1399 linhas")))
        << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(dialogs.messages[0].icon, UserDialogs::Icon::Warning);
}

TEST_F(ParloJSTest, TheHeaderExampleIsReadAndTheVersionsLogged)
{
    startRuntime();
    // The log has to be configured before TParloJS is constructed, because the versions are
    // written while it loads the script.
    runtime->SetLogConsole(folder.filePath(QStringLiteral("log/")));
    runtime->SetLogConsoleActive(true);
    writeLocalScript(makeScript(1500));

    const auto parlo = makeParloJS();

    ASSERT_TRUE(parlo->Ready());
    EXPECT_EQ(parlo->ParloJSDefine().FVersion_JS, QStringLiteral("1.0"));
    EXPECT_EQ(parlo->ParloJSDefine().FVersion_TParloMin, QStringLiteral("3.2.0.0"));
    EXPECT_EQ(parlo->ParloJSDefine().FVersion_CEF4Min, QStringLiteral("78.3.0"));
    const QByteArray log =
        readWholeFile(folder.filePath(QStringLiteral("log/ConsoleMessage240503_14.log")));
    EXPECT_TRUE(log.contains("]  Versao TParlo: 3.2.0.0\r\n"));
    EXPECT_TRUE(log.contains("]  Versao  JS.ABR: 1.0\r\n"));
    EXPECT_TRUE(log.contains("]  Versao     CEF: 78.3.0\r\n"));
}

TEST_F(ParloJSTest, TheShippedPageScriptPassesTheChecks)
{
    startRuntime();
    // Copies the bytes unchanged, so the shipped file is also tested in its own encoding.
    writeWholeFile(pathJs(), readWholeFile(sourceFilePath(QStringLiteral("pagescript/js.abr"))));

    const auto parlo = makeParloJS();

    EXPECT_TRUE(parlo->Ready());
    EXPECT_FALSE(parlo->JSVersion().isEmpty());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ParloJSTest, TwoSeparatorsInARowReadAnEmptyMinimumVersion)
{
    startRuntime();
    // Splits into 1.0, an empty text and 78.3.0. If empty parts were skipped, 78.3.0 would slide
    // into the TParloMin column.
    writeLocalScript(withValues("//1.0;;78.3.0"));

    const auto parlo = makeParloJS();

    EXPECT_TRUE(parlo->Ready());
    EXPECT_EQ(parlo->ParloJSDefine().FVersion_TParloMin, QString());
    EXPECT_EQ(parlo->ParloJSDefine().FVersion_CEF4Min, QStringLiteral("78.3.0"));
}

struct RefusedScript
{
    // Also becomes the end of the test's name, so it must be unique and contain only letters,
    // digits or underscores.
    const char *name;
    // A function rather than a finished list, so the 1400 lines are built only when the test runs.
    std::function<QStringList()> script;
};

void PrintTo(const RefusedScript &row, std::ostream *out)
{
    *out << row.name;
}

// Replaces the marker in each line and in any case. The loader ignores case too, so a differently
// spelled occurrence left behind would let the script pass.
QStringList withoutMarker(const char *marker, const char *replacement)
{
    QStringList lines = makeScript(1400);
    lines.replaceInStrings(QString::fromLatin1(marker), QString::fromLatin1(replacement),
                           Qt::CaseInsensitive);
    return lines;
}

class RefusedScriptTest : public ParloJSFixture, public ::testing::WithParamInterface<RefusedScript>
{
};

// These scripts are unusable in themselves, which gives a warning and leaves ErrorInt clear.
// VersionRefusalTest covers valid scripts that need something newer, where the flag is set.
TEST_P(RefusedScriptTest, IsNotLoadedAndTheShopIsToldWhy)
{
    startRuntime();
    writeLocalScript(GetParam().script());

    const auto parlo = makeParloJS();

    EXPECT_FALSE(parlo->Ready());
    EXPECT_TRUE(parlo->JSScript().isEmpty());
    EXPECT_EQ(updates, 0);
    EXPECT_FALSE(runtime->ErrorInt());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("O script da página ")))
        << dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("js.abr não pode ser usado: ")));
    EXPECT_EQ(dialogs.messages[0].icon, UserDialogs::Icon::Warning);
}

// Each row spoils one property of an otherwise valid script, so a refusal can be traced to that
// property.
INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedScriptTest,
    ::testing::Values(RefusedScript{"NoSeparatorInTheFirstLine",
                                    [] {
                                        QStringList lines = makeScript(1400);
                                        lines[0] = QStringLiteral(
                                            "//Version_JS Version_TParloMin Version_CEF4Min");
                                        return lines;
                                    }},
                      RefusedScript{"NoHeader",
                                    [] {
                                        QStringList lines = makeScript(1400);
                                        // Contains semicolons, unlike the row above, so what this
                                        // script lacks is the column names and not the separator.
                                        lines[0] = QStringLiteral("var a; var b;");
                                        lines[1] = QStringLiteral("var c;");
                                        return lines;
                                    }},
                      RefusedScript{"ColumnMissing",
                                    [] {
                                        return makeScript(
                                            1400, QStringLiteral("//Version_JS;Version_TParloMin"),
                                            QStringLiteral("//1.0;3.2.0.0"));
                                    }},
                      RefusedScript{"NoOwnVersion",
                                    [] {
                                        // The script's own version is required, although an empty
                                        // minimum version is accepted.
                                        return withValues("//;3.2.0.0;78.3.0");
                                    }},
                      RefusedScript{"NoStoreCheck",
                                    [] {
                                        return withoutMarker("!window.Store", "!window.Shop");
                                    }},
                      RefusedScript{"NoWapi",
                                    [] {
                                        return withoutMarker("window.WAPI", "window.API");
                                    }},
                      RefusedScript{"NoChatCollection",
                                    [] {
                                        // The marker ends with a dot, so Chats does not count as
                                        // Chat even though it begins with the same letters.
                                        return withoutMarker("window.Store.Chat.",
                                                             "window.Store.Chats.");
                                    }}),
    [](const ::testing::TestParamInfo<RefusedScript> &info) { return info.param.name; });

TEST_F(ParloJSTest, MarkersAreFoundWithoutRegardToCase)
{
    startRuntime();
    QStringList lines = makeScript(1400);
    // Both halves change case, so neither the object nor the property name is compared exactly.
    lines.replaceInStrings(QStringLiteral("window.WAPI"), QStringLiteral("WINDOW.wapi"));
    writeLocalScript(lines);

    EXPECT_TRUE(makeParloJS()->Ready());
}

struct VersionRefusal
{
    const char *name;
    const char *valuesLine;
    // Called after startRuntime, so the expected text is produced under the same conditions as the
    // message it is compared with.
    std::function<QString()> message;
};

void PrintTo(const VersionRefusal &row, std::ostream *out)
{
    *out << row.name;
}

class VersionRefusalTest : public ParloJSFixture,
                           public ::testing::WithParamInterface<VersionRefusal>
{
};

// Needing a newer component or runtime is an error rather than a warning, and it blocks later
// scripts through the runtime's flag.
TEST_P(VersionRefusalTest, SetsTheErrorFlagAndExplainsWhy)
{
    startRuntime();
    writeLocalScript(withValues(GetParam().valuesLine));

    const auto parlo = makeParloJS();

    EXPECT_FALSE(parlo->Ready());
    EXPECT_TRUE(runtime->ErrorInt());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, GetParam().message());
    EXPECT_EQ(dialogs.messages[0].icon, UserDialogs::Icon::Error);
    EXPECT_EQ(dialogs.messages[0].title, QString());

    // Once set, the flag refuses every script, even a good one, without another message.
    EXPECT_FALSE(parlo->ValidaJs(makeScript(1400)));
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, VersionRefusalTest,
    ::testing::Values(VersionRefusal{"NewerComponent", "//1.0;3.2.0.1;78.3.0",
                                     [] {
                                         return ParloText(Text_ComponentVersionIncompatible);
                                     }},
                      VersionRefusal{"NewerRuntime", "//1.0;3.2.0.0;78,3,1",
                                     [] {
                                         return ParloFormat(
                                             Text_RuntimeVersionIncompatible,
                                             {QStringLiteral("78,3,1"), QStringLiteral("78.3.0")});
                                     }}),
    [](const ::testing::TestParamInfo<VersionRefusal> &info) { return info.param.name; });

// Only the message depends on the handler; the refusal and the error flag do not.
TEST_F(ParloJSTest, WithoutAnErrorHandlerAVersionRefusalIsSilent)
{
    startRuntime();
    writeLocalScript(withValues("//1.0;3.2.0.1;78.3.0"));

    const auto parlo = makeParloJS(false);

    EXPECT_FALSE(parlo->Ready());
    EXPECT_TRUE(runtime->ErrorInt());
    EXPECT_TRUE(dialogs.messages.empty());
}

struct EncodingCase
{
    const char *name;
    Encoding encoding;
    QString line;
};

void PrintTo(const EncodingCase &row, std::ostream *out)
{
    *out << row.name;
}

class EncodingTest : public ParloJSFixture, public ::testing::WithParamInterface<EncodingCase>
{
};

TEST_P(EncodingTest, FollowsTheByteOrderMarkElseUtf8WhenValidElseTheWindowsCodePage)
{
    startRuntime();
    QStringList lines = makeScript(1400);
    // Placed below the header so that the versions stay readable. In Windows-1252 the accented
    // letters are single bytes followed by ASCII, which is invalid UTF-8 and forces the fall-back.
    // The dash, the curly quotes and the euro sign occupy codes that Latin-1 gives to control
    // characters, so decoding as Latin-1 would fail the test.
    lines[10] = QStringLiteral("// Olá, café – “preço” €");
    writeLocalScript(lines, GetParam().encoding);

    const auto parlo = makeParloJS();

    ASSERT_TRUE(parlo->Ready());
    EXPECT_EQ(parlo->JSScript().at(10), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EncodingTest,
    ::testing::Values(EncodingCase{"Utf8WithSignature", Encoding::Utf8WithSignature,
                                   QStringLiteral("// Olá, café – “preço” €")},
                      EncodingCase{"Utf16WithSignature", Encoding::Utf16LeWithSignature,
                                   QStringLiteral("// Olá, café – “preço” €")},
                      EncodingCase{"Windows1252", Encoding::Windows1252,
                                   QStringLiteral("// Olá, café – “preço” €")},
                      EncodingCase{"Utf8WithoutSignature", Encoding::Utf8,
                                   QStringLiteral("// Olá, café – “preço” €")}),
    [](const ::testing::TestParamInfo<EncodingCase> &info) { return info.param.name; });

TEST_F(ParloJSTest, ALocalFileThatCannotBeReadIsAClearFailure)
{
    startRuntime();
    // A folder at the script's path exists but cannot be read as a file, so this is a read failure
    // and not an absent script.
    ASSERT_TRUE(QDir().mkpath(pathJs()));

    try {
        makeParloJS();
        ADD_FAILURE() << "a folder was read as the page script";
    } catch (const Failure &failure) {
        EXPECT_TRUE(
            failure.text().startsWith(QStringLiteral("Não foi possível ler o script da página ")))
            << failure.what();
    }
}

// --- When to download -------------------------------------------------------------------------

TEST_F(ParloJSTest, AFreshLocalFileIsUsedWithoutADownload)
{
    startRuntime(closedPortUrl(), QString::fromLatin1(kPublicKey));
    writeLocalScript(makeScript(1400));
    // Moves the clock to exactly the age limit, which still counts as fresh; only a greater age
    // makes the script overdue.
    now = now.addSecs(MinutosCOnsideradoObsoletooJS * 60);

    const auto parlo = makeParloJS();

    EXPECT_TRUE(parlo->Ready());
    // A download to the closed port would have shown its failure.
    EXPECT_TRUE(dialogs.messages.empty());
    // The load restarts the script's age.
    EXPECT_EQ(runtime->PathJsUpdate(), now);
}

TEST_F(ParloJSTest, WithoutAKeyNothingIsDownloadedAndTheLocalFileIsUsed)
{
    startRuntime(closedPortUrl());
    writeLocalScript(makeScript(1400));
    // The age alone would call for a download, so the absent key is the only thing that prevents
    // it.
    makeScriptOverdue();

    const auto parlo = makeParloJS();

    EXPECT_TRUE(parlo->Ready());
    EXPECT_TRUE(dialogs.messages.empty());
    // An empty temporary folder shows that no download left a file behind.
    EXPECT_TRUE(tempFolderEntries().isEmpty());
}

TEST_F(ParloJSTest, AnUnreadableKeyIsReportedAndNothingIsDownloaded)
{
    startRuntime(closedPortUrl(), QStringLiteral("não é uma chave"));
    writeLocalScript(makeScript(1400));
    makeScriptOverdue();

    const auto parlo = makeParloJS();

    EXPECT_TRUE(parlo->Ready());
    // The single message is about the key. An attempt on the closed port would have added an HTTP
    // error, so the key is checked before any connection.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("não é uma chave Ed25519")));
    EXPECT_EQ(dialogs.messages[0].icon, UserDialogs::Icon::Warning);
}

TEST_F(ParloJSTest, AnOverdueScriptWhoseDownloadFailsFallsBackToTheLocalFile)
{
    startRuntime(closedPortUrl(), QString::fromLatin1(kPublicKey));
    writeLocalScript(makeScript(1400));
    // Kept to show that the failed download leaves the file identical byte for byte, not merely
    // still loadable.
    const QByteArray local = localScriptBytes();
    makeScriptOverdue();

    const auto parlo = makeParloJS();

    EXPECT_TRUE(parlo->Ready());
    EXPECT_EQ(parlo->JSScript(), makeScript(1400));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("Erro HTTP GET (js.abr) ")));
    EXPECT_EQ(dialogs.messages[0].icon, UserDialogs::Icon::Warning);
    EXPECT_EQ(localScriptBytes(), local);
}

TEST_F(ParloJSTest, AnAddressWithoutHttpsIsNotFetched)
{
    // The address has a valid key and an overdue script behind it, so the scheme is the only
    // reason for the refusal.
    startRuntime(QStringLiteral("http://127.0.0.1:9/js.abr"), QString::fromLatin1(kPublicKey));
    writeLocalScript(makeScript(1400));
    makeScriptOverdue();

    const auto parlo = makeParloJS();

    EXPECT_TRUE(parlo->Ready());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("Erro HTTP GET (js.abr) o endereço http://127.0.0.1:9/js.abr não usa "
                             "HTTPS"));
}

TEST_F(ParloJSTest, AutoUpdateOffWithoutAFileGivesNothingAndDownloadsNothing)
{
    startRuntime(closedPortUrl(), QString::fromLatin1(kPublicKey));
    // No local script was written, so anything reported during construction is discarded and the
    // final check sees only what happens after the switch is turned off.
    const auto parlo = makeParloJS();
    dialogs.messages.clear();

    parlo->SetAutoUpdate(false);
    makeScriptOverdue();

    // Returns false because there is neither a file to read nor an earlier script in memory to
    // keep.
    EXPECT_FALSE(parlo->UpdateNow());
    EXPECT_FALSE(parlo->Ready());
    EXPECT_TRUE(parlo->JSScript().isEmpty());
    EXPECT_TRUE(dialogs.messages.empty());
}

// Only a verified download may replace the shop's file: a refresh that downloads nothing keeps
// the script in memory (no fall-back to the file) and leaves the file the shop placed.
TEST_F(ParloJSTest, ARefreshWithoutADownloadKeepsTheScriptInMemoryAndLeavesTheFile)
{
    const struct
    {
        const char *name;
        QString url;
        QString key;
        // How many dialogs the refresh may show: none when the key is absent, one when the
        // download was tried and failed.
        size_t messages;
    } rows[] = {{"no key", closedPortUrl(), {}, 0},
                {"download fails", closedPortUrl(), QString::fromLatin1(kPublicKey), 1}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        dialogs.messages.clear();
        // A fresh settings file: no key left from the row before, and a fresh load.
        QFile::remove(QDir(folder.path()).filePath(NomeArquivoIni));
        startRuntime(row.url, row.key);
        const QStringList first = makeScript(1400);
        writeLocalScript(first);
        const auto parlo = makeParloJS();
        ASSERT_TRUE(parlo->Ready());

        // The new file carries version 2.0, so reading it too early would show in JSVersion.
        writeLocalScript(withValues("//2.0;3.2.0.0;78.3.0"), Encoding::Windows1252);
        const QByteArray placed = localScriptBytes();
        // Being overdue sends UpdateNow down the download path; otherwise it would simply read the
        // new file.
        makeScriptOverdue();
        updates = 0;

        // True means that a usable script is available, not that a new one was fetched.
        EXPECT_TRUE(parlo->UpdateNow());

        EXPECT_EQ(dialogs.messages.size(), row.messages);
        EXPECT_TRUE(parlo->Ready());
        EXPECT_EQ(parlo->JSScript(), first);
        EXPECT_EQ(parlo->JSVersion(), QStringLiteral("1.0"));
        EXPECT_EQ(localScriptBytes(), placed);
        // The age restarts even though nothing was downloaded. That is why the second UpdateNow
        // below reads the file instead of trying to download again.
        EXPECT_EQ(runtime->PathJsUpdate(), now);
        // The update is announced once although the script is unchanged.
        EXPECT_EQ(updates, 1);
        // The next load, no longer overdue, takes the shop's file.
        EXPECT_TRUE(parlo->UpdateNow());
        EXPECT_EQ(parlo->JSVersion(), QStringLiteral("2.0"));
    }
}

// --- The version a downloaded script must have -----------------------------------------------

TEST(ScriptVersionRefusalTest, ComparesPartByPartAsNumbersAndRefusesAnythingButDottedDigits)
{
    // Parts are compared as numbers, so 1.0.10 follows 1.0.9 although it sorts before it as text.
    // Absent parts count as zero: 1.0.0 equals 1.0 and is accepted, while 1.0 is older than 1.0.1
    // and is refused. An equal version passes. An empty or unreadable version in use blocks
    // nothing, but the offered one must consist of ASCII digits and single dots, with each part
    // small enough for the number type; 99999999999 exceeds 32 bits.
    const struct
    {
        const char *inUse;
        const char *offered;
        bool accepted;
    } rows[] = {
        {"1.0.9", "1.0.10", true},
        {"1.0.10", "1.0.9", false},
        {"1.0.10", "1.0.10", true},
        {"1.9", "1.10", true},
        {"1.10", "1.9", false},
        {"2.0", "10.0", true},
        {"1.0", "1.0.0", true},
        {"1.0.1", "1.0", false},
        {"1.0", "01.0", true},
        {"", "1.0", true},
        {"versão da loja", "1.0", true},
        {"1.0", "1.0.x", false},
        {"1.0", "", false},
        {"1.0", "1..2", false},
        {"1.0", "-1", false},
        {"1.0", " 1.0", false},
        {"1.0", "1.0 ", false},
        {"1.0", "1.0.", false},
        {"1.0", "v2.0", false},
        {"1.0", "2,0", false},
        {"1.0", "\u0662.0", false},
        {"1.0", "2.99999999999", false},
    };
    for (const auto &row : rows) {
        // Names the pair in a failure report, since all rows run inside one test.
        SCOPED_TRACE(std::string(row.inUse) + " -> " + row.offered);
        const QString refusal =
            ScriptVersionRefusal(QString::fromUtf8(row.inUse), QString::fromUtf8(row.offered));
        // An empty result means accepted; otherwise the text is the reason and is printed when the
        // row fails.
        EXPECT_EQ(refusal.isEmpty(), row.accepted) << refusal.toStdString();
    }
}

TEST(ParloJSWithoutRuntimeTest, RefusesToStart)
{
    RecordingDialogs dialogs;
    // This test has no fixture to set the global, so it is cleared here rather than relying on
    // what an earlier test left.
    GlobalCEFApp = nullptr;
    // The braces matter: with parentheses the statement would declare a new variable called
    // dialogs instead of passing the existing one.
    EXPECT_THROW(TParloJS{dialogs}, Failure);
}

} // namespace
