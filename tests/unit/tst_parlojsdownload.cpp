/*
 * Runs the script download of TParloJS against local HTTPS servers and checks what ends up in
 * memory, on disk, in the dialogs and in the temporary folder. A DownloadWorld, built anew for
 * each suite, holds the servers, certificates and signing keys, while a test works under its own
 * path prefix on the shared server. A test first sets the answers for the script and its ".sig",
 * then starts the runtime with an address and usually a public key, and only then creates the
 * object, or calls UpdateNow on one that already holds the local script. Refused downloads are
 * rows of a table run by a single parameterised test.
 */
#include "browser/parlojs.h"
#include "browser/translatorparlo.h"
#include "tests/support/httpsserver.h"
#include "tests/support/pagescriptfactory.h"
#include "tests/support/parlojsfixture.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

using PageScriptFactory::Encoding;
using PageScriptFactory::makeScript;
using PageScriptFactory::scriptBytes;

namespace {

// Runs a tool to its end and returns what it printed on standard output. A tool that cannot start,
// takes over 60 seconds, crashes or exits with a code other than 0 becomes an exception, so no
// caller goes on with a missing key or signature.
QByteArray runProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // The wait has to come first, because exit status and exit code mean something only once the
    // process has ended. For a program that never started, standard error is empty and errorString
    // carries the reason.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() +
                                 " failed: " + process.readAllStandardError().toStdString() +
                                 process.errorString().toStdString());
    return process.readAllStandardOutput();
}

// What every download test shares: two certificate authorities (one trusted by the test, one
// not), a server for each, and two signing keys used through the shop's signing tool.
struct DownloadWorld
{
    // Members are initialised in the order of their declaration, and the steps depend on it: the
    // authorities and keys need the folder, the servers need their authority. The signing tool is
    // the source of the public keys, so a throwaway "x" is signed with each private key just to
    // get the second half of the pair.
    DownloadWorld()
        : trusted(dir.path(), QStringLiteral("trusted"))
        , unknown(dir.path(), QStringLiteral("unknown"))
        , server(trusted.issueServerIdentity(QStringLiteral("server")))
        , strangerServer(unknown.issueServerIdentity(QStringLiteral("stranger")))
        , signingKey(makeKey(QStringLiteral("signing.pem")))
        , otherKey(makeKey(QStringLiteral("other.pem")))
        , publicKey(sign(QByteArrayLiteral("x"), signingKey).second)
        , otherPublicKey(sign(QByteArrayLiteral("x"), otherKey).second)
    {}

    // Writes a new Ed25519 private key into the shared folder and returns its path, which is the
    // form in which sign passes it on to the tool.
    QString makeKey(const QString &name) const
    {
        const QString path = dir.filePath(name);
        runProcess(QStringLiteral("openssl"),
                   {QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                    QStringLiteral("ed25519"), QStringLiteral("-out"), path});
        return path;
    }

    // The ".sig" content of the bytes, and the signing key's public key, from the signing tool.
    std::pair<QByteArray, QString> sign(const QByteArray &content, const QString &key)
    {
        // The counter gives each call a file of its own: content1 and content2 belong to the
        // constructor's two "x" signatures, and the tests go on from content3. A ".sig" read below
        // can therefore not be left over from an earlier call.
        const QString file = dir.filePath(QStringLiteral("content%1").arg(++signedFiles));
        writeWholeFile(file, content);
        // The tool has to finish before the return line reads its ".sig" beside the content file.
        // Its standard output is the public key in text form, and trimming removes the line end,
        // which would otherwise become part of the configured key.
        const QByteArray publicKeyText =
            runProcess(QStringLiteral("bash"),
                       {sourceFilePath(QStringLiteral("pagescript/sign.sh")), key, file});
        return {readWholeFile(file + QStringLiteral(".sig")),
                QString::fromLatin1(publicKeyText.trimmed())};
    }

    // Declared first so that it is created before anything that writes into it and removed after
    // everything that may still use its files.
    QTemporaryDir dir;
    TestCertificateAuthority trusted;
    TestCertificateAuthority unknown;
    HttpsServer server;
    HttpsServer strangerServer;
    // Must stay above the two public keys: their initialisers call sign, which increments this
    // counter, so it needs its 0 by then.
    int signedFiles = 0;
    QString signingKey;
    QString otherKey;
    QString publicKey;
    QString otherPublicKey;
};

// Null outside a running suite. Code that runs while tests are being registered, such as the
// building of parameter rows, must not dereference it.
std::unique_ptr<DownloadWorld> world;

// 1400 lines is just long enough to be accepted; the SignedButTooShort row shows that 1399 is not.
const QStringList kLocalScript = makeScript(1400);

// By default the result is longer than the local script and has a newer version, so a test can
// tell which of the two is loaded. In the values line the first field is the script's version and
// the second the component version it needs; the refusal rows vary one of them at a time. The line
// count must be above 10, because line index 10 is replaced.
QStringList downloadedScript(int lineCount = 1450, const char *values = "//2.0;3.2.0.0;78.3.0")
{
    QStringList lines =
        makeScript(lineCount, PageScriptFactory::kColumnsLine, QString::fromLatin1(values));
    // The accented letter, the dash and the curly quotes have different bytes in UTF-8 and
    // Windows-1252, so a script decoded with the wrong encoding no longer equals this list.
    lines[10] = QStringLiteral("// versão baixada — “2.0”");
    return lines;
}

// Provides the server answers and start sequences that the tests combine. The answer helpers must
// run before the download they are meant for.
class DownloadTest : public ParloJSFixture
{
protected:
    // GoogleTest calls this once per suite, so the derived PlantedNameTest and RefusalTest suites
    // also get a world, with new keys and servers of their own.
    static void SetUpTestSuite() { world = std::make_unique<DownloadWorld>(); }
    static void TearDownTestSuite() { world = nullptr; }

    // A fixture object is built for each test, so the first one serves /t1/js.abr, the next
    // /t2/js.abr. Request counts taken by path then belong to one test, although the server is
    // shared.
    DownloadTest()
        : prefix(QStringLiteral("/t%1").arg(++testCount))
    {}

    QString scriptPath() const { return prefix + QStringLiteral("/js.abr"); }
    QString signaturePath() const { return scriptPath() + QStringLiteral(".sig"); }
    QString scriptUrl() const { return world->server.url(scriptPath()).toString(); }

    void serveScript(const QByteArray &body)
    {
        HttpsServer::Answer answer;
        answer.body = body;
        answer.contentType = "text/javascript; charset=utf-8";
        world->server.setAnswer(scriptPath(), answer);
    }
    void serveSignature(const QByteArray &signature)
    {
        HttpsServer::Answer answer;
        answer.body = signature;
        world->server.setAnswer(signaturePath(), answer);
    }
    // The download of this path runs into its time limit, which startWithLocalScript sets to one
    // second.
    void serveStall(const QString &path)
    {
        HttpsServer::Answer answer;
        answer.stall = true;
        world->server.setAnswer(path, answer);
    }
    // The script and its signature by the shop's key.
    void serveSigned(const QByteArray &body)
    {
        // Script and signature are made from the same byte array. Encoding the lines a second time
        // for the signature would risk signing something other than what is served.
        serveScript(body);
        serveSignature(world->sign(body, world->signingKey).first);
    }

    // Only the trusted authority's certificate is passed on, which is why the stranger's server
    // fails in the TLS handshake.
    std::unique_ptr<TParloJS> makeTrustingParloJS()
    {
        return makeParloJS(true, {world->trusted.certificate()});
    }

    // Starts with the local script loaded (it is fresh), then lets it grow old so that the
    // next UpdateNow downloads, with a time limit of one second.
    std::unique_ptr<TParloJS> startWithLocalScript(const QString &url, const QString &key)
    {
        // The file must exist before the object is created, because creation is what loads it. The
        // script is made overdue only afterwards; done earlier, creation itself would already try
        // to download.
        writeLocalScript(kLocalScript);
        startRuntime(url, key);
        auto parlo = makeTrustingParloJS();
        // These two checks prove the starting point that later comparisons rely on: the local
        // script is in memory and nothing was requested. They are EXPECT because ASSERT works only
        // in functions returning void.
        EXPECT_EQ(parlo->JSScript(), kLocalScript);
        EXPECT_EQ(world->server.requestCount(scriptPath()), 0);
        // The expected messages of the stall rows contain "1 s", so they change together with this
        // value.
        parlo->SetAutoUpdateTimeOut(1);
        makeScriptOverdue();
        return parlo;
    }

    // Static and shared with the derived fixtures, so a number is not used twice in one run of the
    // program.
    static inline int testCount = 0;
    QString prefix;
};

// No local file is written here, so creating the object has to download, verify, save and load the
// script without a call to UpdateNow.
TEST_F(DownloadTest, AGoodSignedScriptIsSavedAsTheLocalFile)
{
    const QStringList script = downloadedScript();
    serveSigned(scriptBytes(script, Encoding::Utf8));
    startRuntime(scriptUrl(), world->publicKey);

    const auto parlo = makeTrustingParloJS();

    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(parlo->Ready());
    EXPECT_EQ(parlo->JSScript(), script);
    EXPECT_EQ(parlo->JSVersion(), QStringLiteral("2.0"));
    // The verified bytes themselves, so that the file still matches its signature.
    EXPECT_EQ(localScriptBytes(), scriptBytes(script, Encoding::Utf8));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(runtime->PathJsUpdate(), now);
    // Whatever the download kept in the temporary folder has to be gone by the time the script is
    // in use.
    EXPECT_TRUE(tempFolderEntries().isEmpty());

    const QList<HttpsServer::Request> requests = world->server.requests();
    // The list can also hold requests of earlier tests in the suite, so the right one is found by
    // its path and not by its position.
    const auto scriptRequest =
        std::find_if(requests.begin(), requests.end(),
                     [this](const auto &request) { return request.path == scriptPath().toUtf8(); });
    // Has to be ASSERT: the lines below dereference the iterator, which is undefined at the end of
    // the list.
    ASSERT_NE(scriptRequest, requests.end());
    EXPECT_EQ(scriptRequest->method, QByteArray("GET"));
    EXPECT_EQ(scriptRequest->version, QByteArray("HTTP/1.1"));
    EXPECT_EQ(scriptRequest->headers.value("accept"), QByteArray("text/html, */*"));
    EXPECT_EQ(scriptRequest->headers.value("content-encoding"), QByteArray("raw"));
    EXPECT_EQ(scriptRequest->headers.value("user-agent"),
              QByteArray("Mozilla/5.0 (compatible; Test)"));
    EXPECT_EQ(world->server.requestCount(signaturePath()), 1);
}

TEST_F(DownloadTest, ARefreshReplacesTheLocalFile)
{
    // Another encoding than in the test above: the lines in memory must come out the same, while
    // the file keeps the served bytes as they are.
    const QStringList script = downloadedScript();
    serveSigned(scriptBytes(script, Encoding::Utf8WithSignature));
    const auto parlo = startWithLocalScript(scriptUrl(), world->publicKey);

    EXPECT_TRUE(parlo->UpdateNow());

    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(parlo->JSScript(), script);
    EXPECT_EQ(localScriptBytes(), scriptBytes(script, Encoding::Utf8WithSignature));
}

TEST_F(DownloadTest, RedirectsAreFollowed)
{
    const QByteArray body = scriptBytes(downloadedScript());
    HttpsServer::Answer moved;
    moved.status = 302;
    // An absolute https address on the same server, so the authority that vouched for the first
    // request also covers the second.
    moved.location = world->server.url(prefix + QStringLiteral("/current/js.abr")).toEncoded();
    world->server.setAnswer(scriptPath(), moved);
    HttpsServer::Answer current;
    current.body = body;
    world->server.setAnswer(prefix + QStringLiteral("/current/js.abr"), current);
    // The signature stays beside the configured address and not beside the redirect's target; only
    // the script's own request is redirected.
    serveSignature(world->sign(body, world->signingKey).first);
    startRuntime(scriptUrl(), world->publicKey);

    const auto parlo = makeTrustingParloJS();

    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(parlo->JSVersion(), QStringLiteral("2.0"));
}

TEST_F(DownloadTest, WithoutAKeyTheServerIsNotAsked)
{
    // Everything else is in order here: a valid signed script is waiting and the local one is
    // overdue. The missing key is then the only reason left for a request count of 0.
    serveSigned(scriptBytes(downloadedScript()));
    writeLocalScript(kLocalScript);
    startRuntime(scriptUrl());
    makeScriptOverdue();

    const auto parlo = makeTrustingParloJS();

    EXPECT_EQ(parlo->JSScript(), kLocalScript);
    EXPECT_EQ(world->server.requestCount(scriptPath()), 0);
}

TEST_F(DownloadTest, AFirstLoadWhoseDownloadIsRefusedLoadsTheLocalFile)
{
    serveScript(scriptBytes(downloadedScript()));
    // A genuine signature by the right key, but over other bytes, so the refusal comes from the
    // comparison and not from an unreadable signature or a wrong key.
    serveSignature(world->sign("something else", world->signingKey).first);
    writeLocalScript(kLocalScript);
    const QByteArray local = localScriptBytes();
    startRuntime(scriptUrl(), world->publicKey);
    makeScriptOverdue();

    const auto parlo = makeTrustingParloJS();

    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(parlo->JSScript(), kLocalScript);
    EXPECT_EQ(localScriptBytes(), local);
}

TEST_F(DownloadTest, ACallFromInsideTheWaitDoesNotStartASecondDownload)
{
    serveStall(scriptPath());
    const auto parlo = startWithLocalScript(scriptUrl(), world->publicKey);
    std::optional<bool> innerResult;
    // UpdateNow processes events while it waits, so this timer fires inside the call below, 100 ms
    // into a wait of one second. The captured references are still valid then, because the outer
    // call has not returned.
    QTimer::singleShot(100, [&] { innerResult = parlo->UpdateNow(); });

    EXPECT_TRUE(parlo->UpdateNow());

    // An empty value would mean that the timer never fired during the wait, and the next line must
    // not dereference it.
    ASSERT_TRUE(innerResult.has_value());
    EXPECT_TRUE(*innerResult);
    // One request and one message: the inner call returned true without asking the server and
    // without reporting a failure of its own.
    EXPECT_EQ(world->server.requestCount(scriptPath()), 1);
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(parlo->JSScript(), kLocalScript);
}

// Another user of the machine may plant the old fixed download name in the temporary folder, as a
// file (which used to block every update) or as a link (which the download used to write through).
class PlantedNameTest : public DownloadTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(PlantedNameTest, NeitherBlocksNorRedirectsTheUpdate)
{
    const QString planted = QDir(tempFolder.path()).filePath(QStringLiteral("GetTParlo.tmp"));
    const QString target = QDir(tempFolder.path()).filePath(QStringLiteral("target"));
    // The link's target does not exist. A download that wrote through the link would create it,
    // which the check for the target further down would show.
    if (GetParam())
        ASSERT_TRUE(QFile::link(target, planted));
    else
        writeWholeFile(planted, "planted");
    const QStringList script = downloadedScript();
    serveSigned(scriptBytes(script));
    const auto parlo = startWithLocalScript(scriptUrl(), world->publicKey);

    EXPECT_TRUE(parlo->UpdateNow());

    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(parlo->JSScript(), script);
    EXPECT_EQ(localScriptBytes(), scriptBytes(script));
    EXPECT_FALSE(QFileInfo::exists(target));
    // Exactly the planted entry remains: the update did not remove it and left nothing of its own
    // beside it.
    EXPECT_EQ(tempFolderEntries(), QStringList{QStringLiteral("GetTParlo.tmp")});
}

INSTANTIATE_TEST_SUITE_P(FileOrLink, PlantedNameTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "Link" : "File";
                         });

// The signed bytes are read by the same rules as the shop's file; what the server declares
// does not count.
TEST_F(DownloadTest, TheServersDeclaredCharacterSetIsIgnored)
{
    const QStringList script = downloadedScript();
    HttpsServer::Answer answer;
    // The body is Windows-1252, the header claims utf-16, and the script still has to come out
    // right; believing the header would turn the text into other characters.
    answer.body = scriptBytes(script, Encoding::Windows1252);
    answer.contentType = "text/javascript; charset=utf-16";
    world->server.setAnswer(scriptPath(), answer);
    serveSignature(world->sign(answer.body, world->signingKey).first);
    startRuntime(scriptUrl(), world->publicKey);

    const auto parlo = makeTrustingParloJS();

    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(parlo->JSScript(), script);
    EXPECT_EQ(localScriptBytes(), answer.body);
}

TEST_F(DownloadTest, TheSameVersionAgainIsAccepted)
{
    // The version equals the local script's 1.0, but the text differs, so acceptance is visible in
    // JSScript. Together with the OlderSignedVersion row this fixes the limit: only a lower
    // version is refused, not an equal one.
    const QStringList script = downloadedScript(1450, "//1.0;3.2.0.0;78.3.0");
    serveSigned(scriptBytes(script));
    const auto parlo = startWithLocalScript(scriptUrl(), world->publicKey);

    EXPECT_TRUE(parlo->UpdateNow());

    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(parlo->JSScript(), script);
}

// --- Refused downloads: the right message, and the local file and the script in memory stay ---

class RefusalTest;

// One row of the refusal table. Addresses and expected texts are functions because the rows are
// built at registration, when neither the world nor the test's path prefix exists.
struct Refusal
{
    // Becomes the end of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores.
    const char *name;
    // Serves what the row needs and gives the address to download from.
    std::function<QString(RefusalTest &test)> serve;
    // The start and a part of the message; an empty start means no message at all.
    std::function<QString(const RefusalTest &test)> messageStart;
    QString messagePart;
    UserDialogs::Icon icon = UserDialogs::Icon::Warning;
    // Configures the other key pair's public key while the server goes on serving signatures made
    // with the shop's key.
    bool otherKey = false;
};

// GoogleTest finds this through the namespace of Refusal, so it has to stay in the same one;
// failures then show the row's name.
void PrintTo(const Refusal &row, std::ostream *out)
{
    *out << row.name;
}

// The row functions are not members of the fixture, so the protected helpers they call are made
// public here.
class RefusalTest : public DownloadTest, public ::testing::WithParamInterface<Refusal>
{
public:
    using DownloadTest::prefix;
    using DownloadTest::scriptPath;
    using DownloadTest::scriptUrl;
    using DownloadTest::serveScript;
    using DownloadTest::serveSignature;
    using DownloadTest::serveSigned;
    using DownloadTest::serveStall;
    using DownloadTest::signaturePath;
};

TEST_P(RefusalTest, KeepsTheLocalScript)
{
    const Refusal &row = GetParam();
    // Must come before the script is started: it sets the server's answers and also yields the
    // address to configure.
    const QString url = row.serve(*this);
    const auto parlo =
        startWithLocalScript(url, row.otherKey ? world->otherPublicKey : world->publicKey);
    const QByteArray local = localScriptBytes();

    // A refused download still returns true, as the local script remains in use. The refusal shows
    // only in the message.
    EXPECT_TRUE(parlo->UpdateNow());

    const QString start = row.messageStart(*this);
    if (start.isEmpty()) {
        EXPECT_TRUE(dialogs.messages.empty());
    } else {
        ASSERT_EQ(dialogs.messages.size(), 1u);
        const QString &text = dialogs.messages[0].text;
        EXPECT_TRUE(text.startsWith(start)) << text.toStdString();
        EXPECT_TRUE(text.contains(row.messagePart)) << text.toStdString();
        EXPECT_EQ(dialogs.messages[0].icon, row.icon);
    }
    EXPECT_EQ(parlo->JSScript(), kLocalScript);
    EXPECT_EQ(localScriptBytes(), local);
    EXPECT_TRUE(tempFolderEntries().isEmpty());
}

// Start of the message when the script itself could not be fetched, which includes an empty or
// oversized body.
QString httpError(const RefusalTest &)
{
    return QStringLiteral("Erro HTTP GET (js.abr) ");
}

// Start of the message when the script arrived but was not accepted. Trouble in fetching the
// signature belongs here too, so the two stall rows expect different starts.
QString refused(const RefusalTest &test)
{
    return QStringLiteral("O script da página (js.abr) baixado de %1 foi recusado: ")
        .arg(test.scriptUrl());
}

QString noMessage(const RefusalTest &)
{
    return {};
}

// Shared by two rows, because altered content and a wrong key look the same when a signature is
// checked.
const QString kMismatch =
    QStringLiteral("a assinatura não confere com a chave pública configurada em ConfTParlo.ini");

INSTANTIATE_TEST_SUITE_P(
    Rows, RefusalTest,
    ::testing::Values(
        Refusal{"BadSignature",
                [](RefusalTest &t) {
                    t.serveScript(scriptBytes(downloadedScript()));
                    t.serveSignature(world->sign("another script", world->signingKey).first);
                    return t.scriptUrl();
                },
                refused, kMismatch},
        Refusal{"WrongKey",
                [](RefusalTest &t) {
                    t.serveSigned(scriptBytes(downloadedScript()));
                    return t.scriptUrl();
                },
                refused, kMismatch, UserDialogs::Icon::Warning, true},
        Refusal{"Unsigned",
                [](RefusalTest &t) {
                    // No answer is set for the ".sig" path, so the script arrives and its
                    // signature does not.
                    t.serveScript(scriptBytes(downloadedScript()));
                    return t.scriptUrl();
                },
                refused, QStringLiteral("não foi possível obter a assinatura")},
        Refusal{"UnreadableSignature",
                [](RefusalTest &t) {
                    t.serveScript(scriptBytes(downloadedScript()));
                    // An Ed25519 signature has 64 bytes, which take 88 characters in Base64; these
                    // ten letters cannot hold one.
                    t.serveSignature("assinatura");
                    return t.scriptUrl();
                },
                refused, QStringLiteral("não é uma assinatura Ed25519 em Base64")},
        Refusal{"ServerStalls",
                [](RefusalTest &t) {
                    t.serveStall(t.scriptPath());
                    return t.scriptUrl();
                },
                httpError, QStringLiteral("tempo limite de 1 s esgotado")},
        Refusal{"SignatureStalls",
                [](RefusalTest &t) {
                    t.serveScript(scriptBytes(downloadedScript()));
                    t.serveStall(t.signaturePath());
                    return t.scriptUrl();
                },
                refused, QStringLiteral("tempo limite de 1 s esgotado")},
        Refusal{"UnknownCertificateAuthority",
                [](RefusalTest &t) { return world->strangerServer.url(t.scriptPath()).toString(); },
                httpError, QStringLiteral("SSL")},
        Refusal{"RedirectToPlainHttp",
                [](RefusalTest &t) {
                    // The address moved to is plain http, and the refusal has to come from the
                    // redirect, not from a failed connection. The expected part leaves out the
                    // first letter, so it matches with a capital or a small one.
                    HttpsServer::Answer moved;
                    moved.status = 302;
                    moved.location = "http://127.0.0.1:9/js.abr";
                    world->server.setAnswer(t.scriptPath(), moved);
                    return t.scriptUrl();
                },
                httpError, QStringLiteral("nsecure redirect")},
        Refusal{"ScriptTooLarge",
                [](RefusalTest &t) {
                    // One byte over the limit, 8388609 bytes, and correctly signed, so that size
                    // is the only reason to refuse.
                    t.serveSigned(QByteArray(TParloJS_TamanhoMaximoScript + 1, '/'));
                    return t.scriptUrl();
                },
                httpError, QStringLiteral("passa do limite de 8388608 bytes")},
        Refusal{"SignatureTooLarge",
                [](RefusalTest &t) {
                    t.serveScript(scriptBytes(downloadedScript()));
                    // 4097 characters that are all legal in Base64, again one over the limit.
                    t.serveSignature(QByteArray(TParloJS_TamanhoMaximoAssinatura + 1, 'A'));
                    return t.scriptUrl();
                },
                refused, QStringLiteral("passa do limite de 4096 bytes")},
        // The shop's file is version 1.0: a signed 0.9 served again is a rollback.
        Refusal{"OlderSignedVersion",
                [](RefusalTest &t) {
                    // The signature is valid, so only the comparison of 0.9 with the 1.0 in use
                    // can stop this script.
                    t.serveSigned(scriptBytes(downloadedScript(1450, "//0.9;3.2.0.0;78.3.0")));
                    return t.scriptUrl();
                },
                refused, QStringLiteral("a versão 0.9 é mais antiga que a versão 1.0 em uso")},
        Refusal{"VersionNotDottedDigits",
                [](RefusalTest &t) {
                    // Correctly signed as well: a version that cannot be compared is refused
                    // instead of being taken for newer.
                    t.serveSigned(scriptBytes(downloadedScript(1450, "//2.0.x;3.2.0.0;78.3.0")));
                    return t.scriptUrl();
                },
                refused, QStringLiteral("a versão \"2.0.x\" não é feita de números")},
        Refusal{"NotFound", [](RefusalTest &t) { return t.scriptUrl(); }, httpError,
                QStringLiteral("Not Found")},
        Refusal{"EmptyBody",
                [](RefusalTest &t) {
                    t.serveScript({});
                    return t.scriptUrl();
                },
                httpError, QStringLiteral("o servidor respondeu sem conteúdo")},
        Refusal{"SignedButTooShort",
                [](RefusalTest &t) {
                    // One line short of the accepted 1400, with a good signature and a newer
                    // version. This refusal is silent, but the local script must stay as in the
                    // other rows.
                    t.serveSigned(scriptBytes(downloadedScript(1399)));
                    return t.scriptUrl();
                },
                noMessage,
                {}},
        Refusal{"SignedButNeedsANewerComponent",
                [](RefusalTest &t) {
                    t.serveSigned(scriptBytes(downloadedScript(1450, "//2.0;3.2.0.1;78.3.0")));
                    return t.scriptUrl();
                },
                [](const RefusalTest &) { return ParloText(Text_ComponentVersionIncompatible); },
                {},
                UserDialogs::Icon::Error}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return info.param.name; });

} // namespace
